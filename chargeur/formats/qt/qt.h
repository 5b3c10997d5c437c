#pragma once
// Les lecteurs d'images de Qt : tout ce qui n'a pas son propre lecteur (JPEG non progressifs en RVB
// ou en gris, TIFF à virgule flottante en tuiles, formats que la table ne nomme pas…), et les flux
// JPEG qu'un BMP peut contenir. Rien à nous ici : seulement la demande prise avant le décodage
// quand la taille est connue, et l'échelle 1/2^k d'un JPEG.
#include "chargeur/decodage.h"

#include <QByteArray>
#include <QIODevice>

namespace taquin {

// Décode ce que lit `appareil` (ouvert en lecture, `taille` octets en tout) pour la demande que
// donne `politique`. `format_impose` (« png », « jpeg ») exige ce format ; vide, le format est
// reconnu au contenu, puis à défaut d'après `suffixe` (extension du nom de fichier, en
// minuscules). Les dimensions annoncées par l'en-tête sont vérifiées avant tout décodage. Un
// JPEG est décodé directement à l'échelle 1/2, 1/4 ou 1/8 qui reste au-dessus de la taille
// demandée ; les autres formats, à leur taille entière. L'image rendue garde l'espace de couleur
// du fichier.
Decodage decoder_avec_qt(QIODevice& appareil, qint64 taille, const QByteArray& format_impose,
                         const QByteArray& suffixe = {}, const Politique& politique = {});

// Pareil, sur des octets déjà en mémoire.
Decodage decoder_avec_qt(const QByteArray& octets, const QByteArray& format_impose, const QByteArray& suffixe = {},
                         const Politique& politique = {});

}  // namespace taquin
