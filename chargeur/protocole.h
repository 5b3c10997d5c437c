#pragma once
// Ce que le jeu et son décodeur à part (decodeur/, l'exécutable taquin-decodeur) se disent.
//
// Le jeu lance le décodeur d'avance, avec pour seuls descripteurs l'entrée et la sortie
// standard sur /dev/null, sa sortie d'erreur et une paire de sockets Unix (canal). Le décodeur
// charge ses bibliothèques et attend. Pour une photo, le jeu ouvre lui-même le fichier et le
// lui confie sur le canal (Commande, le descripteur passé par SCM_RIGHTS, en lecture seule) :
// le décodeur n'ouvre rien par son nom. Il met le fichier à la place `fd_fichier`, se
// verrouille, puis seulement le lit.
//
// Sur le canal, dans l'ordre des octets de la machine (les deux bouts sont sur la même) :
//   jeu → décodeur : Commande et le descripteur du fichier ;
//   décodeur → jeu : Rapport{taille}, la taille entière, dès que le lecteur la connaît ;
//   jeu → décodeur : Reponse, la demande que la politique du jeu fait pour cette taille ;
//   …              (un lecteur peut redemander ; la dernière demande compte) ;
//   décodeur → jeu : Rapport{image} suivi de ses pixels, ligne après ligne, sans bourrage ;
//                 ou Rapport{refus} suivi de `octets_detail` octets d'UTF-8 (le détail du refus).
// La politique reste ainsi dans le jeu, telle quelle : c'est une fonction quelconque du client
// (la fenêtre, les essais, les mesures), qu'on ne saurait pas envoyer ; un aller-retour sur le
// canal ne coûte que quelques microsecondes.
#include <QtGlobal>

namespace taquin::protocole {

inline constexpr int fd_fichier = 3;
inline constexpr int fd_canal = 4;

// Le nom de l'exécutable, à côté du jeu dans l'arbre de construction, sous
// <libexecdir>/taquin une fois installé.
inline constexpr char nom_decodeur[] = "taquin-decodeur";

// Variable d'environnement que seuls les essais posent : le décodeur se conduit mal exprès
// (« plantage », « boucle », « memoire », « ouvrir », « socket », « executer »), pour vérifier
// que le jeu y survit et que le verrou refuse ce qu'il doit. Lue avant le verrou, jamais des
// octets d'une image.
inline constexpr char variable_essai[] = "TAQUIN_DECODEUR_ESSAI";

struct Commande {
    // L'extension du nom, en minuscules, terminée par un zéro : les lecteurs de Qt s'en servent
    // pour les formats qu'ils ne reconnaissent pas à leur contenu.
    char suffixe[16];
};

enum class Type : quint32 { taille = 1, image = 2, refus = 3 };

struct Rapport {
    Type type;
    qint32 echec = 0;    // refus : l'Echec du chargeur (decodage.h)
    qint64 largeur = 0;  // taille : l'image entière ; image : l'image livrée ; refus : dimensions annoncées
    qint64 hauteur = 0;
    qint32 entiere_largeur = 0;  // image : la taille entière du fichier
    qint32 entiere_hauteur = 0;
    qint32 format = 0;  // image : le QImage::Format (RGB32 ou ARGB32)
    qint32 srgb = 0;    // image : 1 si son espace de couleur est posé (sRGB), 0 s'il n'en a pas
    quint32 octets_detail = 0;
    double densite = 1;  // image : son devicePixelRatio
};

struct Reponse {
    qint32 largeur;
    qint32 hauteur;
    qint32 filtre;  // Filtre (demande.h)
    double densite;
};

// Le détail d'un refus est une courte phrase : au-delà, le jeu n'en veut pas.
inline constexpr quint32 octets_detail_max = 4096;

}  // namespace taquin::protocole
