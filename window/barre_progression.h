// prog_bar_mélange : une barre de progression de 0 à 100 qui montre les fractions.
// Le mélange ne rend jamais la main à la boucle d'événements : tant que la
// barre est montrée, elle peint elle-même la fenêtre, sans traiter aucune
// saisie. Un mélange s'achève en quelques millisecondes, où la barre ne serait
// dessinée qu'une fois avant de disparaître : elle est donc dessinée au départ
// et à chaque tiers de sa course, à une image d'intervalle, pour que le joueur
// la voie avancer (environ 50 ms en tout).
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
    int palier_peint_ = -1;  // aucun depuis la dernière fois que la barre a été montrée
    QElapsedTimer depuis_peinture_;
    int peintures_ = 0;
};

}  // namespace taquin
