#pragma once
// Décodage par les lecteurs d'images de Qt : ce qui n'est ni un BMP, ni un PNG, ni un WebP, ni un
// HEIF (JPEG, GIF, TIFF…), et les flux JPEG qu'un BMP peut contenir.
#include "decodage.h"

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

// Les dimensions qu'un fichier annonce dans ses premiers octets (`debut`, au moins 10) et que Qt
// allouerait avant d'avoir vérifié quoi que ce soit : le canevas d'un GIF, que ses images
// n'occupent parfois qu'en partie. Un refus (trop_grande, impossible), ou un Decodage sans échec.
Decodage verifier_canevas(const QByteArray& debut, qint64 taille);

// Pareil, sur des octets déjà en mémoire.
Decodage decoder_avec_qt(const QByteArray& octets, const QByteArray& format_impose, const QByteArray& suffixe = {},
                         const Politique& politique = {});

}  // namespace taquin
