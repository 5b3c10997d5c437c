// Le hasard du mélange : ce que le moteur en attend, et la vraie source, un Mersenne
// twister 64 bits amorcé sur l'horloge.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>

namespace taquin {

// Des nombres r avec 0 <= r < 1, réamorcés sur l'horloge à la demande.
class SourceAleatoire {
public:
    virtual ~SourceAleatoire() = default;
    virtual void reinitialiser() = 0;
    virtual double tirer() = 0;
};

class AleatoireHorloge : public SourceAleatoire {
public:
    void reinitialiser() override { generateur_.seed(graine()); }
    // Les 53 bits de poids fort en fraction : au plus 1 - 2^-53, jamais 1.0,
    // que std::generate_canonical peut rendre après arrondi.
    double tirer() override { return static_cast<double>(generateur_() >> 11) * 0x1.0p-53; }

protected:
    // La graine de chaque réamorçage : l'horloge (un essai la remplace pour se rejouer).
    virtual std::uint64_t graine() {
        return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    }

private:
    std::mt19937_64 generateur_;
};

}  // namespace taquin
