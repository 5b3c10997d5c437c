#pragma once
// Les JPEG XL, décodés par libjxl sur tous ses fils, le fichier lui étant donné par morceaux. Depuis
// libjxl 0.9, les lignes qu'il rend sont versées à mesure dans la réduction par blocs
// (reducteur.h), et l'image entière n'est jamais gardée quand elle est plus grande que demandée.
// Avant, libjxl ne rend des lignes qu'en gardant lui-même l'image entière en flottants (12 octets
// par pixel) : l'image est alors rendue entière en 8 bits dans un tampon, réduite ensuite par la
// livraison, ce qui coûte deux fois moins de mémoire et de temps.
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/entree.h"
#include "chargeur/source.h"

#include <QByteArray>

namespace taquin {

// Où libjxl rend ses pixels : ligne à ligne, ou dans un tampon de l'image entière ; selon la
// version de libjxl chargée, hors des essais qui comparent les deux.
enum class SortieJxl { selon_la_version, lignes, tampon };

// Vrai si `debut` commence par la signature d'un flux JPEG XL nu ou celle de son conteneur.
bool est_jxl(const QByteArray& debut);

// L'image de `source` (la première image d'une animation, calques fondus), en 8 bits par canal
// quelle que soit sa profondeur (entiers de 1 à 16 bits, virgule flottante), alpha droit ou
// prémultiplié rendu droit ; un JPEG recomprimé sans pertes est décodé en pixels, comme djxl
// le fait. Couleurs : une image en XYB est demandée en sRGB à libjxl ; les autres gardent leur
// espace, posé sur l'image (profil ICC ou espace codé, lu par Qt) pour la livraison, et une image
// en lumière linéaire est ramenée à la courbe sRGB sur 16 bits avant d'être mise en 8. Pas de
// rendu des images HDR (PQ, HLG) ni du noir des images CMJN : leurs pixels sont montrés tels
// que libjxl les rend. L'orientation est appliquée par la cible (preparation.h) après la
// réduction quand l'image est rendue ligne à ligne, par libjxl quand elle l'est dans un tampon.
Decodage decoder_jxl(const SourceOctets& source, const Politique& politique,
                     SortieJxl sortie = SortieJxl::selon_la_version);

Decodage decoder_jxl(const Entree& entree);

}  // namespace taquin
