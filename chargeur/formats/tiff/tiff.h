#pragma once
// Les TIFF, par libtiff, lus par position dans leur source et réduits à mesure : la mémoire suit
// la taille demandée, pas celle du fichier. Les échantillons en virgule flottante que libtiff ne
// convertit pas sont mis sur 8 bits ici ; ce qu'aucun des deux ne lit reste au lecteur de Qt.
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/entree.h"
#include "chargeur/source.h"

#include <QByteArray>

namespace taquin {

// Vrai si `debut` (les premiers octets du fichier, au moins 4) commence comme un TIFF, classique
// ou BigTIFF, dans l'un ou l'autre ordre des octets.
bool est_tiff(const QByteArray& debut);

// La première image de `source` (celle que montrent les visionneuses), telle que libtiff la
// convertit en RGBA, retournée et tournée comme son étiquette Orientation le dit, avec son profil
// ICC et, pour quatre échantillons par pixel ou plus, son canal alpha. Elle est lue ligne par
// ligne, bande par bande ou tuile par tuile selon sa disposition, et versée à mesure dans une
// réduction par blocs vers la demande de `politique`, prise dès que la taille est connue. Les
// échantillons en virgule flottante, que libtiff ne convertit pas, sont bornés à [0, 1] et mis sur
// 8 bits ici pour une image RGB(A) en bandes, comme le lecteur de Qt les montre. Les autres
// variantes qu'il ne sait pas convertir (virgule flottante en tuiles ou en gris, entiers de
// 32 bits…) sont refusées comme non_prise_en_charge, avant tout décodage.
Decodage decoder_tiff(const SourceOctets& source, const Politique& politique);

// L'entrée de la table des formats : ce que ni libtiff ni notre lecteur ne convertissent
// (virgule flottante en tuiles…) reste au lecteur de Qt, s'il est installé.
Decodage decoder_tiff(const Entree& entree);

}  // namespace taquin
