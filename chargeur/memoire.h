#pragma once
// Mémoire des grandes images : sur de grandes pages (2 Mio) quand le système le permet.
#include <QImage>

namespace taquin {

// Une image neuve de `largeur` × `hauteur` au `format`, à pixels non initialisés ; nulle si la
// mémoire manque. Au-delà de quelques mégaoctets, ses pixels sont placés sur de grandes pages :
// chaque première écriture dans une page coûte un défaut de page au système, et sur une machine
// virtuelle ce défaut est cher (une photo de 12 Mpx en fait 12 000 de 4 Kio, 24 de 2 Mio).
// Elle sert aux images que remplissent, avant toute mise à la taille, les lecteurs de Qt et
// le décodeur des BMP compressés par plages quand il garde la taille entière. Un BMP plus grand
// que voulu n'en a pas besoin : réduit à mesure, il ne remplit qu'une petite image.
QImage image_neuve(int largeur, int hauteur, QImage::Format format);

}  // namespace taquin
