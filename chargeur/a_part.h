#pragma once
// Le chargement d'une photo du joueur hors du processus du jeu : le fichier est ouvert ici, puis
// décodé par taquin-decodeur (decodeur/), un processus pour cette photo seule, verrouillé
// avant d'en lire un octet (protocole.h). Quoi que fasse le décodeur (plantage, boucle, mémoire
// sans fin, appel interdit), le jeu n'en reçoit que des pixels vérifiés ou un refus en
// français, et garde la photo qu'il avait.
//
// Un décodeur met autant à démarrer que tout programme Qt (ses bibliothèques, les greffons
// d'images de Qt) : bien plus que le décodage d'une photo d'écran. Le suivant est donc lancé
// d'avance (preparer) et attend, chargé mais sans rien lire, le fichier qu'on lui confiera.
#include "chargeur/demande.h"
#include "chargeur/image.h"

#include <QByteArray>

#include <chrono>
#include <memory>

namespace taquin {

class CheminNatif;

// Le temps laissé au décodeur, du fichier confié à la dernière ligne de pixels. Les photos
// acceptées les plus lentes sont les HEIC : une de 24 Mpx prend 4,6 s sur deux cœurs, une de
// 100 Mpx (la plus grande acceptée) environ quatre fois plus, 20 s ; le triple laisse la place
// à une machine lente et chargée.
inline constexpr std::chrono::milliseconds delai_decodage{60'000};

class ChargeurAPart {
public:
    ChargeurAPart();
    ChargeurAPart(const ChargeurAPart&) = delete;
    ChargeurAPart& operator=(const ChargeurAPart&) = delete;
    ~ChargeurAPart();  // le décodeur en attente est arrêté

    // Lance le décodeur qui prendra la prochaine photo, s'il n'y en a pas déjà un qui attend.
    void preparer();

    // Comme charger_image (image.h), mais décodé par un décodeur à part (celui qui attend, ou
    // un nouveau) : `politique` est appelée ici, dans le jeu, avec la taille entière que le
    // décodeur annonce. Le décodeur ne sert qu'à cette photo.
    ImageChargee charger(const CheminNatif& chemin, const Politique& politique = {},
                         std::chrono::milliseconds delai = delai_decodage);

    class Decodeur;

private:
    std::unique_ptr<Decodeur> en_attente_;
};

// L'exécutable du décodeur : celui que nomme TAQUIN_DECODEUR (les essais et les mesures, dont
// les exécutables ne sont pas à côté du jeu), sinon celui d'à côté du jeu (l'arbre de
// construction), sinon celui de <libexecdir>/taquin (le jeu installé).
QByteArray chemin_du_decodeur();

}  // namespace taquin
