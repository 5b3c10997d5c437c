// Ce que le moteur attend de la fenêtre : les quelques opérations qu'il fait
// sur les contrôles, en twips. La fenêtre les réalise avec de vrais widgets ;
// les tests du moteur, avec une imitation qui note chaque appel.
#pragma once

#include <memory>

#include "nombres.h"

namespace taquin {

// Une image que se passent le découpeur et les vues. Le moteur n'y regarde
// jamais ; les images de la fenêtre en dérivent.
class ObjetImage {
public:
    virtual ~ObjetImage() = default;
};
using Image = std::shared_ptr<const ObjetImage>;

enum class Cadre { Frame1, Frame2 };

class Controles {
public:
    virtual ~Controles() = default;

    // Form1 : taille extérieure ; sa place ne change pas.
    virtual void fixer_form_largeur(float twips) = 0;
    virtual void fixer_form_hauteur(float twips) = 0;

    // Frame1 (le plateau) et Frame2 (le modèle).
    virtual void fixer_cadre_largeur(Cadre, float twips) = 0;
    virtual void fixer_cadre_hauteur(Cadre, float twips) = 0;
    virtual float lire_cadre_largeur(Cadre) const = 0;
    virtual float lire_cadre_hauteur(Cadre) const = 0;

    // pict_modèle, dans Frame2.
    virtual void fixer_modele_gauche(float twips) = 0;
    virtual void fixer_modele_haut(float twips) = 0;

    // Vue de pièce k de Picture1 (0..24), dans Frame1. Lui donner une image la
    // met aussitôt à sa taille, bordure comprise, même cachée.
    virtual void fixer_vue_visible(Entier16 k, bool visible) = 0;
    virtual void fixer_vue_image(Entier16 k, Image image) = 0;
    virtual float lire_vue_largeur(Entier16 k) const = 0;
    virtual float lire_vue_hauteur(Entier16 k) const = 0;
    virtual float lire_vue_gauche(Entier16 k) const = 0;
    virtual float lire_vue_haut(Entier16 k) const = 0;
    virtual void fixer_vue_gauche(Entier16 k, float twips) = 0;
    virtual void fixer_vue_haut(Entier16 k, float twips) = 0;
    virtual void fixer_vue_place(Entier16 k, float gauche, float haut) = 0;  // un déplacement, taille gardée

    // prog_bar_mélange, plage 0..100.
    virtual void fixer_barre_largeur(float twips) = 0;
    virtual void fixer_barre_valeur(float valeur) = 0;
    virtual void fixer_barre_visible(bool visible) = 0;

    // PictureClip1 : la grille de découpe, puis la cellule k comptée ligne par ligne.
    virtual void fixer_decoupe_colonnes(Entier16 n) = 0;
    virtual void fixer_decoupe_lignes(Entier16 n) = 0;
    virtual Image lire_decoupe_cellule(Entier16 k) = 0;
};

}  // namespace taquin
