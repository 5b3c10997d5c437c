#pragma once
// Décodage par les lecteurs d'images de Qt : tout ce qui n'est pas un BMP (PNG, JPEG, GIF,
// WebP, TIFF…), et les flux PNG ou JPEG qu'un BMP peut contenir.
#include "cible.h"
#include "decodage.h"

#include <QByteArray>
#include <QIODevice>

namespace taquin {

// Décode ce que lit `appareil` (ouvert en lecture, `taille` octets en tout), à la taille que
// demande `cible`. `format_impose` (« png », « jpeg ») exige ce format ; vide, le format est
// reconnu au contenu, puis à défaut d'après `suffixe` (extension du nom de fichier, en
// minuscules). Les dimensions annoncées par l'en-tête sont vérifiées avant tout décodage. Un
// JPEG est décodé directement à l'échelle 1/2, 1/4 ou 1/8 qui reste au-dessus de la taille
// voulue ; les couleurs sont ramenées en sRGB après la mise à la taille.
Decodage decoder_avec_qt(QIODevice& appareil, qint64 taille, const QByteArray& format_impose,
                         const QByteArray& suffixe = {}, const Cible& cible = {});

// Pareil, sur des octets déjà en mémoire.
Decodage decoder_avec_qt(const QByteArray& octets, const QByteArray& format_impose, const QByteArray& suffixe = {},
                         const Cible& cible = {});

}  // namespace taquin
