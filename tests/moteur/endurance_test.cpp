// Des milliers de clics, de mélanges et de nouvelles parties au hasard sur
// toutes les grilles ; après chacun, le plateau et les vues doivent encore concorder.
#include "jeu_essai.h"

#include <random>

#include "aleatoire.h"
#include "grilles.h"

using namespace taquin;
using namespace taquin::essai;

TEST(Endurance, ClicsMelangesEtNouvellesParties) {
    FauxControles c;
    AleatoireHorloge a;
    Module1 m(c, a);
    std::mt19937 g(2026);
    auto coherent = [&]() {
        std::multiset<int> vu;
        for (int i = 1; i <= m.tab_jeu.lignes(); ++i)
            for (int k = 1; k <= m.tab_jeu.colonnes(); ++k) {
                const int t = m.tab_jeu(i, k).valeur();
                vu.insert(t);
                if (t < 0) continue;
                const VueFausse& v = c.vues[static_cast<std::size_t>(t)];
                if (!v.visible || v.gauche != (k - 1) * 810 + 200 || v.haut != (i - 1) * 675 + 300) return false;
            }
        std::multiset<int> attendu{-1};
        for (int t = 1; t < m.nb_cases.valeur(); ++t) attendu.insert(t);
        for (int t = m.nb_cases.valeur(); t < 25; ++t)
            if (c.vues[static_cast<std::size_t>(t)].visible) return false;
        return vu == attendu && !c.vues[0].visible;
    };
    for (int tour = 0; tour < 40; ++tour) {
        const Grille& gr = grilles[g() % grilles.size()];
        m.nb_col = gr.colonnes;
        m.nb_lig = gr.lignes;
        m.nb_cases = gr.lignes * gr.colonnes;
        m.nouvelle_partie();
        ASSERT_TRUE(coherent());
        for (int action = 0; action < 150; ++action) {
            if (g() % 50 == 0)
                m.melanger();
            else
                m.cliquer_piece(static_cast<int>(1 + g() % static_cast<unsigned>(m.nb_cases.valeur() - 1)));
            ASSERT_TRUE(coherent()) << gr.libelle << " tour " << tour << " action " << action;
        }
    }
}
