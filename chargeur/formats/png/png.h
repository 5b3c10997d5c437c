#pragma once
// Les PNG, par libpng, ligne à ligne ; aussi ceux qu'une icône (ico.h) ou un BMP (bmp.h) contient.
// Notre lecteur autour de libpng plutôt que celui de Qt, qui décode l'image entière : ici l'image
// entière n'est jamais gardée, ses lignes sont versées à mesure dans la réduction par blocs
// (reducteur.h).
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/entree.h"
#include "chargeur/source.h"

#include <QByteArray>

namespace taquin {

// Vrai si `debut` (les premiers octets du fichier) commence par la signature d'un PNG.
bool est_png(const QByteArray& debut);

// L'image de `source`, toutes profondeurs et tous types de couleur (palette, gris, alpha, tRNS),
// entrelacée (Adam7) ou non, les 16 bits ramenés à 8 en arrondissant ; avec l'espace de couleur
// que le lecteur PNG de Qt en tire (profil ICC, sRGB, gAMA et cHRM). Les dimensions annoncées
// sont vérifiées et la demande prise à `politique` avant tout décodage ; l'image rendue est
// réduite par blocs jusqu'au-dessus de la taille demandée. Un PNG sans alpha ni tRNS est rendu
// en RGB32. Pas d'orientation : Qt n'en lit pas dans un PNG.
Decodage decoder_png(const SourceOctets& source, const Politique& politique);

Decodage decoder_png(const Entree& entree);

}  // namespace taquin
