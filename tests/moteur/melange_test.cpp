#include "jeu_essai.h"

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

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

// Reconnaît les étapes du mélange à ce qu'elles tirent : chaque étape tire avant de
// faire glisser au moins une pièce, si bien que le premier tirage sur un plateau
// neuf ouvre une étape. Garde alors le plateau, les tirages qui restent et le nombre
// de pièces déplacées jusque-là ; fin() ajoute le plateau laissé par la dernière.
class Pas : public AleatoireScripte {
public:
    const Module1* m = nullptr;
    const FauxControles* c = nullptr;
    std::vector<std::vector<int>> plateaux;
    std::vector<std::size_t> tirages_restants;
    std::vector<std::size_t> deplacements;
    double tirer() override {
        std::vector<int> p = plateau();
        if (plateaux.empty() || p != plateaux.back()) garder(std::move(p));
        return AleatoireScripte::tirer();
    }
    void fin() { garder(plateau()); }

private:
    std::vector<int> plateau() const {
        std::vector<int> p;
        for (int i = 1; i <= m->tab_jeu.lignes(); ++i)
            for (int j = 1; j <= m->tab_jeu.colonnes(); ++j)
                p.push_back(m->tab_jeu(i, j).valeur());
        return p;
    }
    void garder(std::vector<int> p) {
        plateaux.push_back(std::move(p));
        tirages_restants.push_back(tirages.size());
        deplacements.push_back(c->vues_deplacees.size());
    }
};

struct Melange {
    FauxControles c;
    Pas a;
    Module1 m{c, a};
    explicit Melange(int lignes, int colonnes) {
        a.m = &m;
        a.c = &c;
        m.nouvelle_partie(lignes, colonnes);
    }
    void melanger() {
        m.melanger();
        a.fin();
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
        j.melanger();
        // plateaux[0] est le plateau au début de l'étape 1, [1] au début de l'étape 2.
        EXPECT_EQ(j.a.plateaux[1], c.plateau_apres);
        EXPECT_EQ(j.a.tirages_restants[1], total - c.tirages.size());
        EXPECT_EQ(j.a.reinitialisations, 1);
    }
}

TEST(Melange, CinqCentsGlissementsLegaux) {
    for (const Grille& g : grilles) {
        Melange j(g.lignes, g.colonnes);
        remplir_au_hasard(j.a, 100000, static_cast<unsigned>(g.lignes * 10 + g.colonnes));
        j.melanger();
        // Le plateau au début de chacune des 500 étapes, puis celui de la fin.
        ASSERT_EQ(j.a.plateaux.size(), 500u + 1u) << g.libelle;
        const int max_run = std::max(g.lignes, g.colonnes) - 1;
        for (std::size_t pas = 0; pas + 1 < j.a.plateaux.size(); ++pas) {
            const auto& avant = j.a.plateaux[pas];
            const auto& apres = j.a.plateaux[pas + 1];
            const auto vide_avant = std::find(avant.begin(), avant.end(), -1) - avant.begin();
            const auto vide_apres = std::find(apres.begin(), apres.end(), -1) - apres.begin();
            EXPECT_NE(vide_avant, vide_apres) << g.libelle << " pas " << pas + 1;
            const std::size_t bouge = j.a.deplacements[pas + 1] - j.a.deplacements[pas];
            EXPECT_GE(bouge, 1u);
            EXPECT_LE(bouge, static_cast<std::size_t>(max_run)) << g.libelle;
            // Une seule ligne ou une seule colonne glisse : la case vide reste dans l'une des deux.
            const auto colonnes = static_cast<std::ptrdiff_t>(g.colonnes);
            EXPECT_TRUE(vide_avant / colonnes == vide_apres / colonnes ||
                        vide_avant % colonnes == vide_apres % colonnes)
                << g.libelle << " pas " << pas + 1;
        }
        // Plateau en permutation, chaque vue visible à la place de sa case.
        EXPECT_TRUE(plateau_coherent(j.m, j.c)) << g.libelle;
    }
}

TEST(Melange, LaBarreMonteDeZeroVirguleUnACent) {
    Melange j(3, 3);
    remplir_au_hasard(j.a, 20000, 3);
    j.c.journal.clear();
    j.melanger();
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
    remplir_au_hasard(j.a, 20000, 5);
    j.melanger();
    EXPECT_EQ(j.a.plateaux[0], (std::vector<int>{1, 2, 3, -1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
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
