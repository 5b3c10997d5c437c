// The seven grids the player can choose, rows first: "5x4" is 5 rows of 4.
#pragma once

#include <array>

namespace taquin {

struct Grille {
    const char* libelle;
    int lignes;
    int colonnes;
};

inline constexpr std::array<Grille, 7> grilles{{
    {"3x3", 3, 3},
    {"4x4", 4, 4},
    {"5x4", 5, 4},
    {"4x5", 4, 5},
    {"6x4", 6, 4},
    {"4x6", 4, 6},
    {"5x5", 5, 5},
}};

}  // namespace taquin
