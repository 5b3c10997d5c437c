#pragma once
// Mise à la taille voulue d'une image décodée, et son format de rendu.
#include <QImage>
#include <QSize>

namespace taquin {

// `image` à `taille` exactement par le lissage de Qt (Qt::SmoothTransformation), au format de
// rendu du jeu : ARGB32 si elle a un canal alpha, RGB32 sinon. Son espace de couleur est gardé.
// L'image reçue est convertie sur place quand Qt le peut, pour qu'il n'y ait jamais qu'une image
// entière à la fois. Renvoie une image nulle si la mémoire manque.
QImage mettre_a_taille(QImage image, QSize taille);

}  // namespace taquin
