#pragma once
// Décodage des pixels d'un BMP non compressé : palette de 1, 2, 4 ou 8 bits, champs de bits
// sur 16 ou 32 bits, 24 bits, et 64 bits (s2.13 linéaire). Les lignes sont lues par bandes
// depuis la source, jamais tout le fichier à la fois, et l'image peut être réduite à mesure.
#include "chargeur/blocs.h"
#include "chargeur/formats/bmp/entete.h"
#include "chargeur/decodage.h"
#include "chargeur/source.h"

namespace taquin {

// Réduction par blocs : chaque pixel du résultat est la moyenne d'un bloc de `kx` × `ky`
// pixels de l'image ; les blocs du bord droit et du bas, s'il reste moins de pixels, font la
// moyenne de ceux qu'il y a. 1 × 1 : l'image entière.
struct Reduction {
    int kx = 1;
    int ky = 1;
};

// `entete` vient de lire_entete_bmp et a passé verifier_place_bmp : toutes les lignes sont
// dans la source, sauf si le fichier raccourcit pendant la lecture (refus : tronquée).
// Résultat : ARGB32 ou RGB32 sans réduction ; avec réduction, ARGB32 prémultiplié ou RGB32,
// de ⌈largeur / kx⌉ × ⌈hauteur / ky⌉ pixels. Les grandes images sont lues sur deux fils.
Decodage decoder_pixels_bmp(const SourceOctets& source, const EnteteBmp& entete, Reduction reduction = {});

}  // namespace taquin
