#pragma once
// Décodage des BMP compressés par plages : RLE 4 et 8 bits (Windows), RLE 24 bits (OS/2).
#include "chargeur/decodage.h"
#include "chargeur/formats/bmp/entete.h"
#include "chargeur/formats/bmp/pixels.h"
#include "chargeur/source.h"

namespace taquin {

// Les pixels que le flux saute (delta, fin de ligne ou d'image anticipée) restent
// transparents. `entete` a passé verifier_place_bmp. Le flux est lu par morceaux dans
// `source`. Avec `reduction` (pixels.h), l'image est réduite par blocs à mesure que ses lignes
// s'achèvent, sans jamais être décodée entière : ARGB32 prémultiplié, ou RGB32 si aucun pixel
// n'est sauté. À la taille entière : ARGB32, ou RGB32 si aucun pixel n'est sauté.
Decodage decoder_rle_bmp(const SourceOctets& source, const EnteteBmp& entete, Reduction reduction = {});

}  // namespace taquin
