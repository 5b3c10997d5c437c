#pragma once
// Les images portables (PBM, PGM, PPM : P1 à P6), par notre lecteur, ligne par ligne et réduites à
// mesure, avec les valeurs que le lecteur de Qt leur donne.
//
// Pourquoi un lecteur à nous : les PNM n'ont ni compression ni profil, et le lecteur de Qt les
// décode entières ; une grande image ne tient en mémoire que réduite. Ajustée à 1150 × 850, une PPM
// de 100 Mpx culmine à 27 Mio au lieu de 407 Mio par Qt.
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/entree.h"
#include "chargeur/source.h"

#include <QByteArray>

namespace taquin {

Decodage decoder_pnm(const SourceOctets& source, const Politique& politique);

// Les trois formats de la table : PBM (P1, P4), PGM (P2, P5), PPM (P3, P6), lus de même.
bool est_pbm(const QByteArray& debut);
bool est_pgm(const QByteArray& debut);
bool est_ppm(const QByteArray& debut);
Decodage decoder_pnm(const Entree& entree);

}  // namespace taquin
