#pragma once
// Des photos HEIC et AVIF fabriquées par libheif pour les essais et les mesures : orientation,
// espace de couleur (profil ICC ou nclx), alpha, 8 ou 10 bits, grille de tuiles.
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSize>
#include <QStringList>

namespace taquin::essai {

struct PhotoHeif {
    bool avif = false;    // AV1 ; sinon HEVC
    int orientation = 1;  // comme l'EXIF : 1 telle quelle, 6 quart de tour horaire, 8 antihoraire…
    QColorSpace espace;   // l'espace des pixels donnés ; sans profil ICC : aucun profil écrit
    bool nclx = false;    // l'espace écrit en nclx (primaires Display P3 seulement) ; sinon en ICC
    bool alpha = false;   // garder le canal alpha de l'image
    int bits = 8;         // 8 ou 10
    int qualite = 92;
    bool rapide = false;  // codage le plus rapide (grandes photos des mesures)
    int tuile = 0;        // > 0 : une grille de tuiles de ce côté (64 au moins), comme l'écrivent les téléphones ;
                          // < 0 : une tuile seule, sans l'enveloppe que libheif ajoute d'ordinaire
    int tuile_haute = 0;  // avec tuile > 0 : des tuiles de tuile × tuile_haute pixels (0 : carrées)
};

// L'image `image`, rangée dans le fichier telle que, une fois l'orientation appliquée, elle se
// montre comme `image`. Vide si libheif refuse. Une grille porte l'orientation (irot, imir) et
// l'espace de couleur (colr) que libheif écrit pour une image seule, sur la grille et ses tuiles.
QByteArray heif_de(const QImage& image, const PhotoHeif& p);

// L'image `image` en AVIF écrit par avifenc (libavif, codeur aom), qui sait les 10 et 12 bits
// que libheif ne code pas : l'image passe par un PNG de 16 bits dans un dossier temporaire,
// `arguments` sont ceux d'avifenc (profondeur, sous-échantillonnage, plage, irot, imir…). Vide
// si avifenc manque ou refuse. `icc` : un profil écrit à la place du nclx (le fichier n'a alors
// que l'en-tête de séquence AV1 pour dire sa matrice et sa plage).
QByteArray avif_par_avifenc(const QImage& image, const QStringList& arguments, const QByteArray& icc = {});

// Une grille de `lignes` × `colonnes` cases (256 au plus chacune) qui désignent toutes la même
// tuile : l'élément de `seule`, une image HEIC ou AVIF d'un seul élément (libheif, avifenc), repris
// avec sa configuration (hvcC, av1C) et sa taille (ispe). Vide si `seule` ne se découpe pas.
// `superposition` : une superposition (iovl) des mêmes cases à la place de la grille ; `annoncee` :
// la taille écrite dans la description de la grille ou de la superposition, si elle n'est pas vide,
// à la place de la vraie (l'ispe reste le vrai).
QByteArray grille_repetee(const QByteArray& seule, int lignes, int colonnes, bool superposition = false,
                          QSize annoncee = {});

// `fichier` (un HEIF écrit par libheif ou avifenc, ipma de version 0 sans drapeaux, iloc sans
// décalage de base) dont l'élément 1 reçoit en plus les propriétés `boites`, mises au bout de
// ipco ; les positions des données (iloc) suivent. Vide si le fichier n'est pas de cette forme.
QByteArray avec_proprietes(const QByteArray& fichier, const QList<QByteArray>& boites);

}  // namespace taquin::essai
