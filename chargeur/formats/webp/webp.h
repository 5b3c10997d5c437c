#pragma once
// Les WebP : avec pertes (VP8) par libwebp, qui réduit en décodant ; sans pertes (VP8L), et le plan
// alpha compressé d'une image avec pertes, par notre décodeur (vp8l.h), au fil des lignes ; la
// première image d'une animation.
//
// Pourquoi un décodeur à nous : la mémoire. libwebp décode un flux VP8L entier avant de le réduire,
// et garde entier (un octet par pixel) le plan alpha d'une image avec pertes ; le nôtre rend ses
// lignes à mesure au réducteur. Ajusté à 1150 × 850, un WebP de 24 Mpx sans pertes culmine à
// 27,3 Mio au lieu de 131,6 Mio par libwebp ; avec pertes et alpha, à 26,6 Mio au lieu de 50,2 Mio.
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/entree.h"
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
