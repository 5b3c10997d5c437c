#pragma once
// Des TIFF fabriqués par libtiff pour les essais et les mesures : compressions, bandes ou tuiles,
// gris, palette, RGB, CMYK, alpha, 16 bits, virgule flottante, orientation, profil ICC.
#include <QByteArray>
#include <QColorSpace>
#include <QImage>

#include <tiffio.h>

namespace taquin::essai {

struct PhotoTiff {
    int compression = COMPRESSION_NONE;
    int photometrie = PHOTOMETRIC_RGB;  // RGB, MINISBLACK, MINISWHITE, PALETTE, SEPARATED (CMYK)
    int bits = 8;                       // 1 (gris), 8, 16, 32 (virgule flottante)
    bool demi = false;                  // avec 16 bits : en virgule flottante (demi-précision)
    int alpha = -1;                     // EXTRASAMPLE_* d'un quatrième échantillon ; -1 sans
    int tuile = 0;                      // côté des tuiles (multiple de 16) ; 0 : en bandes
    int lignes_par_bande = 0;           // 0 : toute l'image en une bande
    int orientation = 0;                // étiquette Orientation ; 0 : sans
    bool plans_separes = false;
    QColorSpace espace;  // son profil ICC, s'il en a un (même un profil que Qt ne lit pas)
};

// Les pixels de `image` (lus en ARGB32 non prémultiplié, rangés tels quels quelle que soit
// l'orientation déclarée) écrits comme `p` le dit. Vide si libtiff refuse.
QByteArray tiff_de(const QImage& image, const PhotoTiff& p);

}  // namespace taquin::essai
