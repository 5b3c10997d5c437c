#pragma once
// Notre décodeur des WebP sans pertes (flux VP8L), au fil des lignes : l'image principale est
// décodée dans l'ordre des lignes dans un anneau qui ne garde que ce qu'une référence arrière peut
// encore atteindre, les transformations inverses sont appliquées ligne par ligne, et chaque ligne
// finie est rendue en ARGB. Les octets compressés sont lus par morceaux depuis la source.
#include "chargeur/source.h"

#include <QSize>

#include <cstdint>

namespace taquin::vp8l {

// Ce que disent les cinq premiers octets d'un flux VP8L.
struct Entete {
    QSize taille;
    bool alpha = false;  // l'encodeur dit que l'alpha sert
};

// L'en-tête de `octets` (au moins 5 octets) ; faux si ce n'est pas un flux VP8L.
bool lire_entete(const unsigned char* octets, qint64 n, Entete& e);

// Reçoit les lignes finies, dans l'ordre : `argb` (0xAARRGGBB), `largeur` pixels de la ligne `y`.
class Lignes {
public:
    virtual ~Lignes() = default;
    virtual void ligne(int y, const uint32_t* argb, int largeur) = 0;
};

enum class Issue {
    ok,
    invalide,  // flux incohérent ou tronqué
    lecture,   // le système n'a pas pu lire la source
    memoire,   // une allocation a échoué
};

// Décode le flux VP8L des octets [debut, debut + longueur) de `source`, en-tête compris, et en
// rend les lignes à `lignes`. `attendue` : la taille que le conteneur annonce ; un en-tête qui en
// dit une autre est un flux invalide.
Issue decoder(const SourceOctets& source, qint64 debut, qint64 longueur, QSize attendue, Lignes& lignes);

// Pareil pour un flux sans en-tête de `taille` pixels : le plan alpha compressé d'un WebP avec
// pertes, dans le vert de ses pixels.
Issue decoder_sans_entete(const SourceOctets& source, qint64 debut, qint64 longueur, QSize taille, Lignes& lignes);

}  // namespace taquin::vp8l
