// Frame1 et Frame2 : un cadre avec sa légende, qui cache ce qu'il contient
// quand il est caché. Sa place et sa taille sont gardées en twips exactement
// telles qu'elles ont été fixées, comme pour les boîtes d'image. La légende est
// posée sur le trait du haut du cadre, qu'elle interrompt, comme sur les cadres
// classiques.
#pragma once

#include <QGroupBox>

namespace taquin {

class CadreTitre : public QGroupBox {
    Q_OBJECT

public:
    CadreTitre(const QString& legende, QWidget* parent);

    void placer(float gauche, float haut, float largeur, float hauteur);
    void fixer_largeur(float twips);
    void fixer_hauteur(float twips);
    float largeur_twips() const { return largeur_; }
    float hauteur_twips() const { return hauteur_; }

    // Où vont la légende et le trait du haut, en pixels dans le cadre.
    QRect zone_legende() const;
    int haut_trait() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    float largeur_ = 0;
    float hauteur_ = 0;
};

}  // namespace taquin
