#pragma once
// Notre décodeur des JPEG progressifs (SOF2 : Huffman, 8 bits, gris, trois composantes, ou quatre
// encres CMJN ou YCCK, mises en sRGB comme celles des autres JPEG en CMJN, encres.h).
// libjpeg garde tous les coefficients d'un JPEG progressif, 2 octets par échantillon de l'image
// entière, quelle que soit l'échelle de sortie ; ici, seuls les coefficients qui comptent à
// l'échelle 1/s choisie sont gardés, et la mémoire suit la taille montrée.
#include "chargeur/decodage.h"
#include "chargeur/source.h"

#include <QIODevice>

#include <optional>

namespace taquin {

// Décode `source` si c'est un JPEG progressif que ce décodeur lit ; std::nullopt pour tout autre
// fichier (JPEG séquentiel, codage arithmétique, 12 bits…), que d'autres lecteurs prennent.
// `appareil` (les mêmes octets) sert à lire l'orientation EXIF comme Qt la lit.
std::optional<Decodage> decoder_jpeg_progressif(const SourceOctets& source, QIODevice& appareil,
                                                const Politique& politique);

}  // namespace taquin
