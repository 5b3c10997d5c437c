// Module1 : tout l'état du taquin et les routines qui s'en servent.
// L'état est simple et public, car les gestionnaires de la fenêtre le lisent et
// l'écrivent ; les contrôles ne sont atteints qu'à travers le contrat Controles.
#pragma once

#include <utility>

#include "aleatoire.h"
#include "controles.h"
#include "nombres.h"
#include "plateau.h"

namespace taquin {

// Un glissement refusé parce que le bord haut d'une pièce ne tient plus sur 16 bits.
class DeplacementImpossible : public DepassementCapacite {
public:
    using DepassementCapacite::DepassementCapacite;
};

class Module1 {
public:
    Module1(Controles& controles, SourceAleatoire& aleatoire) : controles_(controles), aleatoire_(aleatoire) {}

    // Grille : les lignes sont des nombres généraux, les colonnes des entiers 16 bits.
    Nombre nb_lig;
    Entier16 nb_col;
    Entier16 nb_cases;
    // Pas en twips, mesurés sur la vue 0 : la hauteur est gardée avec sa
    // fraction, la largeur arrondie sur 16 bits.
    float haut_case = 0.0f;
    Entier16 larg_case;
    Plateau tab_jeu;
    // La case choisie et la case vide, telles que les dernières recherches les ont laissées.
    Nombre lig_clic;
    Entier16 col_clic;
    Nombre lig_vide;
    Entier16 col_vide;

    void init_tab_jeu();
    void chercher_piece(Entier16 n);
    void chercher_vide();

    // nb_lig, nb_col et nb_cases pour une grille de `lignes` lignes de `colonnes` cases.
    void fixer_grille(Nombre lignes, Entier16 colonnes);

    void nouvelle_partie();
    // Une nouvelle partie sur une autre grille, tout ou rien : si la disposition
    // échoue, la grille, le plateau et tout ce qui se voit restent ceux d'avant.
    void nouvelle_partie(Nombre lignes, Entier16 colonnes);
    void disposer_pieces();

    // Le clic sur la vue de pièce k : glissement si elle partage une ligne ou
    // une colonne avec la case vide, sinon rien.
    void cliquer_piece(Entier16 k);
    void glisser_pieces();
    void deplacer_piece(Nombre t, Nombre dx, Nombre dy);

    void melanger();

    // Si des vues de cette taille extérieure (twips) se disposent sur cette
    // grille et peuvent ensuite y être déplacées partout, selon la même
    // arithmétique 16 bits que disposer_pieces et deplacer_piece.
    static bool disposition_possible(Nombre lignes, Entier16 colonnes, float larg_vue, float haut_vue);
    // La taille extérieure (largeur, hauteur en twips) que disposer_pieces donne à Form1
    // pour des vues de cette taille sur cette grille ; DepassementCapacite si elle ne se dispose pas.
    static std::pair<float, float> taille_form(Nombre lignes, Entier16 colonnes, float larg_vue, float haut_vue);
    // De même, la taille que disposer_pieces donne aux deux cadres et la largeur de la barre.
    static std::pair<float, float> taille_cadre(Nombre lignes, Entier16 colonnes, float larg_vue, float haut_vue);
    // La place (gauche, haut en twips, dans le cadre) que disposer_pieces donne à la vue
    // de la case (i, j) pour des vues de cette taille ; celle de la case (1, 1) est aussi
    // celle du modèle.
    static std::pair<float, float> place_vue(Nombre i, Entier16 j, float larg_vue, float haut_vue);

    static constexpr int nb_vues = 25;
    static constexpr int nb_etapes_melange = 500;

private:
    void chercher(Entier16 n, Nombre& lig, Entier16& col) const;
    void revenir_a_la_partie_en_place();

    Controles& controles_;
    SourceAleatoire& aleatoire_;
};

}  // namespace taquin
