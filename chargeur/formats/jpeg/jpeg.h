#pragma once
// Les JPEG, lus selon leur sorte : les progressifs par notre décodeur (progressif.h), les autres
// en CMJN par libjpeg et lcms2 (cmjn.h), tous les autres par le lecteur JPEG de Qt (libjpeg),
// directement à l'échelle 1/2^k qui reste au-dessus de la taille demandée (echelle.h).
//
// Pourquoi un décodeur à nous pour les progressifs : libjpeg garde tous les coefficients d'un JPEG
// progressif (2 octets par échantillon de l'image entière) quelle que soit l'échelle de sortie ;
// le nôtre ne garde que ceux qui comptent à l'échelle montrée. Ajusté à 1150 × 850, un JPEG
// progressif de 24 Mpx culmine à 39–48 Mio au lieu de 106 Mio par libjpeg ; en CMJN, à 56 Mio au
// lieu de 210 Mio.
#include "chargeur/decodage.h"
#include "chargeur/entree.h"

#include <QByteArray>

namespace taquin {

// Vrai si `debut` (les premiers octets du fichier) commence comme un JPEG.
bool est_jpeg(const QByteArray& debut);

Decodage decoder_jpeg(const Entree& entree);

}  // namespace taquin
