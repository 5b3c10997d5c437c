#pragma once
// Les échelles 1/2^k auxquelles libjpeg décode (mise à l'échelle dans le domaine des
// fréquences) : celle que prennent les lecteurs de JPEG, celui de Qt et celui des JPEG CMJN.
#include <QSize>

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

}  // namespace taquin
