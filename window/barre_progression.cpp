#include "barre_progression.h"

#include <QPainter>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cmath>

namespace taquin {

namespace {
constexpr int echelle = 100;           // hundredths of a percent
constexpr qint64 duree_image_ms = 16;  // one frame at 60 Hz
}  // namespace

BarreProgression::BarreProgression(QWidget* parent) : QWidget(parent) {}

void BarreProgression::definir_valeur(float valeur) {
    valeur_ = valeur;
    if (!isVisible()) return;
    if (depuis_peinture_.isValid() && depuis_peinture_.elapsed() < duree_image_ms) {
        update();
        return;
    }
    depuis_peinture_.start();
    ++peintures_;
    // The bar and the board moving behind it; input stays queued.
    parentWidget()->repaint();
}

void BarreProgression::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionProgressBar o;
    o.initFrom(this);
    o.minimum = static_cast<int>(minimum * echelle);
    o.maximum = static_cast<int>(maximum * echelle);
    o.progress = static_cast<int>(std::lround(std::clamp(valeur_, minimum, maximum) * echelle));
    o.textVisible = false;
    style()->drawControl(QStyle::CE_ProgressBar, &o, &p, this);
}

}  // namespace taquin
