#pragma once
// Les TIFF, par libtiff, lus par position dans leur source et réduits à mesure : la mémoire suit
// la taille demandée, pas celle du fichier. Les échantillons en virgule flottante que libtiff ne
// convertit pas sont mis sur 8 bits ici ; ce qu'aucun des deux ne lit est refusé (le lecteur de
// Qt décoderait l'image entière, sans nos bornes).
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
// réduction par blocs vers la demande de `politique`, prise dès que la taille est connue. Ce que
// libtiff décode sans le convertir (entiers de 12 ou 32 bits, virgule flottante de 16 à 64 bits en
// bandes ou en tuiles, CMJN de 16 bits, gris avec alpha) est mis sur 8 bits ici, les flottants
// bornés à [0, 1] comme le lecteur de Qt les montre. Le reste (palettes de plus de 8 bits, entiers
// signés, plans séparés de ces sortes…) est refusé comme non_prise_en_charge, avant tout décodage.
Decodage decoder_tiff(const SourceOctets& source, const Politique& politique);

// L'entrée de la table des formats.
Decodage decoder_tiff(const Entree& entree);

}  // namespace taquin
