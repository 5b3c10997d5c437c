// Module1: the whole state of the puzzle and the routines that work on it.
// The state is plain and public, as the window's handlers read and write it;
// the controls are reached only through the Controles contract.
#pragma once

#include "controles.h"
#include "nombres.h"
#include "plateau.h"

namespace taquin {

// A slide refused because a tile's top edge no longer fits in 16 bits.
class DeplacementImpossible : public DepassementCapacite {
public:
    using DepassementCapacite::DepassementCapacite;
};

class Module1 {
public:
    Module1(Controles& controles, SourceAleatoire& aleatoire)
        : controles_(controles), aleatoire_(aleatoire) {}

    // Grid: rows are general numbers, columns 16-bit integers.
    Nombre nb_lig;
    Entier16 nb_col;
    Entier16 nb_cases;
    // Strides in twips, measured on view 0: the height is kept to the
    // fraction, the width rounded into 16 bits.
    float haut_case = 0.0f;
    Entier16 larg_case;
    Plateau tab_jeu;
    // The chosen cell and the empty cell, as the last searches left them.
    Nombre lig_clic;
    Entier16 col_clic;
    Nombre lig_vide;
    Entier16 col_vide;

    void init_tab_jeu();
    void chercher_piece(Entier16 n);
    void chercher_vide();

    void nouvelle_partie();
    void disposer_pieces();

    // The click on tile view k: slide if it shares a row or a column with
    // the empty cell, otherwise nothing.
    void cliquer_piece(Entier16 k);
    void glisser_pieces();
    void deplacer_piece(Nombre t, Nombre dx, Nombre dy);

    void melanger();

    // Whether views of this outer size (twips) lay out on this grid and can
    // then be moved anywhere on it, by the same 16-bit arithmetic as
    // disposer_pieces and deplacer_piece.
    static bool disposition_possible(Nombre lignes, Entier16 colonnes, float larg_vue, float haut_vue);

    static constexpr int nb_vues = 25;
    static constexpr int nb_etapes_melange = 500;

private:
    void chercher(Entier16 n, Nombre& lig, Entier16& col) const;

    Controles& controles_;
    SourceAleatoire& aleatoire_;
};

}  // namespace taquin
