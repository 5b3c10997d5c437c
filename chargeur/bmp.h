#pragma once
// Décodeur BMP du jeu : toutes les variantes de Windows et d'OS/2 qu'un joueur peut
// rencontrer, avec refus explicite de ce qui est ambigu ou incohérent.
#include "cible.h"
#include "decodage.h"
#include "source.h"

namespace taquin {

// `source` commence par « BM » (ou « BA », tableau de bitmaps OS/2). L'image est rendue à la
// taille que demande `cible` : les BMP non compressés sont lus par bandes et réduits à mesure,
// sans jamais tenir tout le fichier ni l'image entière en mémoire.
Decodage decoder_bmp(const SourceOctets& source, const Cible& cible = {});

}  // namespace taquin
