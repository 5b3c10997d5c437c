// prog_bar_mélange: a progress bar from 0 to 100 that shows fractions.
// The shuffle never returns to the event loop, so while the bar is shown it
// paints the window itself, handling no input. A shuffle is over in a few
// milliseconds, where the bar would be drawn once and gone: it is drawn at
// the start and at each third of its course, one frame apart, so the player
// sees it run (about 50 ms in all).
#pragma once

#include <QElapsedTimer>
#include <QWidget>

namespace taquin {

class BarreProgression : public QWidget {
    Q_OBJECT

public:
    explicit BarreProgression(QWidget* parent);

    float valeur() const { return valeur_; }
    void definir_valeur(float valeur);
    int nb_peintures_forcees() const { return peintures_; }

    static constexpr float minimum = 0.0f;
    static constexpr float maximum = 100.0f;

    static constexpr int paliers = 3;

protected:
    void paintEvent(QPaintEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    float valeur_ = 0.0f;
    int palier_peint_ = -1;  // none since the bar was last shown
    QElapsedTimer depuis_peinture_;
    int peintures_ = 0;
};

}  // namespace taquin
