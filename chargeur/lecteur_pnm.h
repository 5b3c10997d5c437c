#pragma once
// Les images portables (PBM, PGM, PPM : P1 à P6), lues ligne par ligne et réduites à mesure, avec
// les valeurs que le lecteur de Qt leur donnait. Elles n'ont ni compression ni profil : une grande
// image ne tient en mémoire que réduite.
#include "decodage.h"
#include "demande.h"
#include "source.h"

#include <QByteArray>

namespace taquin {

// Vrai si `debut` (les premiers octets du fichier) commence comme une image portable, P1 à P6.
bool est_pnm(const QByteArray& debut);

Decodage decoder_pnm(const SourceOctets& source, const Politique& politique);

}  // namespace taquin
