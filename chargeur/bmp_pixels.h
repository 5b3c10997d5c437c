#pragma once
// Décodage des pixels d'un BMP non compressé : palette de 1, 2, 4 ou 8 bits, champs de bits
// sur 16 ou 32 bits, 24 bits, et 64 bits (s2.13 linéaire).
#include "bmp_entete.h"
#include "decodage.h"

#include <QByteArray>

namespace taquin {

// `entete` vient de lire_entete_bmp et a passé verifier_place_bmp : toutes les lignes sont
// dans `octets`.
Decodage decoder_pixels_bmp(const QByteArray& octets, const EnteteBmp& entete);

}  // namespace taquin
