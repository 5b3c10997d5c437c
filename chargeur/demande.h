#pragma once
// Ce que le client demande au chargeur : l'image exacte qu'il montrera. Le client la décide une
// fois connue la taille de l'image entière ; le chargeur ne décide jamais d'une taille lui-même.
#include "chargeur/limites.h"

#include <QSize>

#include <functional>

namespace taquin {

// Comment venir des pixels décodés à la taille demandée.
enum class Filtre {
    lisse,           // moyenne des pixels voisins (réduction d'une photo)
    pixels_repetes,  // plus proche voisin (agrandissement d'une petite image par un facteur entier)
};

struct Demande {
    QSize taille;                   // la taille exacte, en pixels, de l'image rendue
    Filtre filtre = Filtre::lisse;  // pour y venir
    double densite = 1;             // son devicePixelRatio : pixels de l'image par pixel logique

    // Faux pour une taille qu'aucune image ne peut avoir : nulle, ou hors des limites du chargeur.
    bool possible() const { return limites::dimensions_acceptables(taille.width(), taille.height()); }
};

// La demande pour une image entière de `entiere` pixels, déjà orientée ; vide, l'image entière.
using Politique = std::function<Demande(QSize entiere)>;

inline Demande demander(const Politique& politique, QSize entiere) {
    return politique ? politique(entiere) : Demande{entiere};
}

}  // namespace taquin
