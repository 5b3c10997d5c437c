#pragma once
// Lecture et vérification des en-têtes d'un BMP : en-tête de fichier, en-tête d'image
// (OS/2 1.x, OS/2 2.x, Windows 3 à V5), masques de couleur et palette.
#include "chargeur/decodage.h"
#include "chargeur/source.h"

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <array>

namespace taquin {

enum class CodageBmp { rgb, bitfields, rle8, rle4, rle24, jpeg, png };

// Un masque de canal (rouge, vert, bleu ou alpha) : bits contigus, éventuellement aucun.
struct MasqueCanal {
    quint32 bits = 0;
    int decalage = 0;  // position du bit de poids faible
    int largeur = 0;   // nombre de bits (0 : canal absent)
};

struct EnteteBmp {
    int taille_entete = 0;  // 12 (OS/2 1.x), 16 à 64 (OS/2 2.x), 40, 52, 56, 108 ou 124 (Windows)
    qint64 largeur = 0;
    qint64 hauteur = 0;  // toujours positive ; voir de_haut_en_bas
    bool de_haut_en_bas = false;
    int bits_par_pixel = 0;
    CodageBmp codage = CodageBmp::rgb;
    std::array<MasqueCanal, 4> masques{};  // rouge, vert, bleu, alpha (16 et 32 bits)
    QList<QRgb> palette;                   // 1 à 256 couleurs (8 bits par pixel au plus)
    qint64 debut_pixels = 0;               // position des données d'image dans le fichier
    qint64 octets_pixels = 0;              // octets disponibles à partir de debut_pixels
    qint64 taille_annoncee = 0;            // taille du fichier selon son propre en-tête
    QByteArray profil_icc;                 // profil de couleur incorporé (en-tête V5), ou vide
};

// Tous les en-têtes, masques et palette compris, tiennent dans les premiers octets du fichier.
inline constexpr qint64 octets_entetes_max = 4096;

// Lit les en-têtes de `source` (qui commence par « BM », ou « BA » pour un tableau OS/2) : ses
// premiers octets, et ailleurs les seuls octets qui comptent (signature d'un flux JPEG, profil
// de couleur). Renvoie Echec::aucun et remplit `entete`, ou le refus. Ne regarde pas encore si
// les dimensions tiennent dans les données : voir verifier_place_bmp.
Decodage lire_entete_bmp(const SourceOctets& source, EnteteBmp& entete);

// Refuse, sans rien allouer, des dimensions que les données ne peuvent pas contenir,
// puis des dimensions au-delà des limites du chargeur.
Decodage verifier_place_bmp(const EnteteBmp& entete);

}  // namespace taquin
