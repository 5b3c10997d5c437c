#pragma once
// Les images HEIF : HEIC (HEVC) des téléphones par libheif, les grilles de tuiles tuile par tuile
// (grille.h) ; AVIF (AV1) d'un seul élément, ou en grille sans alpha, par dav1d directement, le
// reste par libheif.
//
// Pourquoi dav1d directement : libheif garde sa propre copie de l'image que dav1d a décodée. Ajusté
// à 1150 × 850, un AVIF de 12 Mpx sur 8 bits culmine à 49 Mio au lieu de 102 Mio par libheif.
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/entree.h"
#include "chargeur/source.h"

#include <QByteArray>

namespace taquin {

// Vrai si `debut` (les premiers octets du fichier, au moins 12) est un conteneur HEIF.
bool est_heif(const QByteArray& debut);

// L'image principale de `source`, grilles de tuiles comprises, tournée et retournée comme le
// fichier le dit, avec son espace de couleur (profil ICC ou nclx) et son canal alpha. Les images
// de 10 et 12 bits sont rendues sur 8 bits. La demande est prise à `politique` avant le
// décodage, une fois la taille connue. Une grille HEVC sans alpha est décodée tuile par tuile
// sur tous les cœurs ; une image AV1 d'un seul élément, ou une grille AV1 sans alpha, par dav1d
// lui-même, sur tous les cœurs ; le reste par libheif, dans ses plans YCbCr quand il le peut.
// Toutes sont passées en RGB et réduites à mesure, sans image entière en RGB.
//
// `chemin` : pour les essais, qui comparent dav1d à libheif sur les mêmes fichiers ; `dav1d`
// refuse ce que ce chemin laisserait à libheif, `libheif` laisse tout AVIF à libheif.
enum class CheminAvif { choisi, dav1d, libheif };
Decodage decoder_heif(const SourceOctets& source, const Politique& politique, CheminAvif chemin = CheminAvif::choisi);

// Les deux formats HEIF de la table, distingués par la marque principale du conteneur : AVIF
// (« avif », « avis ») et HEIC (les autres).
bool est_heic(const QByteArray& debut);
bool est_avif(const QByteArray& debut);
Decodage decoder_heif(const Entree& entree);

}  // namespace taquin
