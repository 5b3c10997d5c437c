// tab_jeu : le plateau, lignes 1..lignes et colonnes 1..colonnes, chaque case
// un numéro de pièce ou -1 pour la case vide. Chaque accès vérifie les deux indices.
#pragma once

#include <stdexcept>
#include <vector>

#include "nombres.h"

namespace taquin {

class Plateau {
public:
    Plateau() = default;
    Plateau(int lignes, int colonnes)
        : lignes_(lignes), colonnes_(colonnes), cases_(static_cast<std::size_t>(lignes * colonnes)) {}

    int lignes() const { return lignes_; }
    int colonnes() const { return colonnes_; }

    Entier16& operator()(int i, int j) { return cases_[indice(i, j)]; }
    Entier16 operator()(int i, int j) const { return cases_[indice(i, j)]; }

private:
    std::size_t indice(int i, int j) const {
        if (i < 1 || i > lignes_ || j < 1 || j > colonnes_)
            throw std::out_of_range("case (" + std::to_string(i) + ", " + std::to_string(j) + ") hors du plateau");
        return static_cast<std::size_t>((i - 1) * colonnes_ + (j - 1));
    }

    int lignes_ = 0;
    int colonnes_ = 0;
    std::vector<Entier16> cases_;
};

}  // namespace taquin
