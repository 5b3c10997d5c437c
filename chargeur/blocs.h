#pragma once
// La règle des réductions par blocs (moyenne de blocs de kx × ky pixels) : celle du BMP lu par
// bandes (bmp_pixels.h) et celle d'une image décodée dans un format étroit (livraison.cpp).
#include <QtGlobal>

#include <algorithm>

namespace taquin {

// Plus grand côté de bloc : les sommes d'un bloc tiennent alors sur 32 bits.
inline constexpr int cote_bloc_max = 256;

// Le plus grand bloc dont la réduction d'un côté de `entier` pixels en garde au moins `voulu`.
inline int cote_bloc(qint64 entier, int voulu) {
    return int(std::clamp<qint64>(entier / std::max(1, voulu), 1, cote_bloc_max));
}

}  // namespace taquin
