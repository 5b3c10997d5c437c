/*
 * Checks how Module1 lays out the window when a game starts, by driving it through Jeu and reading
 * what FauxControles recorded. Each test picks the outer cell size the fake slicer reports (810 x
 * 675 twips by default) and calls grille with rows then columns. It then compares view places,
 * frame, bar, model and form sizes, the journal order, or a thrown DepassementCapacite. Views go
 * in row-major order from (200, 300). Widths are rounded while heights keep their fraction, 16-bit
 * limits stop a layout, and the static predictors of Module1 must match the real layout.
 */
#include <string>
#include <tuple>

#include "jeu_essai.h"

using namespace taquin;
using namespace taquin::essai;

namespace {
// Collects the indices of the visible views among all 25 fakes in ascending order, so the result
// can be compared with intervalle.
std::vector<int> vues_visibles(const FauxControles& c) {
    std::vector<int> r;
    for (int k = 0; k < 25; ++k)
        if (c.vues[static_cast<std::size_t>(k)].visible) r.push_back(k);
    return r;
}
// Gives the closed range de..a, so intervalle(1, 15) holds 15 values; it is empty when de > a.
std::vector<int> intervalle(int de, int a) {
    std::vector<int> r;
    for (int k = de; k <= a; ++k)
        r.push_back(k);
    return r;
}
}  // namespace

TEST(Disposition, LaGrilleDeDepartSurDesCellulesDe52Sur43) {
    Jeu j;  // cellules de 52 x 43 pixels : vues de 810 x 675 twips, bordure comprise
    j.grille(4, 4);
    EXPECT_EQ(j.m.larg_case.valeur(), 810);
    EXPECT_EQ(j.m.haut_case, 675.0f);
    EXPECT_EQ(j.c.colonnes, 4);
    EXPECT_EQ(j.c.lignes, 4);
    for (int c : {0, 1}) {
        // Both frames get 4 x 810 + 400 = 3640 by 4 x 675 + 500 = 3200, and the form is 1000
        // larger each way.
        EXPECT_EQ(j.c.cadre_l[c], 4 * 810 + 400);
        EXPECT_EQ(j.c.cadre_h[c], 4 * 675 + 500);
    }
    EXPECT_EQ(j.c.barre_l, 4 * 810 + 400);
    EXPECT_EQ(j.c.form_l, j.c.cadre_l[0] + 1000);
    EXPECT_EQ(j.c.form_h, j.c.cadre_h[0] + 1000);
    EXPECT_EQ(j.c.modele_g, 200);
    EXPECT_EQ(j.c.modele_h, 300);
    // View 0 stays hidden for the empty cell. View k shows cell k at column k % 4 and row k / 4
    // from (200, 300), so view 5 sits at (1010, 975).
    EXPECT_EQ(vues_visibles(j.c), intervalle(1, 15));
    for (int k = 0; k < 16; ++k) {
        const VueFausse& v = j.c.vues[static_cast<std::size_t>(k)];
        EXPECT_EQ(v.cellule, k);
        EXPECT_EQ(v.gauche, 200 + (k % 4) * 810) << k;
        EXPECT_EQ(v.haut, 300 + (k / 4) * 675) << k;
    }
    EXPECT_TRUE(plateau_coherent(j));
}

