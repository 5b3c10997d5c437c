// Des milliers de clics, de mélanges et de nouvelles parties au hasard sur
// toutes les grilles ; après chacun, le plateau et les vues doivent encore concorder.
//
// Tout le hasard vient d'une graine, écrite au début : TAQUIN_GRAINE=N la donne, pour
// rejouer un échec ; sans elle, l'horloge la choisit.
#include "jeu_essai.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "aleatoire.h"
#include "grilles.h"

using namespace taquin;
using namespace taquin::essai;

namespace {

std::uint64_t graine_de_l_essai() {
    if (const char* texte = std::getenv("TAQUIN_GRAINE"); texte && *texte) return std::stoull(texte);
    return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

// La vraie source du jeu, réamorcée à chaque mélange sur la graine de l'essai et le
// numéro du mélange plutôt que sur l'horloge.
class AleatoireRejouable : public AleatoireHorloge {
public:
    explicit AleatoireRejouable(std::uint64_t graine) : graine_(graine) {}

protected:
    std::uint64_t graine() override { return graine_ + ++reamorcages_; }

private:
    std::uint64_t graine_;
    std::uint64_t reamorcages_ = 0;
};

}  // namespace

TEST(Endurance, ClicsMelangesEtNouvellesParties) {
    const std::uint64_t graine = graine_de_l_essai();
    std::cout << "graine : " << graine << " (TAQUIN_GRAINE=" << graine << " pour rejouer)\n";
    SCOPED_TRACE("TAQUIN_GRAINE=" + std::to_string(graine));
    FauxControles c;
    AleatoireRejouable a(graine);
    Module1 m(c, a);
    std::mt19937_64 g(graine);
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
