#pragma once
// La taille à laquelle le jeu montrera l'image : le client la choisit une fois connue la
// taille de l'image entière ; le chargeur ne décide jamais d'une taille lui-même.
#include "limites.h"

#include <QSize>

#include <functional>

namespace taquin {

class Cible {
public:
    Cible() = default;  // l'image entière, telle quelle
    // `voulue` doit vivre plus longtemps que la cible ; vide, c'est l'image entière.
    explicit Cible(const std::function<QSize(QSize)>& voulue) : voulue_(voulue ? &voulue : nullptr) {}

    // La taille que le client veut pour une image entière de `entiere` pixels, déjà orientée.
    QSize pour(QSize entiere) const { return voulue_ == nullptr ? entiere : (*voulue_)(entiere); }

    // Faux pour une taille qu'aucune image ne peut avoir : nulle, ou hors des limites du chargeur.
    static bool possible(QSize t) { return limites::dimensions_acceptables(t.width(), t.height()); }

private:
    const std::function<QSize(QSize)>* voulue_ = nullptr;
};

}  // namespace taquin
