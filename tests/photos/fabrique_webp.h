#pragma once
// Des photos WebP fabriquées par libwebp pour les essais et les mesures : avec ou sans pertes,
// alpha, profil ICC, bloc EXIF, animation.
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QRect>

namespace taquin::essai {

struct PhotoWebp {
    bool sans_pertes = false;
    int qualite = 90;
    bool alpha = false;        // garder le canal alpha de l'image
    bool exact = false;        // garder les couleurs sous les pixels transparents (cwebp -exact)
    QColorSpace espace;        // l'espace des pixels donnés ; sans profil ICC : aucun profil écrit
    int orientation_exif = 0;  // > 0 : un bloc EXIF qui dit cette orientation
    bool animation = false;    // deux images : `image`, puis son négatif
    QRect cadre;               // la place de la première image de l'animation ; vide, tout le canevas
    int methode = 4;           // effort de compression, de 0 (rapide) à 6
    int presque = 100;         // sans pertes : de 0 à 100, les pixels retouchés pour mieux compresser (100 : aucun)
    bool alpha_compresse = true;  // avec pertes : le plan alpha compressé sans pertes (sinon brut)
    int filtre_alpha = 1;         // avec pertes : 0, aucun filtre du plan alpha ; 1, le plus rapide ; 2, le meilleur
};

// L'image `image` en WebP ; vide si libwebp refuse.
QByteArray webp_de(const QImage& image, const PhotoWebp& p);

}  // namespace taquin::essai
