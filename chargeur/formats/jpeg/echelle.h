#pragma once
// Les échelles 1/2^k auxquelles libjpeg décode (mise à l'échelle dans le domaine des
// fréquences) : celle que prennent les lecteurs de JPEG : celui de Qt, celui des JPEG CMJN et
// notre décodeur des JPEG progressifs.
#include <QSize>

#include <cmath>

namespace taquin {

// Taille que libjpeg produit à l'échelle 1/2^k : chaque côté arrondi au-dessus.
inline QSize taille_a_l_echelle(QSize entiere, int k) {
    const int d = 1 << k;
    return QSize((entiere.width() + d - 1) / d, (entiere.height() + d - 1) / d);
}

// Le plus grand k (au plus 3, la limite de libjpeg) dont l'échelle 1/2^k donne encore au
// moins `voulue` sur chaque côté.
inline int echelle_jpeg(QSize entiere, QSize voulue) {
    int k = 0;
    while (k < 3) {
        const QSize suivante = taille_a_l_echelle(entiere, k + 1);
        if (suivante.width() < voulue.width() || suivante.height() < voulue.height()) {
            break;
        }
        ++k;
    }
    return k;
}

// L'échelle M/8 que le lecteur JPEG de Qt choisit pour une taille demandée : 8/f arrondi
// au-dessus, f étant le plus petit rapport des côtés.
inline int huitiemes_choisis(QSize entiere, QSize demandee) {
    const double f = qMin(double(entiere.width()) / demandee.width(), double(entiere.height()) / demandee.height());
    return qBound(1, int(std::ceil(8 / f)), 8);
}

// La taille à demander au lecteur JPEG pour qu'il décode à l'échelle 1/2^k (k de 1 à 3),
// sans mise à l'échelle de plus. Quand un côté ne se divise pas par 2^k, la taille arrondie
// au-dessus ferait choisir à Qt l'échelle suivante : on demande alors celle arrondie
// au-dessous, qu'il atteint par un léger lissage de l'image décodée à 1/2^k ; le décodeur des JPEG
// progressifs refait ce lissage, pour montrer les mêmes pixels.
inline QSize taille_dct(QSize entiere, int k) {
    const QSize dessus = taille_a_l_echelle(entiere, k);
    if (huitiemes_choisis(entiere, dessus) == 8 >> k) {
        return dessus;
    }
    return QSize(qMax(1, entiere.width() >> k), qMax(1, entiere.height() >> k));
}

}  // namespace taquin
