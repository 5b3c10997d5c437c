#pragma once
// Les GIF, par giflib : la première image du fichier, lue ligne par ligne et réduite à mesure,
// posée sur le canevas du fichier comme le lecteur de Qt la montre. giflib refuse les données
// dont le code LZW minimal dépasse 8 bits, que les autres lecteurs (ImageMagick, les
// navigateurs) lisent jusqu'à 12 : celles-là, un décodeur LZW d'ici (une centaine de lignes)
// les lit, le reste du fichier restant à giflib.
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/entree.h"
#include "chargeur/source.h"

#include <QByteArray>

namespace taquin {

// Vrai si `debut` (les premiers octets du fichier) commence par la signature d'un GIF.
bool est_gif(const QByteArray& debut);

// La première image de `source`, sur son canevas (l'écran logique du fichier) : hors de l'image,
// le canevas est transparent si le bloc de contrôle de l'image déclare une couleur transparente,
// sinon de la couleur de fond de la palette globale quand l'image ne le couvre pas entièrement,
// noir à défaut. La mémoire suit la taille demandée à `politique`, pas celle du canevas. Un
// fichier coupé (ou abîmé) après au moins une ligne montre les lignes lues, le reste comme le
// canevas ; avant, il est refusé.
Decodage decoder_gif(const SourceOctets& source, const Politique& politique);

Decodage decoder_gif(const Entree& entree);

}  // namespace taquin
