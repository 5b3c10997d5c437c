// Les opérations que le moteur fait sur les contrôles de Form1, en twips, chacune
// traduite sur le widget qui la porte.
#pragma once

#include "controles.h"

namespace taquin {

// Forward declarations are enough here, because the class only holds a reference and returns
// pointers.
class BoiteImage;
class CadreTitre;
class Form1;

// Binds the abstract Controles interface to one concrete Form1. Each override is a thin
// translation with no state of its own beyond the form reference.
class ControlesFenetre : public Controles {
public:
    // The form is taken by reference and not owned, so the Form1 must outlive this object.
    explicit ControlesFenetre(Form1& fenetre) : f_(fenetre) {}

    void fixer_form_largeur(float twips) override;
    void fixer_form_hauteur(float twips) override;
    void fixer_cadre_largeur(Cadre, float twips) override;
    void fixer_cadre_hauteur(Cadre, float twips) override;
    float lire_cadre_largeur(Cadre) const override;
    float lire_cadre_hauteur(Cadre) const override;
    void fixer_modele_gauche(float twips) override;
    void fixer_modele_haut(float twips) override;
    void fixer_vue_visible(Entier16 k, bool visible) override;
    void fixer_vue_image(Entier16 k, Image image) override;
    float lire_vue_largeur(Entier16 k) const override;
    float lire_vue_hauteur(Entier16 k) const override;
    float lire_vue_gauche(Entier16 k) const override;
    float lire_vue_haut(Entier16 k) const override;
    void fixer_vue_gauche(Entier16 k, float twips) override;
    void fixer_vue_haut(Entier16 k, float twips) override;
    void fixer_vue_place(Entier16 k, float gauche, float haut) override;
    void fixer_barre_largeur(float twips) override;
    void fixer_barre_valeur(float valeur) override;
    void fixer_barre_visible(bool visible) override;
    void fixer_decoupe_colonnes(Entier16 n) override;
    void fixer_decoupe_lignes(Entier16 n) override;
    Image lire_decoupe_cellule(Entier16 k) override;

private:
    // Shared lookups used by every frame and box operation. `vue` indexes `Picture1` by the
    // engine's 16-bit index.
    CadreTitre* cadre(Cadre c) const;
    BoiteImage* vue(Entier16 k) const;

    // Not owned, and never reseated: every call acts on the same form.
    Form1& f_;
};

}  // namespace taquin
