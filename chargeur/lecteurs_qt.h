#pragma once
// Décodage par les lecteurs d'images de Qt : tout ce qui n'est pas un BMP (PNG, JPEG, GIF,
// WebP, TIFF…), et les flux PNG ou JPEG qu'un BMP peut contenir.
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

// Taille que libjpeg produit à l'échelle 1/2^k : chaque côté arrondi au-dessus.
QSize taille_a_l_echelle(QSize entiere, int k);

// Le plus grand k (au plus 3, la limite de libjpeg) dont l'échelle 1/2^k donne encore au moins
// `voulue` sur chaque côté de `entiere`.
int echelle_jpeg(QSize entiere, QSize voulue);

// La taille à demander au lecteur JPEG de Qt pour qu'il décode à l'échelle 1/2^k (k de 1 à 3),
// sans mise à l'échelle de plus. Quand un côté ne se divise pas par 2^k, la taille arrondie
// au-dessus ferait choisir à Qt l'échelle suivante : on demande alors celle arrondie
// au-dessous, qu'il atteint par un léger lissage de l'image décodée à 1/2^k.
QSize taille_dct(QSize entiere, int k);

// Pareil, sur des octets déjà en mémoire.
Decodage decoder_avec_qt(const QByteArray& octets, const QByteArray& format_impose, const QByteArray& suffixe = {},
                         const Politique& politique = {});

}  // namespace taquin
