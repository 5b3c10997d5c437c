#pragma once
// Ce que libheif 1.15 ne dit pas d'une grille de tuiles (l'image principale des photos de
// téléphone) : ses tuiles, leur ordre et leur taille, lus dans la boîte meta du fichier.
#include "chargeur/source.h"

#include <QByteArray>
#include <QSize>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace taquin {

// Une propriété qui transforme l'image, dans l'ordre du fichier.
struct TransformationHeif {
    bool miroir = false;  // imir ; sinon irot
    int valeur = 0;       // irot : quarts de tour antihoraires (0 à 3) ; imir : l'axe (0 ou 1)
};

// Un élément AV1 : où sont ses données dans le fichier, et les OBU de sa configuration (av1C).
struct ElementAv1 {
    std::vector<std::pair<qint64, qint64>> etendues;  // position et longueur, dans l'ordre
    qint64 longueur = 0;                              // la somme des étendues
    QByteArray configuration;                         // les configOBUs de av1C, souvent l'en-tête de séquence
    std::optional<std::array<int, 4>> nclx;           // colr nclx : primaires, courbe, matrice, pleine plage
};

struct GrilleHeif {
    QSize taille;  // l'image de la grille, avant ses transformations
    QSize tuile;   // la taille (ispe) de chaque tuile
    int colonnes = 0;
    std::vector<quint32> tuiles;  // les éléments des tuiles, rangée par rangée
    std::vector<TransformationHeif> transformations;
    // Où est, dans le fichier, l'octet des drapeaux de l'entrée (infe) de chaque tuile, dont le
    // premier bit la dit cachée.
    std::vector<qint64> drapeaux_des_tuiles;
    bool av1 = false;                    // tuiles AV1 (décodées par dav1d) ; sinon HEVC
    std::vector<ElementAv1> tuiles_av1;  // avec av1 : les données de chaque tuile
};

// La grille qui est l'image principale de `source`, si elle est faite comme ce lecteur sait la
// décoder : tuiles HEVC ou AV1 toutes de même taille, sans transformation propre (des tuiles AV1
// peuvent répéter celle de la grille), qui couvrent la grille ; la grille elle-même sans découpe (clap). std::nullopt
// sinon (autre image principale, boîtes incohérentes, lecture impossible) : libheif décode alors l'image entière et dit
// ce qui ne va pas.
std::optional<GrilleHeif> lire_grille(const SourceOctets& source);

// L'image principale AV1 d'un seul élément (pas une grille), telle que ce lecteur la décode avec
// dav1d : sa taille (ispe), ses transformations, ses données et celles de son alpha.
struct ImageAv1 {
    QSize taille;  // ispe, avant les transformations
    std::vector<TransformationHeif> transformations;
    int point_de_fonctionnement = 0;  // a1op
    int couche = -1;                  // lsel : la couche spatiale montrée ; -1 : la plus haute
    ElementAv1 couleurs;
    std::optional<ElementAv1> alpha;  // l'élément auxiliaire alpha (auxl, auxC), AV1 lui aussi
    bool premultiplie = false;        // prem : les couleurs multipliées par l'alpha
};

// L'image AV1 principale de `source`, si elle est faite comme ce lecteur sait la décoder : un
// élément av01 aux données dans le fichier (pas dans idat), sans découpe (clap), avec sa taille,
// sa couche (lsel) et son point de fonctionnement (a1op), un alpha AV1 s'il en a un. std::nullopt
// sinon : libheif la décode.
std::optional<ImageAv1> lire_av1(const SourceOctets& source);

// Une taille que `source` annonce, ailleurs que par ispe, pour ce qu'il faut décoder afin de
// montrer son image principale : la toile d'une grille ou d'une superposition (iovl) telle que leur
// description la dit, ou l'image d'un flux codé telle que le flux la dit (SPS d'un flux HEVC,
// en-tête de séquence AV1, dans la configuration ou au début des données). C'est à ces tailles,
// pas à celle d'ispe, que libheif et ses décodeurs allouent l'image.
struct TailleAnnoncee {
    const char* quoi;   // « grille », « superposition », « flux HEVC », « flux AV1 »
    bool flux = false;  // un flux codé, que ses blocs de codage peuvent faire un peu plus grand qu'ispe
    QSize taille;
    QSize ispe;  // celui de l'élément ; invalide s'il n'en a pas
};
// Celles de l'image principale, de ses tuiles ou de ses images superposées et de son alpha, chaque
// élément une fois ; vide si la boîte meta ne se lit pas (libheif dit alors ce qui ne va pas).
std::vector<TailleAnnoncee> tailles_annoncees(const SourceOctets& source);

// Vrai si une boîte du premier niveau de `source` (ftyp, meta, mdat…) finit au-delà du fichier :
// un fichier coupé.
bool boites_coupees(const SourceOctets& source);

// Le sous-échantillonnage des couleurs de l'image principale, tel que sa configuration (av1C,
// hvcC) le dit : 420, 422, 444, ou 0 pour du gris ; std::nullopt si le fichier ne le dit pas.
std::optional<int> chroma_principale(const SourceOctets& source);

}  // namespace taquin
