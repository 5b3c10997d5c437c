// La place fixe de la fenêtre sur l'écran et celle de ses cadres, en twips. Le jeu
// y pose ses contrôles ; les outils qui le regardent de l'extérieur (vérification
// des captures d'écran, fenêtre nue des mesures) la lisent ici. C++ seul, sans Qt.
#pragma once

namespace taquin::place_fixe {

// Le coin haut gauche de la zone cliente, sous la barre de menus, sur l'écran.
inline constexpr int client_gauche = 1605;
inline constexpr int client_haut = 1770;

// Les deux cadres (le plateau et le modèle), dans la zone cliente.
inline constexpr int cadre_gauche = 400;
inline constexpr int cadre_haut = 100;

// La barre de progression du mélange, dans la zone cliente ; le moteur lui donne la
// largeur des cadres.
inline constexpr int barre_gauche = 400;
inline constexpr int barre_haut = 0;
inline constexpr int barre_hauteur = 135;

// Ces places en pixels, arrondies comme en_pixels (twips.h) arrondit des twips positifs.
constexpr int pixels(int twips) { return (twips * 2 + 15) / 30; }

}  // namespace taquin::place_fixe
