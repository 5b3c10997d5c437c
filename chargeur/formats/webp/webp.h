#pragma once
// Décodage des images WebP : avec pertes (VP8) par libwebp, sans pertes (VP8L) et le plan alpha
// compressé d'une image avec pertes par notre décodeur (vp8l.h), au fil des lignes ; la première
// image d'une animation.
#include "chargeur/entree.h"
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/source.h"

#include <QByteArray>

namespace taquin {

// Vrai si `debut` (les premiers octets du fichier, au moins 12) est un conteneur WebP.
bool est_webp(const QByteArray& debut);

// L'image de `source`, avec l'espace de couleur de son profil ICC. La demande est prise à
// `politique` dès la taille connue, avant le décodage ; libwebp réduit alors en décodant, jusqu'à
// la taille demandée si elle est plus petite, et une image sans pertes est réduite par blocs au fil
// des lignes. L'orientation EXIF n'est pas appliquée, comme le
// lecteur de Qt ne l'applique pas aux WebP. Une animation montre sa première image, posée sur un
// fond transparent de la taille du canevas.
Decodage decoder_webp(const SourceOctets& source, const Politique& politique);

Decodage decoder_webp(const Entree& entree);

}  // namespace taquin
