// What the engine needs of the window: the few operations it performs on the
// controls, in twips. The window implements this with real widgets; the
// engine tests implement it with a fake that records every call.
#pragma once

#include <memory>

#include "nombres.h"

namespace taquin {

// A picture handed around by the cutter and the views. The engine never
// looks inside; the window's pictures derive from it.
class ObjetImage {
public:
    virtual ~ObjetImage() = default;
};
using Image = std::shared_ptr<const ObjetImage>;

enum class Cadre { Frame1, Frame2 };

class Controles {
public:
    virtual ~Controles() = default;

    // Form1: outer size; its place stays.
    virtual void form_largeur(float twips) = 0;
    virtual void form_hauteur(float twips) = 0;

    // Frame1 (the board) and Frame2 (the model).
    virtual void cadre_largeur(Cadre, float twips) = 0;
    virtual void cadre_hauteur(Cadre, float twips) = 0;
    virtual float lire_cadre_largeur(Cadre) const = 0;
    virtual float lire_cadre_hauteur(Cadre) const = 0;

    // pict_modèle, inside Frame2.
    virtual void modele_gauche(float twips) = 0;
    virtual void modele_haut(float twips) = 0;

    // Tile view k of Picture1 (0..24), inside Frame1. Giving a picture sizes
    // the view to it at once, border included, even while hidden.
    virtual void vue_visible(Entier16 k, bool visible) = 0;
    virtual void vue_image(Entier16 k, Image image) = 0;
    virtual float vue_largeur(Entier16 k) const = 0;
    virtual float vue_hauteur(Entier16 k) const = 0;
    virtual float vue_gauche(Entier16 k) const = 0;
    virtual float vue_haut(Entier16 k) const = 0;
    virtual void vue_placer_gauche(Entier16 k, float twips) = 0;
    virtual void vue_placer_haut(Entier16 k, float twips) = 0;
    virtual void vue_deplacer(Entier16 k, float gauche, float haut) = 0;  // one move, size kept

    // prog_bar_mélange, range 0..100.
    virtual void barre_largeur(float twips) = 0;
    virtual void barre_valeur(float valeur) = 0;
    virtual void barre_visible(bool visible) = 0;

    // PictureClip1: the grid to cut on, then cell k counted row by row.
    virtual void decoupe_colonnes(Entier16 n) = 0;
    virtual void decoupe_lignes(Entier16 n) = 0;
    virtual Image decoupe_cellule(Entier16 k) = 0;
};

// Numbers r with 0 <= r < 1, seeded again from the clock on demand.
class SourceAleatoire {
public:
    virtual ~SourceAleatoire() = default;
    virtual void reinitialiser() = 0;
    virtual double tirer() = 0;
};

}  // namespace taquin
