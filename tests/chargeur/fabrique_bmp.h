#pragma once
// Fabrication de petits BMP en mémoire pour les essais.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

#include "chargeur/octets.h"  // ecrire_u32, ajouter_u16, ajouter_u32

namespace taquin::essai {

// Positions des champs dans un fichier à en-tête Windows.
inline constexpr qsizetype champ_taille_fichier = 2;
inline constexpr qsizetype champ_position_pixels = 10;
inline constexpr qsizetype champ_largeur = 18;
inline constexpr qsizetype champ_hauteur = 22;

struct Bmp {
    qint32 largeur = 1;
    qint32 hauteur = 1;  // négative : lignes rangées de haut en bas
    quint16 bits_par_pixel = 24;
    quint32 compression = 0;
    quint32 taille_entete = 40;  // 40, 108 ou 124 ; les masques vont dans l'en-tête au-delà de 40
    QList<quint32> masques;      // rouge, vert, bleu[, alpha]
    QList<QRgb> palette;
    QByteArray pixels;  // données telles qu'elles figurent dans le fichier

    // Le fichier complet : taille annoncée exacte, pixels juste après la palette.
    QByteArray octets() const;
};

// Lignes d'une image en 24 bits, de bas en haut, complétées à 4 octets.
QByteArray lignes_24_bits(const QImage& image);

// Lignes d'une image en 24 ou 32 bits (bleu, vert, rouge[, alpha]), complétées à 4 octets, de
// bas en haut ou de haut en bas.
QByteArray lignes_rgb(const QImage& image, int bits_par_pixel, bool de_haut_en_bas);

// Lignes d'une image en 16 bits, rouge 5, vert 6, bleu 5, de bas en haut.
QByteArray lignes_565(const QImage& image);

// Flux RLE 8 bits de lignes d'indices (de haut en bas, comme lignes_indexees) : des plages de
// 255 pixels au plus, une fin de ligne par ligne, la fin d'image.
QByteArray flux_rle8(const QList<QList<int>>& indices);

// Flux RLE 4 ou 8 bits de lignes d'indices (de haut en bas) : plages codées pour trois pixels
// égaux ou plus, plages absolues sinon. Un indice négatif est un pixel sauté : déplacement dans
// la ligne ou vers une autre, fin de ligne anticipée, fin d'image quand il ne reste plus rien.
QByteArray flux_rle(const QList<QList<int>>& indices, int bits_par_pixel);

// Lignes d'indices de palette (1, 2, 4 ou 8 bits), de bas en haut ; `indices` ligne par
// ligne, de haut en bas.
QByteArray lignes_indexees(const QList<QList<int>>& indices, int bits_par_pixel);

// L'image qu'un lecteur qui réduit à mesure rend pour `voulue` (ReducteurBlocs::vers) quand
// son image entière est `entiere`.
QImage reduite_par_blocs(const QImage& entiere, QSize voulue);

// Image opaque dont les pixels voisins diffèrent tous.
QImage image_degradee(int largeur, int hauteur);

}  // namespace taquin::essai
