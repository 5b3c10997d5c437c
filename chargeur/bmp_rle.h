#pragma once
// Décodage des BMP compressés par plages : RLE 4 et 8 bits (Windows), RLE 24 bits (OS/2).
#include "bmp_entete.h"
#include "decodage.h"

#include <QByteArray>

namespace taquin {

// Les pixels que le flux saute (delta, fin de ligne ou d'image anticipée) restent
// transparents. `entete` a passé verifier_place_bmp.
Decodage decoder_rle_bmp(const QByteArray& octets, const EnteteBmp& entete);

}  // namespace taquin
