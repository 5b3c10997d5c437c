#include "cadre_titre.h"

#include "twips.h"

namespace taquin {

CadreTitre::CadreTitre(const QString& legende, QWidget* parent) : QGroupBox(legende, parent) {}

void CadreTitre::placer(float gauche, float haut, float largeur, float hauteur) {
    largeur_ = largeur;
    hauteur_ = hauteur;
    setGeometry(en_pixels(gauche), en_pixels(haut), en_pixels(largeur), en_pixels(hauteur));
}

void CadreTitre::fixer_largeur(float twips) {
    largeur_ = twips;
    resize(en_pixels(twips), height());
}

void CadreTitre::fixer_hauteur(float twips) {
    hauteur_ = twips;
    resize(width(), en_pixels(twips));
}

}  // namespace taquin
