#pragma once
// Les TGA (Truevision), par le lecteur TGA de Qt (greffon de qt6-image-formats-plugins), au
// format imposé : le TGA n'a pas de signature, il se reconnaît à la cohérence de son en-tête.
// Rien à nous ici que cette reconnaissance et la vérification de l'en-tête entier, avant que le
// lecteur de Qt ne décode l'image, entière. Ce lecteur ne lit que les TGA 2.0 (avec leur pied,
// « TRUEVISION-XFILE. ») et sans compression : un TGA 1.0 ou compressé (RLE) est refusé comme
// non pris en charge.
#include "chargeur/decodage.h"
#include "chargeur/entree.h"

#include <QByteArray>

namespace taquin {

// Vrai si `debut` (16 octets au moins) est un en-tête de TGA plausible : une table de couleurs
// absente ou présente (0 ou 1), d'entrées de 15, 16, 24 ou 32 bits ; une sorte d'image connue
// (couleurs indexées, vraies couleurs ou gris, compressées ou non) ; un origine et des côtés
// non nuls.
bool est_tga(const QByteArray& debut);

Decodage decoder_tga(const Entree& entree);

}  // namespace taquin
