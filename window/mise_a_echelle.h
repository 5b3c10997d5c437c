// La plus grande taille à laquelle une image se joue sur toutes les grilles :
// ses pièces se disposent dans les largeurs sur 16 bits et peuvent être
// déplacées dans les bords hauts sur 16 bits.
#pragma once

#include <QSize>

namespace taquin {

// Si une image de cette taille se dispose et se joue sur les sept grilles.
bool taille_jouable(QSize pixels);
// La taille elle-même si elle se joue, sinon la plus grande taille plus
// petite, aux mêmes proportions, qui se joue.
QSize taille_a_jouer(QSize pixels);

}  // namespace taquin
