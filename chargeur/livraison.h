#pragma once
// La dernière étape de tout chargement : des pixels décodés à l'image exacte que le client a
// demandée. C'est le seul endroit où une image change de taille après son décodage et le seul
// où ses couleurs sont ramenées en sRGB, par lcms2 (couleur.h).
#include "chargeur/demande.h"

#include <QImage>

namespace taquin {

// `decodee` (déjà réduite, s'il y a lieu, par le décodeur : échelle du JPEG, blocs du BMP), son
// espace de couleur posé par le décodeur, devient une image de `demande.taille` exactement, par
// le filtre demandé, au format de rendu du jeu (ARGB32 si elle a un canal alpha, RGB32 sinon), en
// sRGB, à la densité demandée. L'image reçue est convertie sur place quand Qt le peut, pour qu'il
// n'y ait jamais qu'une image entière à la fois. Renvoie une image nulle si la mémoire manque.
QImage livrer(QImage decodee, const Demande& demande);

}  // namespace taquin
