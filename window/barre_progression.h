// prog_bar_mélange: a progress bar from 0 to 100 that shows fractions.
// The shuffle never returns to the event loop, so while the bar is shown it
// paints the window itself, at most once a frame, and handles no input.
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

protected:
    void paintEvent(QPaintEvent*) override;

private:
    float valeur_ = 0.0f;
    QElapsedTimer depuis_peinture_;
    int peintures_ = 0;
};

}  // namespace taquin
