// Chemins des ressources intégrées au programme (bibliothèque taquin_ressources).
#pragma once

namespace taquin::ressources {

// La photographie telle quelle : la copie « modèle ».
inline constexpr char photographie_modele[] = ":/taquin/photographie.bmp";
// La copie « tuiles », dérivée du modèle à la construction par copie_tuiles.
inline constexpr char photographie_tuiles[] = ":/taquin/photographie_tuiles.bmp";
// L'icône du programme, 32 × 32 à 16 couleurs.
inline constexpr char icone[] = ":/taquin/taquin.ico";

}  // namespace taquin::ressources
