// La source aléatoire du mélange : un Mersenne twister 64 bits amorcé sur l'horloge.
#pragma once

#include <chrono>
#include <random>

#include "controles.h"

namespace taquin {

class AleatoireHorloge : public SourceAleatoire {
public:
    void reinitialiser() override {
        generateur_.seed(
            static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    }
    // Les 53 bits de poids fort en fraction : au plus 1 - 2^-53, jamais 1.0,
    // que std::generate_canonical peut rendre après arrondi.
    double tirer() override { return static_cast<double>(generateur_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 generateur_;
};

}  // namespace taquin
