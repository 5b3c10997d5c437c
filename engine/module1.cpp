#include "module1.h"

#include <cmath>

namespace taquin {

namespace {

// L'arithmétique de la disposition, commune à disposer_pieces et à la
// vérification qu'une image tient. Largeurs et bords gauches sont sur 16 bits ;
// hauteurs et bords hauts, non.
Entier16 largeur_cadre(Entier16 nb_col, Entier16 larg_case) { return nb_col * larg_case + 400; }
Nombre hauteur_cadre(Nombre nb_lig, float haut_case) { return nb_lig * haut_case + 500; }
Entier16 gauche_colonne(Entier16 j, Entier16 larg_case) { return (j - 1) * larg_case + 200; }
Nombre haut_ligne(Nombre i, float haut_case) { return (i - 1) * haut_case + 300; }

float simple(Nombre x) { return static_cast<float>(x.valeur()); }
float simple(Entier16 x) { return static_cast<float>(x.valeur()); }

int signe(double x) { return (x > 0) - (x < 0); }

}  // namespace

void Module1::init_tab_jeu() {
    tab_jeu = Plateau(nb_lig.entier16().valeur(), nb_col.valeur());
    for (int i = 1; i <= tab_jeu.lignes(); ++i)
        for (int j = 1; j <= nb_col.valeur(); ++j)
            tab_jeu(i, j) = Entier16((i - 1) * nb_col.valeur() + j - 1);
    tab_jeu(1, 1) = -1;
}

// La recherche ne s'arrête pas à la première trouvaille : la dernière ligne qui
// contient n l'emporte, et dans celle-ci la case la plus à gauche. Si rien
// n'est trouvé, le résultat reste tel quel.
void Module1::chercher(Entier16 n, Nombre& lig, Entier16& col) const {
    const int lignes = nb_lig.entier16().valeur();
    for (int i = 1; i <= lignes; ++i) {
        const int colonnes = nb_col.valeur();
        for (int j = 1; j <= colonnes; ++j) {
            if (tab_jeu(i, j) == n) {
                lig = i;
                col = j;
                break;
            }
        }
    }
}

void Module1::chercher_piece(Entier16 n) { chercher(n, lig_clic, col_clic); }
void Module1::chercher_vide() { chercher(-1, lig_vide, col_vide); }

void Module1::fixer_grille(Nombre lignes, Entier16 colonnes) {
    nb_col = colonnes;
    nb_lig = lignes;
    nb_cases = (nb_lig * nb_col).entier16();
}

void Module1::nouvelle_partie() {
    disposer_pieces();
    init_tab_jeu();
}

void Module1::nouvelle_partie(Nombre lignes, Entier16 colonnes) {
    const Nombre lig = nb_lig;
    const Entier16 col = nb_col;
    fixer_grille(lignes, colonnes);
    try {
        nouvelle_partie();
    } catch (...) {
        fixer_grille(lig, col);
        throw;
    }
}

// Les largeurs de la disposition sont vérifiées sur 16 bits dès que la vue 0, qui ne se
// montre jamais, a pris la cellule 0 de la nouvelle grille, avant qu'une autre
// vue change d'image ou de place. Un échec rend les vues montrées, le
// découpeur et la vue 0 à la partie en place, qui reste telle qu'elle était.
void Module1::disposer_pieces() {
    Controles& c = controles_;
    for (int k = 0; k < nb_vues; ++k)
        c.fixer_vue_visible(k, false);

    c.fixer_decoupe_colonnes(nb_col);
    c.fixer_decoupe_lignes(nb_lig.entier16());
    c.fixer_vue_image(0, c.lire_decoupe_cellule(0));
    const float haut = c.lire_vue_hauteur(0);
    const float larg = c.lire_vue_largeur(0);
    try {
        largeur_cadre(nb_col, arrondi_entier16(larg));  // la plus grande largeur : bords gauches et barre y tiennent
    } catch (const DepassementCapacite&) {
        revenir_a_la_partie_en_place();
        throw;
    }
    for (int k = 1; k < nb_cases.valeur(); ++k)
        c.fixer_vue_image(k, c.lire_decoupe_cellule(k));
    for (int k = 1; k < nb_cases.valeur(); ++k)
        c.fixer_vue_visible(k, true);

    haut_case = haut;
    larg_case = arrondi_entier16(larg);

    c.fixer_cadre_largeur(Cadre::Frame1, simple(largeur_cadre(nb_col, larg_case)));
    c.fixer_cadre_hauteur(Cadre::Frame1, simple(hauteur_cadre(nb_lig, haut_case)));
    c.fixer_cadre_largeur(Cadre::Frame2, simple(largeur_cadre(nb_col, larg_case)));
    c.fixer_cadre_hauteur(Cadre::Frame2, simple(hauteur_cadre(nb_lig, haut_case)));
    c.fixer_barre_largeur(simple(largeur_cadre(nb_col, larg_case)));
    c.fixer_modele_gauche(200);
    c.fixer_modele_haut(300);
    c.fixer_form_largeur(simple(Nombre(c.lire_cadre_largeur(Cadre::Frame1)) + 1000));
    c.fixer_form_hauteur(simple(Nombre(c.lire_cadre_hauteur(Cadre::Frame1)) + 1000));

    for (Nombre i = 1; i <= nb_lig; i = i + 1) {
        const Entier16 colonnes = nb_col;
        for (Entier16 j = 1; j <= colonnes; j = j + 1) {
            const Entier16 k = ((i - 1) * nb_col + j - 1).entier16();
            c.fixer_vue_gauche(k, simple(gauche_colonne(j, larg_case)));
            c.fixer_vue_haut(k, simple(haut_ligne(i, haut_case)));
        }
    }
}

void Module1::cliquer_piece(Entier16 k) {
    chercher_piece(k);
    chercher_vide();
    if (col_clic == col_vide || lig_clic == lig_vide) glisser_pieces();
}

// Fait glisser d'une case vers la case vide la suite comprise entre la case
// choisie et la case vide, en commençant par la pièce voisine du vide ; chaque
// vue bouge à l'écran avant l'écriture du plateau, si bien que le -1 remonte la suite.
void Module1::glisser_pieces() {
    const bool dans_ligne = lig_vide == lig_clic;
    if (!dans_ligne && !(col_clic == col_vide)) return;

    Entier16 n;
    int pas;  // +1 : parcourir les cases après la vide, -1 : celles d'avant
    if (dans_ligne) {
        const Entier16 ecart = col_clic - col_vide;
        n = ecart < 0 ? -ecart : ecart;
        pas = signe(ecart.valeur());
    } else {
        const Nombre ecart = lig_clic - lig_vide;
        n = Nombre(std::fabs(ecart.valeur())).entier16();
        pas = signe(ecart.valeur());
    }
    if (n == 0) return;  // la case choisie est la case vide : rien ne glisse

    // Bornes calculées une fois, avant que la première pièce bouge.
    const Entier16 debut = dans_ligne ? col_vide + pas : (lig_vide + pas).entier16();
    const Entier16 fin = dans_ligne ? col_vide + Entier16(pas) * n : (lig_vide + Nombre(pas) * n).entier16();
    const Entier16 ligne = dans_ligne ? lig_clic.entier16() : Entier16(0);

    auto piece = [&](Entier16 p) -> Entier16& {
        return dans_ligne ? tab_jeu(ligne.valeur(), p.valeur()) : tab_jeu(p.valeur(), col_clic.valeur());
    };

    // Un bord haut qui ne tient plus sur 16 bits ne peut pas être déplacé :
    // refuser tout le glissement avant qu'aucune pièce quitte sa case.
    for (Entier16 p = debut; pas > 0 ? p <= fin : p >= fin; p = p + pas) {
        try {
            arrondi_entier16(controles_.lire_vue_haut(piece(p)));
        } catch (const DepassementCapacite& e) {
            throw DeplacementImpossible(e.what());
        }
    }

    for (Entier16 p = debut; pas > 0 ? p <= fin : p >= fin; p = p + pas) {
        const Entier16 t = piece(p);
        if (dans_ligne)
            deplacer_piece(t, -pas, 0);
        else
            deplacer_piece(t, 0, -pas);
        piece(p - pas) = t;
        piece(p) = -1;
    }
}

// Déplace la vue t d'un nombre entier de pas depuis sa place. Le bord gauche
// garde sa fraction ; le bord haut est d'abord arrondi sur 16 bits, à chaque déplacement.
void Module1::deplacer_piece(Nombre t, Nombre dx, Nombre dy) {
    const Entier16 k = t.entier16();
    const Nombre gauche = controles_.lire_vue_gauche(k);
    const Entier16 haut = arrondi_entier16(controles_.lire_vue_haut(k));
    controles_.fixer_vue_place(k, simple(gauche + dx * larg_case), simple(Nombre(haut) + dy * haut_case));
}

void Module1::melanger() {
    controles_.fixer_barre_valeur(0.1f);
    controles_.fixer_barre_visible(true);
    aleatoire_.reinitialiser();
    try {
        for (int i = 1; i <= nb_etapes_melange; ++i) {
            controles_.fixer_barre_valeur(static_cast<float>(i) / 5.0f);
            chercher_vide();
            const int x = static_cast<int>(std::floor(1000.0 * aleatoire_.tirer())) + 1;
            if (x % 2 == 1) {
                lig_clic = lig_vide;
                do
                    col_clic = static_cast<int>(std::floor(nb_col.valeur() * aleatoire_.tirer())) + 1;
                while (col_clic == col_vide);
            } else {
                col_clic = col_vide;
                do
                    lig_clic = std::floor(nb_lig.valeur() * aleatoire_.tirer()) + 1;
                while (lig_clic == lig_vide);
            }
            glisser_pieces();
        }
    } catch (...) {
        controles_.fixer_barre_visible(false);
        throw;
    }
    controles_.fixer_barre_visible(false);
}

void Module1::revenir_a_la_partie_en_place() {
    const int lignes = tab_jeu.lignes();
    const int colonnes = tab_jeu.colonnes();
    if (lignes == 0) return;  // aucune partie avant celle-ci
    controles_.fixer_decoupe_colonnes(colonnes);
    controles_.fixer_decoupe_lignes(lignes);
    controles_.fixer_vue_image(0, controles_.lire_decoupe_cellule(0));
    for (int k = 1; k < lignes * colonnes; ++k)
        controles_.fixer_vue_visible(k, true);
}

bool Module1::disposition_possible(Nombre lignes, Entier16 colonnes, float larg_vue, float haut_vue) {
    try {
        const Entier16 larg = arrondi_entier16(larg_vue);
        largeur_cadre(colonnes, larg);
        gauche_colonne(colonnes, larg);
        // Le bord haut de la dernière ligne est le plus grand qu'un déplacement lise jamais.
        arrondi_entier16(simple(haut_ligne(lignes, haut_vue)));
        return true;
    } catch (const DepassementCapacite&) {
        return false;
    }
}

std::pair<float, float> Module1::taille_cadre(Nombre lignes, Entier16 colonnes, float larg_vue, float haut_vue) {
    return {simple(largeur_cadre(colonnes, arrondi_entier16(larg_vue))), simple(hauteur_cadre(lignes, haut_vue))};
}

std::pair<float, float> Module1::taille_form(Nombre lignes, Entier16 colonnes, float larg_vue, float haut_vue) {
    const auto [largeur, hauteur] = taille_cadre(lignes, colonnes, larg_vue, haut_vue);
    return {simple(Nombre(largeur) + 1000), simple(Nombre(hauteur) + 1000)};
}

std::pair<float, float> Module1::place_vue(Nombre i, Entier16 j, float larg_vue, float haut_vue) {
    return {simple(gauche_colonne(j, arrondi_entier16(larg_vue))), simple(haut_ligne(i, haut_vue))};
}

}  // namespace taquin
