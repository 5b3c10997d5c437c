#pragma once
// Les BMP, par notre décodeur : toutes les variantes de Windows et d'OS/2 qu'un joueur peut
// rencontrer (entete.h, pixels.h, rle.h), avec refus explicite de ce qui est ambigu ou incohérent ;
// un flux PNG intégré passe par notre lecteur PNG, un flux JPEG par le lecteur de Qt.
//
// Pourquoi un décodeur à nous : la justesse, sur la suite BMP. Le lecteur de Qt 6.4 lit les 27
// fichiers « good », mais montre de travers 15 des 43 « questionable » et en refuse 12 ; le nôtre
// en lit 42 justement et refuse l'autre proprement.
#include "chargeur/decodage.h"
#include "chargeur/entree.h"
#include "chargeur/source.h"

namespace taquin {

// `source` commence par « BM » (ou « BA », tableau de bitmaps OS/2). La demande est prise à
// `politique` dès l'en-tête lu ; les BMP non compressés sont alors lus par bandes et réduits par
// blocs à mesure, jusqu'à la plus petite taille qui reste au-dessus de la taille demandée, sans
// jamais tenir tout le fichier ni l'image entière en mémoire. L'espace de couleur de son profil
// est posé sur l'image rendue.
Decodage decoder_bmp(const SourceOctets& source, const Politique& politique = {});

// L'entrée de la table des formats : « BM » ou « BA » au début.
bool est_bmp(const QByteArray& debut);
Decodage decoder_bmp(const Entree& entree);

}  // namespace taquin
