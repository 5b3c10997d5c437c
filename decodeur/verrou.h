#pragma once
// Le verrou du décodeur : ce que le processus peut encore faire une fois ses bibliothèques
// chargées, avant qu'il lise un octet du fichier.
#include <QtGlobal>

namespace taquin::verrou {

// L'espace d'adressage laissé au décodeur. La plus gourmande des photos acceptées (un AVIF de
// 100 Mpx : environ 200 Mio résidents au pic ; une image entière de 120 Mpx lue par Qt : 480
// Mo, plus sa conversion) y tient largement, avec ce qui compte aussi : les bibliothèques
// projetées (100 Mio), une pile de 8 Mio par fil de décodage (64 fils : 512 Mio) et les arènes
// de malloc (64 Mio réservées chacune, même sans être touchées ; au plus `arenes`). Sur une
// machine de huit cœurs, un HEIC de 24 Mpx monte à 810 Mio d'espace d'adressage.
inline constexpr quint64 espace_adresses = quint64(4) << 30;

// Construit avec les sanitizers (make asan : AddressSanitizer et UBSan ensemble), le décodeur
// réserve d'emblée des téraoctets d'espace d'adressage pour les ombres de sa mémoire : l'espace
// d'adressage n'y est pas borné. Et le contrôle des types dynamiques d'UBSan sonde la mémoire
// par un tube (pipe2, write sur le tube, close) : le filtre le permet alors.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sous_sanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sous_sanitizers = true;
#else
inline constexpr bool sous_sanitizers = false;
#endif
#else
inline constexpr bool sous_sanitizers = false;
#endif
inline constexpr bool espace_adresses_borne = !sous_sanitizers;

// Les arènes de malloc : une par fil sinon, jusqu'à huit par cœur. Plus d'arènes ne paie pas
// partout : « Changer photo » d'un HEIC de 12 Mpx prend 440 ms sur quatre, 490 à 500 sur huit
// ou seize (médianes) ; libjxl borne ses fils à ce nombre.
inline constexpr int arenes = 4;

// Le temps de calcul laissé au décodeur, tous fils confondus (SIGXCPU au-delà). Le décodage le
// plus long, un HEIC de 100 Mpx, demande environ 40 s de calcul quel que soit le nombre de
// cœurs ; trois minutes laissent au délai du jeu (a_part.h) le soin de parler d'abord sur deux
// cœurs, et arrêtent un décodeur qui tournerait sur tous les cœurs d'une grande machine.
inline constexpr int secondes_de_calcul = 180;

// Les descripteurs que le décodeur peut tenir : les siens (0 à 4) et un eventfd par fil du
// réservoir de Qt.
inline constexpr int descripteurs = 64;

// Verrouille le processus : pas de nouveaux privilèges, pas de vidage mémoire, les limites
// ci-dessus, puis le filtre seccomp qui ne permet que
// ce que le décodage demande (lire le fichier et le canal, la mémoire, les fils, écrire sur le
// canal et la sortie d'erreur, finir) et tue le processus sur tout autre appel (ouvrir un
// fichier, une socket, exécuter, tracer…). Un noyau sans seccomp laisse le processus sous les
// seules limites : le décodeur le dit une fois sur sa sortie d'erreur. Rend false si le
// processus n'a pas pu être limité (il ne doit alors rien décoder).
bool verrouiller();

}  // namespace taquin::verrou
