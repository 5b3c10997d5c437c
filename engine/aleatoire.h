// The shuffle's random source: a 64-bit Mersenne twister seeded from the clock.
#pragma once

#include <chrono>
#include <random>

#include "controles.h"

namespace taquin {

class AleatoireHorloge : public SourceAleatoire {
public:
    void reinitialiser() override {
        generateur_.seed(static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    }
    // The top 53 bits as a fraction: at most 1 - 2^-53, never 1.0, which
    // std::generate_canonical can return after rounding.
    double tirer() override { return static_cast<double>(generateur_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 generateur_;
};

}  // namespace taquin
