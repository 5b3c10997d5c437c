#pragma once
// Décodeur BMP du jeu : toutes les variantes de Windows et d'OS/2 qu'un joueur peut
// rencontrer, avec refus explicite de ce qui est ambigu ou incohérent.
#include "decodage.h"

#include <QByteArray>

namespace taquin {

// `octets` commence par « BM » (ou « BA », tableau de bitmaps OS/2).
Decodage decoder_bmp(const QByteArray& octets);

}  // namespace taquin
