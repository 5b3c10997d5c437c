// Les sept grilles au choix du joueur, lignes d'abord : « 5x4 », c'est 5 lignes de 4.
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
