/*
 * Draws a progress bar whose value changes trigger a forced, synchronous repaint of the parent
 * only when the value enters a new third of the range, spacing these repaints at least one frame
 * apart. Other changes just schedule update(). The style draws the bar with values scaled to
 * hundredths.
 */
#include "barre_progression.h"

#include <QPainter>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace taquin {

namespace {
constexpr int echelle = 100;           // centièmes de pour cent
constexpr qint64 duree_image_ms = 16;  // une image à 60 Hz
}  // namespace

BarreProgression::BarreProgression(QWidget* parent) : QWidget(parent) {}

void BarreProgression::definir_valeur(float valeur) {
    valeur_ = valeur;
    if (!isVisible()) return;
    // For example, 50 gives floor(0.5 × 3) = 1 and 100 gives 3, so there are four levels, 0 to 3.
    const int palier = static_cast<int>(std::floor(std::clamp(valeur, minimum, maximum) / maximum * paliers));
    if (palier == palier_peint_) {
        update();
        return;
    }
    // The first forced paint after the bar is shown does not wait.
    if (palier_peint_ >= 0) {
        const qint64 reste = duree_image_ms - depuis_peinture_.elapsed();
        if (reste > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reste));
    }
    palier_peint_ = palier;
    depuis_peinture_.start();
    ++peintures_;
    // La barre et le plateau qui bouge derrière elle ; les saisies restent en file.
    parentWidget()->repaint();
}

// Resetting to -1 makes the next value after showing repaint at once.
void BarreProgression::hideEvent(QHideEvent*) { palier_peint_ = -1; }

void BarreProgression::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionProgressBar o;
    o.initFrom(this);
    // Scaling keeps fractions in QStyle's integer range: 42.37 becomes 4237.
    o.minimum = static_cast<int>(minimum * echelle);
    o.maximum = static_cast<int>(maximum * echelle);
    o.progress = static_cast<int>(std::lround(std::clamp(valeur_, minimum, maximum) * echelle));
    o.textVisible = false;
    style()->drawControl(QStyle::CE_ProgressBar, &o, &p, this);
}

}  // namespace taquin
