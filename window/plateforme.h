// Le choix de l'écran où s'ouvre le jeu, fait avant que Qt l'ouvre, et le refus
// en une phrase française quand aucun n'est utilisable.
//
// Sur une session Wayland qui a XWayland, le jeu passe par XWayland (greffon xcb
// de Qt), même si Qt choisirait Wayland de lui-même :
// - la fenêtre y est une fenêtre X comme sur un bureau X11 : le gestionnaire de
//   fenêtres du compositeur (mutter, KWin, celui de weston) dessine son cadre et
//   lit ses bornes de taille égales, si bien qu'il n'offre ni agrandissement ni
//   réduction ; mutter la met aussi à sa place fixe (weston choisit la sienne) ;
// - en Wayland natif, le compositeur choisit seul la place des fenêtres, et sans
//   décorations du serveur (mutter, weston) Qt 6.4 dessine une barre de titre à
//   lui, avec réduction et agrandissement quoi que dise la fenêtre ; sur weston,
//   un clic sur l'agrandissement fait finir le jeu sur une erreur de protocole.
// Le joueur qui choisit lui-même sa plateforme (QT_QPA_PLATFORM) est suivi. En
// Wayland natif (choisi, ou faute de XWayland), la barre de titre de Qt est
// écartée : un compositeur qui décore lui-même ses fenêtres garde sa barre ;
// ailleurs la fenêtre n'en a pas, et se ferme par « Fichier » → « Quitter ».
#pragma once

#include <functional>
#include <string>

namespace taquin {

// Ce que le choix a besoin de savoir de la session, séparé du système pour les essais.
struct Session {
    std::function<std::string(const char*)> variable;            // "" si non définie
    std::function<bool(const std::string&)> serveur_x_repond;    // la valeur de DISPLAY
    std::function<bool(const std::string&)> compositeur_repond;  // la valeur de WAYLAND_DISPLAY
    std::function<bool()> greffon_wayland;                       // le greffon Wayland de Qt est installé
};

// La session de ce processus : son environnement, de vraies connexions d'essai,
// les dossiers de greffons de Qt. La connexion d'essai au serveur X qui a réussi
// reste ouverte jusqu'à la fin de GardeOuverture, quand Qt tient la sienne.
Session session_du_systeme();

struct ChoixPlateforme {
    std::string plateforme;            // à mettre dans QT_QPA_PLATFORM ; vide : rien à changer
    bool sans_decorations_qt = false;  // Wayland natif : la barre de titre de Qt écartée
    std::string erreur;                // non vide : aucun écran utilisable, et pourquoi (une phrase)
};

ChoixPlateforme choisir_plateforme(const Session& s);

// Applique le choix à l'environnement du processus (avant QApplication).
void appliquer(const ChoixPlateforme& choix);

// Pendant sa durée de vie (la construction de QApplication), un abandon de Qt
// faute de pouvoir ouvrir l'écran devient une ligne française, suivie de la raison
// que Qt en donne, et le statut 1 ; les messages de Qt retenus sont rendus s'il
// n'abandonne pas, et la connexion d'essai au serveur X est alors fermée.
class GardeOuverture {
public:
    GardeOuverture();
    ~GardeOuverture();
    GardeOuverture(const GardeOuverture&) = delete;
    GardeOuverture& operator=(const GardeOuverture&) = delete;
};

}  // namespace taquin
