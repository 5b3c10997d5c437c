#include "jeu_essai.h"

#include <random>

#include "grilles.h"

using namespace taquin;
using namespace taquin::essai;

namespace {
void remplir_au_hasard(AleatoireScripte& a, std::size_t n, unsigned graine) {
    std::mt19937 g(graine);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    while (a.tirages.size() < n)
        a.tirages.push_back(u(g));
}

// Garde le plateau et le nombre de pièces déplacées au début de chaque étape
// (la valeur de la barre est fixée en tout premier à chaque étape).
class Pas : public FauxControles {
public:
    const Module1* m = nullptr;
    const AleatoireScripte* a = nullptr;
    std::vector<std::vector<int>> plateaux;
    std::vector<std::size_t> tirages_restants;
    std::vector<std::size_t> deplacements;
    void fixer_barre_valeur(float v) override {
        FauxControles::fixer_barre_valeur(v);
        if (m->tab_jeu.lignes() == 0) return;
        std::vector<int> p;
        for (int i = 1; i <= m->tab_jeu.lignes(); ++i)
            for (int j = 1; j <= m->tab_jeu.colonnes(); ++j)
                p.push_back(m->tab_jeu(i, j).valeur());
        plateaux.push_back(p);
        tirages_restants.push_back(a->tirages.size());
        deplacements.push_back(vues_deplacees.size());
    }
};

struct Melange {
    Pas c;
    AleatoireScripte a;
    Module1 m{c, a};
    explicit Melange(int lignes, int colonnes) {
        c.m = &m;
        c.a = &a;
        m.nouvelle_partie(lignes, colonnes);
    }
};
}  // namespace

TEST(Melange, LesTiragesDuPremierPas) {
    struct Cas {
        std::vector<double> tirages;
        std::vector<int> plateau_apres;
    };
    const Cas cas[] = {
        // x = 1, impair : glissement en ligne ; la colonne 1, celle du vide, est tirée puis
        // rejetée ; la colonne 4 est prise
        {{0.0005, 0.1, 0.8}, {1, 2, 3, -1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        // x = 2, pair : glissement en colonne ; la ligne 4 est prise d'emblée
        {{0.0015, 0.99}, {4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, -1, 13, 14, 15}},
    };
    for (const Cas& c : cas) {
        Melange j(4, 4);
        for (double r : c.tirages)
            j.a.tirages.push_back(r);
        remplir_au_hasard(j.a, 20000, 7);
        const std::size_t total = j.a.tirages.size();
        j.m.melanger();
        // plateaux[0] correspond à la valeur 0.1, [1] au début de l'étape 1, [2] de l'étape 2.
        EXPECT_EQ(j.c.plateaux[2], c.plateau_apres);
        EXPECT_EQ(j.c.tirages_restants[2], total - c.tirages.size());
        EXPECT_EQ(j.a.reinitialisations, 1);
    }
}

TEST(Melange, CinqCentsGlissementsLegaux) {
    for (const Grille& g : grilles) {
        Melange j(g.lignes, g.colonnes);
        remplir_au_hasard(j.a, 100000, static_cast<unsigned>(g.lignes * 10 + g.colonnes));
        j.m.melanger();
        ASSERT_EQ(j.c.plateaux.size(), 1u + 500u);
        const int max_run = std::max(g.lignes, g.colonnes) - 1;
        for (std::size_t pas = 1; pas < j.c.plateaux.size(); ++pas) {
            const auto& avant = j.c.plateaux[pas];
            if (pas + 1 == j.c.plateaux.size()) break;
            const auto& apres = j.c.plateaux[pas + 1];
            const auto vide_avant = std::find(avant.begin(), avant.end(), -1) - avant.begin();
            const auto vide_apres = std::find(apres.begin(), apres.end(), -1) - apres.begin();
            EXPECT_NE(vide_avant, vide_apres) << g.libelle << " pas " << pas;
            const std::size_t bouge = j.c.deplacements[pas + 1] - j.c.deplacements[pas];
            EXPECT_GE(bouge, 1u);
            EXPECT_LE(bouge, static_cast<std::size_t>(max_run)) << g.libelle;
        }
        // Plateau en permutation, chaque vue visible à la place de sa case.
        EXPECT_TRUE(plateau_coherent(j.m, j.c)) << g.libelle;
    }
}

TEST(Melange, LaBarreMonteDeZeroVirguleUnACent) {
    Melange j(3, 3);
    remplir_au_hasard(j.a, 20000, 3);
    j.c.journal.clear();
    j.m.melanger();
    ASSERT_EQ(j.c.valeurs_barre.size(), 501u);
    EXPECT_EQ(j.c.valeurs_barre[0], 0.1f);
    for (int i = 1; i <= 500; ++i)
        EXPECT_EQ(j.c.valeurs_barre[static_cast<std::size_t>(i)], static_cast<float>(i) / 5.0f);
    EXPECT_EQ(j.c.valeurs_barre[1], 0.2f);
    EXPECT_EQ(j.c.valeurs_barre.back(), 100.0f);
    // Montrée après la première valeur, cachée à la fin avec la valeur laissée à 100.
    EXPECT_EQ(j.c.journal.front(), "fixer_barre_visible(vrai)");
    EXPECT_EQ(j.c.journal.back(), "fixer_barre_visible(faux)");
    EXPECT_FALSE(j.c.barre_vue);
    EXPECT_EQ(j.c.barre_v, 100.0f);
}

TEST(Melange, PartDeLaDispositionCourante) {
    Melange j(4, 4);
    j.m.cliquer_piece(3);
    j.c.plateaux.clear();
    remplir_au_hasard(j.a, 20000, 5);
    j.m.melanger();
    EXPECT_EQ(j.c.plateaux[1], (std::vector<int>{1, 2, 3, -1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(Melange, UnRefusCacheLaBarreEtGardeLeJeuCoherent) {
    Jeu j;
    j.grille(4, 4);
    for (int t = 1; t < 16; ++t)
        j.c.vues[static_cast<std::size_t>(t)].haut += 40000;
    remplir_au_hasard(j.a, 20000, 9);
    const auto avant = j.plateau();
    EXPECT_THROW(j.m.melanger(), DeplacementImpossible);
    EXPECT_FALSE(j.c.barre_vue);
    EXPECT_EQ(j.plateau(), avant);
}
