#include "jeu_essai.h"

using namespace taquin;
using namespace taquin::essai;

namespace {
// Jeu garde une référence à ses contrôles : il vit sur le tas, jamais copié.
std::unique_ptr<Jeu> partie_4x4() {
    auto j = std::make_unique<Jeu>();
    j->grille(4, 4);
    j->c.vues_deplacees.clear();
    return j;
}
}  // namespace

class Clic : public ::testing::Test {
protected:
    std::unique_ptr<Jeu> j = partie_4x4();
    const std::vector<int>& deplacees() const { return j->c.vues_deplacees; }
};

TEST_F(Clic, LaLigneGlisseVersLaCaseVideLaPlusProcheDAbord) {
    j->m.cliquer_piece(3);
    EXPECT_EQ(j->ligne(1), (std::vector<int>{1, 2, 3, -1}));
    EXPECT_EQ(deplacees(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(j->c.vues[1].gauche, 200);
    EXPECT_EQ(j->c.vues[3].gauche, 200 + 2 * 810);
    EXPECT_TRUE(plateau_coherent(*j));
}

TEST_F(Clic, LaColonneMonte) {
    j->m.cliquer_piece(12);
    EXPECT_EQ(j->colonne(1), (std::vector<int>{4, 8, 12, -1}));
    EXPECT_EQ(deplacees(), (std::vector<int>{4, 8, 12}));
    EXPECT_EQ(j->c.vues[4].haut, 300);
    EXPECT_TRUE(plateau_coherent(*j));
}

TEST_F(Clic, HorsDeLaLigneEtDeLaColonneRienNeBouge) {
    const auto avant = j->plateau();
    j->m.cliquer_piece(5);
    EXPECT_EQ(j->plateau(), avant);
    EXPECT_TRUE(deplacees().empty());
}

TEST_F(Clic, RetourEnArriereEtVideQuiResteEnRetard) {
    j->m.cliquer_piece(3);
    j->m.cliquer_piece(3);  // retour d'une case vers la droite
    EXPECT_EQ(j->ligne(1), (std::vector<int>{1, 2, -1, 3}));
    EXPECT_TRUE(plateau_coherent(*j));

    auto k = partie_4x4();
    k->m.cliquer_piece(3);
    k->m.cliquer_piece(7);  // la colonne 4 monte dans la nouvelle case vide
    EXPECT_EQ(k->colonne(4), (std::vector<int>{7, -1, 11, 15}));
    EXPECT_EQ(k->m.lig_vide, 1);  // toujours la case vide d'avant ce glissement
    EXPECT_EQ(k->m.col_vide.valeur(), 4);
    EXPECT_TRUE(plateau_coherent(*k));
}

TEST(Glissement, CinqPiecesSurSixColonnes) {
    Jeu j;
    j.grille(4, 6);
    j.m.cliquer_piece(5);
    EXPECT_EQ(j.ligne(1), (std::vector<int>{1, 2, 3, 4, 5, -1}));
    EXPECT_EQ(j.c.vues_deplacees, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(plateau_coherent(j));
}

// Le plateau n'est écrit qu'une fois la vue déplacée, et le -1 parcourt la
// suite une case à la fois.
class JournalDuPlateau : public FauxControles {
public:
    const Module1* m = nullptr;
    std::vector<std::vector<int>> rangees;
    void fixer_vue_place(Entier16 k, float g, float h) override {
        std::vector<int> r;
        for (int c = 1; c <= 4; ++c)
            r.push_back(m->tab_jeu(1, c).valeur());
        rangees.push_back(r);
        FauxControles::fixer_vue_place(k, g, h);
    }
};

TEST(Glissement, LaVueBougeAvantQueLePlateauNeSoitEcrit) {
    JournalDuPlateau c;
    AleatoireScripte a;
    Module1 m(c, a);
    c.m = &m;
    m.nouvelle_partie(4, 4);
    m.cliquer_piece(3);
    EXPECT_EQ(c.rangees, (std::vector<std::vector<int>>{{-1, 1, 2, 3}, {1, -1, 2, 3}, {1, 2, -1, 3}}));
}

TEST(Glissement, LeBordHautPerdSaFractionLeGaucheLaGarde) {
    struct Cas {
        float haut_avant;
        float haut_apres;
    };
    for (Cas cas : {Cas{300.5f, 300}, {301.5f, 302}}) {
        Jeu j;
        j.grille(4, 4);
        for (int t : {1, 2, 3})
            j.c.vues[static_cast<std::size_t>(t)].haut = cas.haut_avant;
        j.c.vues[1].gauche += 0.25f;
        j.m.cliquer_piece(3);
        for (int t : {1, 2, 3})
            EXPECT_EQ(j.c.vues[static_cast<std::size_t>(t)].haut, cas.haut_apres) << t;
        EXPECT_EQ(j.c.vues[1].gauche, 200.25f);
        j.m.cliquer_piece(5);  // descente en (1, 2) : la fraction du bord gauche reste
        EXPECT_EQ(j.c.vues[5].gauche, 1010.0f);
        j.m.cliquer_piece(1);
        EXPECT_EQ(j.c.vues[1].gauche, 1010.25f);
    }
}

TEST(Glissement, UnPasVerticalFractionnaireEstGarde) {
    Jeu j;
    j.c.hauteur_cellule = 772.5f;
    j.grille(4, 4);
    j.m.cliquer_piece(4);  // descente de 300 + 772.5 à 300
    j.m.cliquer_piece(4);  // et retour : le pas garde son demi-twip
    EXPECT_EQ(j.c.vues[4].haut, 300 + 772.5f);
}

TEST(Glissement, UnBordHautHorsDeSeizeBitsRefuseToutLeGlissement) {
    Jeu j;
    j.grille(4, 4);
    j.c.vues[12].haut = 40000;  // la pièce la plus éloignée de la suite
    const auto avant = j.plateau();
    j.c.vues_deplacees.clear();
    EXPECT_THROW(j.m.cliquer_piece(12), DeplacementImpossible);
    EXPECT_EQ(j.plateau(), avant);
    EXPECT_TRUE(j.c.vues_deplacees.empty());
    EXPECT_EQ(j.c.vues[4].haut, 300 + 675);
}

// La case choisie est la case vide elle-même : aucune vue n'est lue ni déplacée.
TEST(Glissement, DepuisLaCaseVideRienNeGlisse) {
    Jeu j;
    j.grille(4, 4);
    j.m.cliquer_piece(2);  // la case vide passe en (1, 3)
    const auto avant = j.plateau();
    j.m.chercher_vide();
    j.m.lig_clic = j.m.lig_vide;
    j.m.col_clic = j.m.col_vide;
    j.c.journal.clear();
    j.c.vues_deplacees.clear();
    EXPECT_NO_THROW(j.m.glisser_pieces());
    EXPECT_TRUE(j.c.vues_deplacees.empty());
    EXPECT_EQ(j.plateau(), avant);
    EXPECT_TRUE(plateau_coherent(j));
}
