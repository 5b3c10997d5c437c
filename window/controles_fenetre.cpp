/*
 * Implements the engine's Controles operations on the widgets of one Form1: the two frames, the
 * model box `pict_modèle`, the piece boxes in `Picture1`, the progress bar and the `PictureClip1`
 * cutter. The engine works in twips, and the boxes and frames keep their positions in twips
 * themselves. So a setter that changes one coordinate reads the other one back from the widget and
 * passes both to `placer`. Images cross in both directions through `ImageQt`: `de` feeds a box,
 * and `depuis` wraps a cell cut from `PictureClip1`.
 */
#include "controles_fenetre.h"

#include "barre_progression.h"
#include "boite_image.h"
#include "cadre_titre.h"
#include "form1.h"
#include "image_qt.h"
#include "twips.h"

namespace taquin {

// Any value other than Frame1 selects Frame2.
CadreTitre* ControlesFenetre::cadre(Cadre c) const { return c == Cadre::Frame1 ? f_.Frame1 : f_.Frame2; }
// The index is cast to size_t, so a negative k becomes a very large unsigned index before it
// reaches `at()`.
BoiteImage* ControlesFenetre::vue(Entier16 k) const { return f_.Picture1.at(static_cast<std::size_t>(k.valeur())); }

// The form's width and height are set together, so changing one resends the other one as currently
// read in twips.
void ControlesFenetre::fixer_form_largeur(float twips) { f_.fixer_taille_twips(twips, f_.hauteur_twips()); }
void ControlesFenetre::fixer_form_hauteur(float twips) { f_.fixer_taille_twips(f_.largeur_twips(), twips); }

void ControlesFenetre::fixer_cadre_largeur(Cadre c, float twips) { cadre(c)->fixer_largeur(twips); }
void ControlesFenetre::fixer_cadre_hauteur(Cadre c, float twips) { cadre(c)->fixer_hauteur(twips); }
float ControlesFenetre::lire_cadre_largeur(Cadre c) const { return cadre(c)->largeur_twips(); }
float ControlesFenetre::lire_cadre_hauteur(Cadre c) const { return cadre(c)->hauteur_twips(); }

// The untouched coordinate is the stored twips value, not one recomputed from rounded pixels. A
// top set to 120.5 twips is passed back as 120.5.
void ControlesFenetre::fixer_modele_gauche(float twips) { f_.pict_modèle->placer(twips, f_.pict_modèle->haut_twips()); }
void ControlesFenetre::fixer_modele_haut(float twips) { f_.pict_modèle->placer(f_.pict_modèle->gauche_twips(), twips); }

void ControlesFenetre::fixer_vue_visible(Entier16 k, bool visible) { vue(k)->setVisible(visible); }
// `definir_image` resizes the box to the image's logical size plus its border at once, even when
// the box is hidden. The width and height read just after this already reflect the new image.
void ControlesFenetre::fixer_vue_image(Entier16 k, Image image) { vue(k)->definir_image(ImageQt::de(image)); }
// Width and height come from the widget's pixel size through `en_twips`, so they carry pixel
// rounding. Left and top return the values exactly as they were set.
float ControlesFenetre::lire_vue_largeur(Entier16 k) const { return vue(k)->largeur_twips(); }
float ControlesFenetre::lire_vue_hauteur(Entier16 k) const { return vue(k)->hauteur_twips(); }
float ControlesFenetre::lire_vue_gauche(Entier16 k) const { return vue(k)->gauche_twips(); }
float ControlesFenetre::lire_vue_haut(Entier16 k) const { return vue(k)->haut_twips(); }
void ControlesFenetre::fixer_vue_gauche(Entier16 k, float twips) { vue(k)->placer(twips, vue(k)->haut_twips()); }
void ControlesFenetre::fixer_vue_haut(Entier16 k, float twips) { vue(k)->placer(vue(k)->gauche_twips(), twips); }
// Sets both coordinates with a single move, instead of the two moves that the gauche/haut pair
// would make.
void ControlesFenetre::fixer_vue_place(Entier16 k, float gauche, float haut) { vue(k)->placer(gauche, haut); }

// Only the pixel width is changed. No twips value is kept for the bar, and its height stays as it
// is.
void ControlesFenetre::fixer_barre_largeur(float twips) {
    f_.prog_bar_mélange->resize(en_pixels(twips), f_.prog_bar_mélange->height());
}
void ControlesFenetre::fixer_barre_valeur(float valeur) { f_.prog_bar_mélange->definir_valeur(valeur); }
void ControlesFenetre::fixer_barre_visible(bool visible) { f_.prog_bar_mélange->setVisible(visible); }

// The count is passed without any check. DecoupeImage validates it only in `cellule`, which throws
// out_of_range when there are fewer than one column or line.
void ControlesFenetre::fixer_decoupe_colonnes(Entier16 n) { f_.PictureClip1.definir_colonnes(n.valeur()); }
void ControlesFenetre::fixer_decoupe_lignes(Entier16 n) { f_.PictureClip1.definir_lignes(n.valeur()); }
// `cellule` throws out_of_range when k lies outside the columns × lines grid set by the two
// setters above.
Image ControlesFenetre::lire_decoupe_cellule(Entier16 k) {
    return ImageQt::depuis(f_.PictureClip1.cellule(k.valeur()));
}

}  // namespace taquin