TEST(Disposition, LesEtapesDansLOrdre) {
    Jeu j;
    j.grille(3, 3);
    const auto& l = j.c.journal;
    // Gives the index of the first journal entry equal to the line, or the journal size if there
    // is none.
    auto position = [&](const std::string& ligne) { return std::find(l.begin(), l.end(), ligne) - l.begin(); };
    // Les 25 vues cachées d'abord, puis la grille donnée au découpeur, puis les cellules.
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(l[static_cast<std::size_t>(k)], "fixer_vue_visible(" + std::to_string(k) + ", faux)");
    // The first 25 entries hide every view, so the slicer grid is set only after all views are
    // hidden, and the images start right after it.
    EXPECT_EQ(l[25], "fixer_decoupe_colonnes(3)");
    EXPECT_EQ(l[26], "fixer_decoupe_lignes(3)");
    EXPECT_EQ(l[27], "fixer_vue_image(0, 0)");
    // Every view receives its image before any view is shown again.
    EXPECT_LT(position("fixer_vue_image(8, 8)"), position("fixer_vue_visible(1, vrai)"));
    // The 3 x 3 values are 3 x 810 + 400 = 2830 and 3 x 675 + 500 = 2525, with the form 1000
    // larger. This block follows the showing of view 8, the last one shown, and view 1 lands at
    // 200 + 810 = 1010.
    const std::vector<std::string> ensuite{
        "fixer_vue_visible(8, vrai)",   "fixer_cadre_largeur(0, 2830)", "fixer_cadre_hauteur(0, 2525)",
        "fixer_cadre_largeur(1, 2830)", "fixer_cadre_hauteur(1, 2525)", "fixer_barre_largeur(2830)",
        "fixer_modele_gauche(200)",     "fixer_modele_haut(300)",       "fixer_form_largeur(3830)",
        "fixer_form_hauteur(3525)",     "fixer_vue_gauche(0, 200)",     "fixer_vue_haut(0, 300)",
        "fixer_vue_gauche(1, 1010)",    "fixer_vue_haut(1, 300)"};
    const auto debut = position(ensuite[0]);
    for (std::size_t i = 0; i < ensuite.size(); ++i)
        EXPECT_EQ(l[static_cast<std::size_t>(debut) + i], ensuite[i]);
    // Placing ends with view 8 in row 3: 300 + 2 x 675 = 1650.
    EXPECT_EQ(l.back(), "fixer_vue_haut(8, 1650)");
}

TEST(Disposition, VuesVisiblesSelonLaGrille) {
    Jeu j;
    j.grille(5, 5);
    // On 5 x 5, every view except view 0 is shown.
    EXPECT_EQ(vues_visibles(j.c), intervalle(1, 24));
    j.grille(3, 3);  // les vues de la plus grande grille sont cachées et le restent
    EXPECT_EQ(vues_visibles(j.c), intervalle(1, 8));
}

// Index k goes to row k / colonnes and column k % colonnes, so the same view 6 lands in different
// places on 4 x 6 and on 6 x 4.
TEST(Disposition, LignesPuisColonnes) {
    Jeu j;
    j.grille(4, 6);  // la vue 6 ouvre la ligne 2
    EXPECT_EQ(j.c.vues[6].gauche, 200);
    EXPECT_EQ(j.c.vues[6].haut, 300 + 675);
    j.grille(6, 4);  // la vue 6 est en ligne 2, colonne 3
    EXPECT_EQ(j.c.vues[6].gauche, 200 + 2 * 810);
    EXPECT_EQ(j.c.vues[6].haut, 300 + 675);
    j.grille(4, 4);
    EXPECT_EQ(j.c.vues[5].gauche, 200 + j.m.larg_case.valeur());
    EXPECT_EQ(j.c.vues[15].haut, 300 + 3 * j.m.haut_case);
}

// The cell width rounds half to even (772.5 gives 772 and 773.5 gives 774), while 772.5 stays
// fractional in view tops and frame height.
TEST(Disposition, LaLargeurEstArrondieLaHauteurGardeSaFraction) {
    struct Cas {
        float largeur;
        int larg_case;
    };
    for (Cas cas : {Cas{772.5f, 772}, {773.5f, 774}}) {
        Jeu j;
        j.c.largeur_cellule = cas.largeur;
        j.c.hauteur_cellule = 772.5f;
        j.grille(4, 4);
        EXPECT_EQ(j.m.larg_case.valeur(), cas.larg_case);
        EXPECT_EQ(j.m.haut_case, 772.5f);
        EXPECT_EQ(j.c.vues[4].haut, 300 + 772.5f);
        EXPECT_EQ(j.c.vues[8].haut, 300 + 2 * 772.5f);
        EXPECT_EQ(j.c.cadre_h[0], 4 * 772.5f + 500);
        EXPECT_EQ(j.c.cadre_l[0], 4 * cas.larg_case + 400);
    }
}

