#pragma once
// L'orientation qu'un fichier déclare (EXIF, irot/imir du HEIF), appliquée aux pixels décodés.
#include <QImage>
#include <QImageIOHandler>

namespace taquin {

inline bool tourne_d_un_quart(QImageIOHandler::Transformations t) {
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

// La valeur 1 à 8 de l'étiquette EXIF « Orientation » en transformations de Qt ; toute autre
// valeur ne transforme rien.
QImageIOHandler::Transformations transformations_exif(int orientation);

// Applique `t` comme Qt l'applique : miroirs, puis quart de tour horaire. Qt 6.4 perd l'espace de
// couleur d'une image qu'il tourne d'un quart de tour, et une photo en Display P3 se montrerait
// alors comme si elle était en sRGB : les lecteurs rendent donc l'image telle que rangée, et on
// la tourne ici en gardant son espace. Nulle si la mémoire manque.
QImage orienter(QImage image, QImageIOHandler::Transformations t);

}  // namespace taquin
