#pragma once
// Des coefficients d'un JPEG aux pixels, aux mêmes calculs que libjpeg (jidctint, jidctred,
// jdsample, jdcolor) : transformée inverse réduite, suréchantillonnage de la chrominance,
// YCbCr vers RGB.
#include <cstdint>

namespace taquin::jpeg {

// Transformée inverse d'un bloc de 64 coefficients (ordre naturel, non déquantifiés) en
// `n` × `n` échantillons (n = 8, 4, 2 ou 1), rangés à `sortie` de `pas` en `pas` octets.
void idct(int n, const int16_t* coefs, const uint16_t* quant, uint8_t* sortie, int pas);

// Une ligne de chrominance doublée en largeur (h2v1 « fancy » de libjpeg) : `n` échantillons
// d'entrée, 2n de sortie.
void doubler_ligne(const uint8_t* entree, int n, uint8_t* sortie);

// Une ligne doublée en largeur et en hauteur (h2v2 « fancy ») : `proche` la ligne d'entrée,
// `voisine` celle d'au-dessus (pour la première ligne de sortie de la paire) ou d'en dessous.
void doubler_ligne_2d(const uint8_t* proche, const uint8_t* voisine, int n, bool dessous, uint8_t* sortie);

// Une ligne doublée en hauteur seulement (h1v2 « fancy »).
void doubler_ligne_verticale(const uint8_t* proche, const uint8_t* voisine, int n, bool dessous, uint8_t* sortie);

// YCbCr (JFIF) vers RGB, `n` pixels, sortie en 3 octets R, G, B par pixel.
void ycc_vers_rgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n, uint8_t* rgb);

}  // namespace taquin::jpeg
