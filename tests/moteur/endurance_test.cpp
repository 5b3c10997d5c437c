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
    for (int tour = 0; tour < 40; ++tour) {
        const Grille& gr = grilles[g() % grilles.size()];
        m.nouvelle_partie(gr.lignes, gr.colonnes);
        ASSERT_TRUE(plateau_coherent(m, c));
        for (int action = 0; action < 150; ++action) {
            if (g() % 50 == 0)
                m.melanger();
            else
                m.cliquer_piece(static_cast<int>(1 + g() % static_cast<unsigned>(m.nb_cases.valeur() - 1)));
            ASSERT_TRUE(plateau_coherent(m, c)) << gr.libelle << " tour " << tour << " action " << action;
        }
    }
}