TEST(Disposition, LaLargeurDeSixColonnesALaLimite) {
    // 6 x 5394 + 400 = 32764 tient ; 6 x 5395 + 400 = 32770, non.
    Jeu j;
    j.c.largeur_cellule = 5394;
    j.grille(4, 6);
    EXPECT_EQ(j.c.cadre_l[0], 32764);

    Jeu k;
    k.c.largeur_cellule = 5395;
    k.grille(4, 4);  // sur quatre colonnes, cette largeur se dispose encore
    // The journal is emptied so that a_appele sees only the calls made by the failing new game.
    k.c.journal.clear();
    // Setting 6 columns and 24 cells by hand makes the argument-less nouvelle_partie lay out 6 x
    // 5395 + 400 = 32770, which overflows.
    k.m.nb_col = 6;
    k.m.nb_cases = 24;
    EXPECT_THROW(k.m.nouvelle_partie(), DepassementCapacite);
    // L'échec vient à la largeur du cadre : rien n'est touché au-delà de cette
    // étape, et le plateau de la partie précédente est toujours là.
    EXPECT_FALSE(k.c.a_appele("fixer_cadre_largeur"));
    EXPECT_FALSE(k.c.a_appele("fixer_form_largeur"));
    EXPECT_FALSE(k.c.a_appele("fixer_vue_gauche"));
    // The previous 4-column board and its rounded cell width are left in place.
    EXPECT_EQ(k.m.tab_jeu.colonnes(), 4);
    EXPECT_EQ(k.m.larg_case.valeur(), 5395);
}

// One view of 32768 twips already exceeds 16 bits, so even a 3 x 3 layout fails before any frame
// width is set.
TEST(Disposition, UneVueTropLargePourSeizeBits) {
    Jeu j;
    j.c.largeur_cellule = 32767.5f;  // s'arrondit à 32768
    EXPECT_THROW(j.grille(3, 3), DepassementCapacite);
    EXPECT_FALSE(j.c.a_appele("fixer_cadre_largeur"));
}

TEST(Disposition, LaVerificationSuitLesMemesCalculs) {
    struct Cas {
        int lignes, colonnes;
        float largeur, hauteur;
        bool tient;
    };
    for (Cas c : {Cas{4, 6, 5394, 675, true},
                  {4, 6, 5395, 675, false},
                  {3, 3, 32767.5f, 675, false},
                  {6, 4, 810, 6493, true},   // dernière ligne à 300 + 5 x 6493 = 32765
                  {6, 4, 810, 6494, false},  // 32770 : ses pièces ne pourraient pas bouger
                  {3, 3, 810, 16233, true},
                  {3, 3, 810, 16234, false}}) {
        // Each case is judged twice, by the static predictor and by a real layout followed by a
        // move, and both verdicts must match. For 3 x 3 the last row sits at 300 + 2 x 16233 =
        // 32766, which fits, while 16234 gives 32768, which does not.
        EXPECT_EQ(Module1::disposition_possible(c.lignes, c.colonnes, c.largeur, c.hauteur), c.tient)
            << c.lignes << "x" << c.colonnes << " " << c.largeur << " x " << c.hauteur;
        Jeu j;
        j.c.largeur_cellule = c.largeur;
        j.c.hauteur_cellule = c.hauteur;
        bool tient = true;
        try {
            j.grille(c.lignes, c.colonnes);
            // The empty cell starts top-left, so this piece is in column 1 of the last row, for
            // example piece 21 on 6 x 4.
            const int bas = (c.lignes - 1) * c.colonnes + 1;  // une pièce de la dernière ligne
            // Moving it reaches the lowest position, so a grid that lays out but whose pieces
            // could not move still counts as not fitting.
            j.m.deplacer_piece(bas, 0, 0);
        } catch (const DepassementCapacite&) {
            tient = false;
        }
        EXPECT_EQ(tient, c.tient);
    }
}

