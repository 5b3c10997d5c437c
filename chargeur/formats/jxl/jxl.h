#pragma once
// Les JPEG XL, décodés par libjxl sur tous ses fils : le fichier lui est donné par morceaux, et
// les lignes qu'il rend sont versées à mesure dans la réduction par blocs (reducteur.h) ; l'image
// entière n'est jamais gardée quand elle est plus grande que demandée.
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/entree.h"
#include "chargeur/source.h"

#include <QByteArray>

namespace taquin {

// Vrai si `debut` commence par la signature d'un flux JPEG XL nu ou celle de son conteneur.
bool est_jxl(const QByteArray& debut);

// L'image de `source` (la première image d'une animation, calques fondus), en 8 bits par canal
// quelle que soit sa profondeur (entiers de 1 à 16 bits, virgule flottante), alpha droit ou
// prémultiplié rendu droit ; un JPEG recomprimé sans pertes est décodé en pixels, comme djxl
// le fait. Couleurs : une image en XYB est demandée en sRGB à libjxl ; les autres gardent leur
// espace, posé sur l'image (profil ICC ou espace codé, lu par Qt) pour la livraison, et une image
// en lumière linéaire est ramenée à la courbe sRGB sur 16 bits avant d'être mise en 8. Pas de
// rendu des images HDR (PQ, HLG) ni du noir des images CMJN : leurs pixels sont montrés tels
// que libjxl les rend. L'orientation est appliquée par la cible (preparation.h), après la
// réduction.
Decodage decoder_jxl(const SourceOctets& source, const Politique& politique);

Decodage decoder_jxl(const Entree& entree);

}  // namespace taquin
