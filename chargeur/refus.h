#pragma once
// Les refus du chargeur en phrases françaises, et l'ouverture du fichier du joueur : ce que le jeu
// fait lui-même avant de confier le décodage au décodeur à part (a_part.h), et ce que le
// chargeur en ligne (image.h) fait de même.
#include "chargeur/decodage.h"
#include "chargeur/image.h"

#include <QFile>
#include <QString>

namespace taquin {

class CheminNatif;

// « Impossible d'ouvrir « nom » : raison. »
ImageChargee refus(const QString& nom, const QString& raison);

// La raison d'un décodage refusé, pour un fichier de `taille` octets.
QString raison(const Decodage& d, qint64 taille);

// Ouvre en lecture le fichier d'image `chemin` et vérifie sa taille (ni vide, ni au-delà de
// limites::octets_fichier_max). Rend une chaîne vide si `fichier` est ouvert et acceptable,
// sinon la raison du refus.
QString ouvrir_image(const CheminNatif& chemin, QFile& fichier);

}  // namespace taquin
