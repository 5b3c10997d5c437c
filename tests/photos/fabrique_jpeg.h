#pragma once
// Des JPEG écrits et relus par libjpeg elle-même, pour les variantes que Qt n'écrit pas :
// progressifs, gris, sous-échantillonnages quelconques, intervalles de reprise, codage
// arithmétique ; et le décodage de libjpeg à l'échelle 1/s, référence de notre décodeur.
#include <QByteArray>
#include <QImage>

namespace taquin::essai {

struct OptionsJpeg {
    bool progressif = true;
    bool gris = false;
    int h = 2;  // échantillonnage de la luminance (la chrominance est à 1 × 1)
    int v = 2;
    int reprise = 0;  // intervalle de reprise, en MCU (0 : aucun)
    bool arithmetique = false;
    int qualite = 90;
};

// `image` (RGB) compressée par libjpeg ; vide en cas d'échec.
QByteArray jpeg_libjpeg(const QImage& image, const OptionsJpeg& options);

// `jpeg` décodé par libjpeg à l'échelle 1/`s` (s = 1, 2, 4 ou 8), transformée « islow » et
// suréchantillonnage lissé comme le lecteur de Qt ; en RGB32 (gris en Grayscale8). Nulle si
// libjpeg refuse le fichier.
QImage decodage_libjpeg(const QByteArray& jpeg, int s);

}  // namespace taquin::essai
