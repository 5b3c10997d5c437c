#pragma once
// Bornes que le chargeur impose à toute image, avant d'allouer quoi que ce soit pour elle.
#include <QtGlobal>

namespace taquin::limites {

// Plus grand côté accepté, en pixels. Le moteur de dessin raster de Qt calcule ses
// coordonnées sur 16 bits signés : au-delà, découper et mettre à l'échelle l'image
// n'est plus fiable. C'est aussi la limite des outils de retouche courants.
inline constexpr qint64 cote_max = 32767;

// Nombre de pixels maximal : 120 mégapixels. Une photo de 100 Mpx (12000 × 8334) passe,
// et l'image décodée (4 octets par pixel) tient alors en moins de 480 Mo.
inline constexpr qint64 pixels_max = 120'000'000;

// Taille de fichier maximale lue en mémoire : 1 Gio. Un BMP 32 bits de 120 Mpx (480 Mo)
// y tient avec de la marge ; au-delà, le fichier ne peut de toute façon pas donner
// une image acceptable, sauf à être compressé, et aucun format compressé n'a besoin d'autant.
inline constexpr qint64 octets_fichier_max = qint64(1) << 30;

// Un flux RLE code au plus 255 pixels en 2 octets ; seuls les sauts (delta, fin de ligne,
// fin d'image) font mieux, et une vraie image n'en est pas faite. On refuse donc un BMP RLE
// qui annonce plus de 256 pixels par octet de données compressées.
inline constexpr qint64 pixels_par_octet_rle = 256;

// Formats lus par Qt : la meilleure compression réelle est celle du PNG, deflate (au plus
// 1032 pour 1) sur des pixels de 1 bit, soit environ 8300 pixels par octet. On refuse au-delà
// de 16384 pixels par octet de fichier ; GIF et JPEG n'en approchent pas.
inline constexpr qint64 pixels_par_octet_compresse = 16384;

// Plafond d'allocation passé aux lecteurs de Qt (en Mo) : 120 Mpx à 8 octets par pixel
// (PNG 16 bits par canal) font 960 Mo. Le plafond par défaut de Qt (256 Mo) refuserait
// déjà une photo de 70 Mpx.
inline constexpr int allocation_qt_mo = 1024;

// Blocs annexes d'un PNG (textes, profil ICC, EXIF, palettes suggérées…), là où libpng les lit :
// dans nos lecteurs, dans une icône ou dans un BMP. Un bloc annoncé plus grand que 8 Mio (décompressé
// compris) est refusé avant que libpng ne l'alloue : les plus gros profils ICC réels (imprimantes,
// tables de correspondance) en font 1 à 4 ; un texte ou un EXIF, bien moins. Pas plus de 1 000 blocs
// gardés par image (textes, sPLT, blocs inconnus) : le réglage de libpng, dit ici une fois.
inline constexpr qint64 octets_bloc_png_max = qint64(8) << 20;
inline constexpr int blocs_png_max = 1000;

// Vrai si une image de `largeur` × `hauteur` pixels tient dans les bornes ci-dessus.
constexpr bool dimensions_acceptables(qint64 largeur, qint64 hauteur) {
    return largeur > 0 && hauteur > 0 && largeur <= cote_max && hauteur <= cote_max && largeur * hauteur <= pixels_max;
}

}  // namespace taquin::limites
