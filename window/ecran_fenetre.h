// Ce que Form1 sait de l'écran où elle s'ouvre, lu sur ses widgets, pour la
// taille de jeu des photos (taille_de_jeu.h).
#pragma once

#include <QPoint>

#include "taille_de_jeu.h"

class QMenuBar;
class QWidget;

namespace taquin {

// L'écran de la fenêtre (celui de sa place fixe), sa zone disponible et sa
// densité ; la barre de menus ; le cadre du gestionnaire de fenêtres, mesuré
// (frameGeometry contre geometry) si la fenêtre est montrée, sinon
// cadre_par_defaut. `client` : la place fixe de la zone cliente.
Ecran ecran_de(const QWidget& fenetre, const QMenuBar& barre, QPoint client);

}  // namespace taquin