// Une grille qui ne se dispose pas : ni la grille, ni le plateau, ni une vue montrée
// ne changent ; le découpeur revient à la grille du plateau en place.
TEST(Disposition, UneGrilleQuiNeTientPasNeChangeRien) {
    Jeu j;
    j.c.largeur_cellule = 5395;  // 4 colonnes tiennent, 6 non
    j.grille(4, 4);
    // Two clicks move the board away from its starting order, so the test can tell the old board
    // was kept and not rebuilt.
    j.m.cliquer_piece(1);
    j.m.cliquer_piece(5);
    const auto plateau = j.plateau();
    const auto vues = j.c.vues;
    // The test snapshots each view's visibility, image and place before this call, and all of them
    // must be unchanged afterwards.
    EXPECT_THROW(j.m.nouvelle_partie(4, 6), DepassementCapacite);
    EXPECT_EQ(j.m.nb_lig, 4);
    EXPECT_EQ(j.m.nb_col, 4);
    EXPECT_EQ(j.m.nb_cases, 16);
    EXPECT_EQ(j.plateau(), plateau);
    EXPECT_EQ(j.c.colonnes, 4);
    EXPECT_EQ(j.c.lignes, 4);
    for (std::size_t k = 0; k < vues.size(); ++k) {
        EXPECT_EQ(j.c.vues[k].visible, vues[k].visible) << k;
        EXPECT_EQ(j.c.vues[k].cellule, vues[k].cellule) << k;
        EXPECT_EQ(j.c.vues[k].gauche, vues[k].gauche) << k;
        EXPECT_EQ(j.c.vues[k].haut, vues[k].haut) << k;
    }
    EXPECT_TRUE(plateau_coherent(j));
}

// La taille de Form1 et de ses cadres, et la place de chaque vue, prévues sans rien
// disposer, sont celles que la disposition leur donne (les outils qui regardent le jeu
// de l'extérieur s'y fient).
TEST(Disposition, LaTailleDeLaFenetreEtLaPlaceDesVuesSePrevoient) {
    // The cases include the 5394 limit, tiny cells and fractional sizes such as 1000.4 x 1000.6,
    // so any rounding difference between prediction and layout would show.
    for (const auto& [lignes, colonnes, largeur, hauteur] : {std::tuple{4, 4, 810.f, 675.f},
                                                             {6, 4, 900.f, 772.5f},
                                                             {4, 6, 5394.f, 675.f},
                                                             {5, 5, 15.f, 30.f},
                                                             {3, 3, 1000.4f, 1000.6f}}) {
        Jeu j;
        j.c.largeur_cellule = largeur;
        j.c.hauteur_cellule = hauteur;
        j.grille(lignes, colonnes);
        const std::string grille = std::to_string(lignes) + "x" + std::to_string(colonnes);
        const auto [l, h] = Module1::taille_form(lignes, colonnes, largeur, hauteur);
        EXPECT_EQ(l, j.c.form_l) << grille;
        EXPECT_EQ(h, j.c.form_h) << grille;
        const auto [cl, ch] = Module1::taille_cadre(lignes, colonnes, largeur, hauteur);
        for (int c : {0, 1}) {
            EXPECT_EQ(cl, j.c.cadre_l[c]) << grille;
            EXPECT_EQ(ch, j.c.cadre_h[c]) << grille;
        }
        EXPECT_EQ(cl, j.c.barre_l) << grille;
        for (int k = 0; k < lignes * colonnes; ++k) {
            // place_vue takes a 1-based row and column, so view k is asked for at (k / colonnes +
            // 1, k % colonnes + 1).
            const auto [g, hh] = Module1::place_vue(k / colonnes + 1, k % colonnes + 1, largeur, hauteur);
            const VueFausse& v = j.c.vues[static_cast<std::size_t>(k)];
            EXPECT_EQ(g, v.gauche) << grille << " vue " << k;
            EXPECT_EQ(hh, v.haut) << grille << " vue " << k;
        }
        // The model's expected place is that of cell (1, 1).
        const auto [mg, mh] = Module1::place_vue(1, 1, largeur, hauteur);
        EXPECT_EQ(mg, j.c.modele_g) << grille;
        EXPECT_EQ(mh, j.c.modele_h) << grille;
    }
}
