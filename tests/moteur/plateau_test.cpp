/*
 * Tests the board of Module1 through the Jeu harness. A solved grid holds the blank -1 in cell (1,
 * 1), then 1 to n − 1 row by row. Cells are indexed from 1, and out-of-range access throws. The
 * piece and blank searches keep their last result when nothing matches or a new game starts.
 */
#include "jeu_essai.h"

using namespace taquin;
using namespace taquin::essai;

TEST(Plateau, LesGrillesResolues) {
    Jeu j;
    j.grille(4, 4);
    EXPECT_EQ(j.plateau(), (std::vector<int>{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));

    j.grille(5, 4);
    ASSERT_EQ(j.m.tab_jeu.lignes(), 5);
    ASSERT_EQ(j.m.tab_jeu.colonnes(), 4);
    EXPECT_EQ(j.m.tab_jeu(1, 1).valeur(), -1);
    // With 4 columns, row 2 starts at 4; the last cell of a 5 × 4 grid holds 5 × 4 − 1 = 19.
    EXPECT_EQ(j.m.tab_jeu(2, 1).valeur(), 4);
    EXPECT_EQ(j.m.tab_jeu(5, 4).valeur(), 19);

    j.grille(4, 6);
    EXPECT_EQ(j.m.tab_jeu(2, 1).valeur(), 6);
    EXPECT_EQ(j.m.tab_jeu(4, 6).valeur(), 23);
}

TEST(Plateau, UneNouvellePartieJetteLAncienPlateau) {
    Jeu j;
    j.grille(5, 5);
    j.grille(3, 3);
    EXPECT_EQ(j.plateau(), (std::vector<int>{-1, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_THROW(j.m.tab_jeu(4, 1), std::out_of_range);
    EXPECT_THROW(j.m.tab_jeu(1, 0), std::out_of_range);
}

TEST(Plateau, AccesAvantLaPremierePartie) {
    FauxControles c;
    AleatoireScripte a;
    Module1 m(c, a);
    EXPECT_THROW(m.tab_jeu(1, 1), std::out_of_range);
}

TEST(Recherche, TrouveLaPieceEtLaCaseVide) {
    Jeu j;
    j.grille(4, 4);
    j.m.chercher_vide();
    EXPECT_EQ(j.m.lig_vide, 1);
    EXPECT_EQ(j.m.col_vide.valeur(), 1);
    j.m.chercher_piece(9);
    // Piece 9 sits at index 9 in row order: row 3 (8 to 11), second column.
    EXPECT_EQ(j.m.lig_clic, 3);
    EXPECT_EQ(j.m.col_clic.valeur(), 2);
}

TEST(Recherche, RienTrouveLaisseLeResultat) {
    Jeu j;
    j.grille(4, 4);
    j.m.chercher_piece(9);
    j.m.chercher_piece(0);  // la pièce 0 n'est jamais sur le plateau
    EXPECT_EQ(j.m.lig_clic, 3);
    EXPECT_EQ(j.m.col_clic.valeur(), 2);
}

TEST(Recherche, EnDoubleLaDerniereLigneGagneEtDansElleLaPlusAGauche) {
    Jeu j;
    j.grille(4, 4);
    // Piece 9 is placed in (2, 3) and (3, 4) and removed from (3, 2), so row 3 then holds it only
    // at column 4.
    j.m.tab_jeu(2, 3) = 9;
    j.m.tab_jeu(3, 4) = 9;
    j.m.tab_jeu(3, 2) = 7;
    j.m.chercher_piece(9);
    EXPECT_EQ(j.m.lig_clic, 3);
    EXPECT_EQ(j.m.col_clic.valeur(), 4);
    j.m.tab_jeu(3, 1) = 9;
    j.m.chercher_piece(9);
    EXPECT_EQ(j.m.col_clic.valeur(), 1);
}

TEST(Recherche, UneNouvellePartieNeTouchePasAuxCasesCherchees) {
    Jeu j;
    j.grille(4, 4);
    j.m.cliquer_piece(3);
    j.m.chercher_vide();  // la case vide est maintenant en (1, 4)
    j.grille(4, 4);
    EXPECT_EQ(j.m.tab_jeu(1, 4).valeur(), 3);
    EXPECT_EQ(j.m.lig_vide, 1);
    EXPECT_EQ(j.m.col_vide.valeur(), 4);
    EXPECT_EQ(j.m.col_clic.valeur(), 4);
    j.m.chercher_vide();
    EXPECT_EQ(j.m.col_vide.valeur(), 1);
}
