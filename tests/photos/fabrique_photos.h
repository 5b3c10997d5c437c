#pragma once
// Des photos fabriquées pour les essais et les mesures, dans les formats que Qt écrit.
#include <QByteArray>
#include <QColorSpace>
#include <QImage>

namespace taquin::essai {

// Un segment APP1 Exif qui ne dit que l'orientation (6 : tourner d'un quart vers la droite),
// glissé juste après le début d'un JPEG.
QByteArray avec_orientation(QByteArray jpeg, quint16 orientation);

// L'image `montree` rangée telle que, une fois appliquée l'orientation EXIF `orientation`
// (1 telle quelle, 2 miroir, 3 demi-tour, 4 retournée, 5 retournée puis quart de tour horaire,
// 6 quart de tour horaire, 7 miroir puis quart de tour horaire, 8 antihoraire),
// elle se montre comme `montree`.
QImage rangee_pour(const QImage& montree, int orientation);

// `image` écrite par Qt au `format` (« JPEG », « JPEG progressif », « PNG »…), avec le profil ICC de `espace` s'il
// en a un (un profil que Qt ne lit pas, seul son JPEG l'écrit), et, pour un JPEG, l'orientation EXIF (l'image est rangée pour elle).
QByteArray photo_qt(const QImage& image, const char* format, const QColorSpace& espace = {}, int orientation = 1);

}  // namespace taquin::essai
