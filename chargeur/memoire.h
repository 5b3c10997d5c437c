#pragma once
// Mémoire des grandes images : sur de grandes pages (2 Mio) quand le système le permet.
#include <QImage>

namespace taquin {

// Une image neuve de `largeur` × `hauteur` au `format`, à pixels non initialisés ; nulle si la
// mémoire manque. Au-delà de quelques mégaoctets, ses pixels sont placés sur de grandes pages :
// chaque première écriture dans une page coûte un défaut de page au système, et sur une machine
// virtuelle ce défaut est cher (une photo de 12 Mpx en fait 12 000 de 4 Kio, 24 de 2 Mio).
// Elle sert aux images que remplissent, avant toute mise à la taille, les lecteurs de Qt et
// le décodeur des BMP compressés par plages quand il garde la taille entière. Mesuré sur
// « Changer photo » (écran de 1280 × 1024, médianes, en alternance avec l'allocateur
// ordinaire), elle fait passer un JPEG de 12 Mpx de 153 à 98 ms, un de 48 Mpx de 268 à
// 219 ms, un PNG de 12 Mpx de 483 à 298 ms et un BMP RLE 8 bits de 12 Mpx (alors décodé
// entier) de 465 à 177 ms, pour un pic de mémoire plus haut d'un demi-Mio.
// Un BMP, non compressé ou RLE, plus grand que voulu n'y gagne rien : réduit à mesure, il ne
// remplit qu'une petite image.
QImage image_neuve(int largeur, int hauteur, QImage::Format format);

}  // namespace taquin
