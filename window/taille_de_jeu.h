// La taille à laquelle une photo chargée se joue, décidée une fois, avant
// qu'aucun contrôle change, pour que les sept grilles la jouent telle quelle :
// - ses pièces se disposent dans les largeurs sur 16 bits et peuvent être
//   déplacées dans les bords hauts sur 16 bits ;
// - la fenêtre, cadre du gestionnaire de fenêtres et barre de menus compris,
//   tient depuis sa place fixe dans la zone disponible de son écran ;
// - les cases ont au moins 16 pixels logiques de côté ;
// - sur un écran dense, l'image garde jusqu'à autant de pixels que l'écran en montre.
// Tout est calculé ici sans aucun widget, avec l'arithmétique du moteur.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "chargeur/demande.h"
#include "grilles.h"

namespace taquin {

// Si une image de cette taille logique se dispose et se joue sur les sept grilles.
bool taille_jouable(QSize pixels);

// Ce que la fenêtre sait de l'écran où elle s'ouvre, en pixels logiques.
struct Ecran {
    QRect disponible;     // QScreen::availableGeometry : l'écran moins les barres du bureau
    QMargins cadre;       // le cadre du gestionnaire de fenêtres autour de la fenêtre
    int barre_menus = 0;  // hauteur de la barre de menus, au-dessus de la zone cliente
    int largeur_min = 0;  // la fenêtre n'est jamais plus étroite (la largeur de sa barre de menus)
    double densite = 1;   // pixels de l'appareil par pixel logique (devicePixelRatio)
    QPoint client;        // le coin haut gauche de la zone cliente, à sa place fixe
};

// Le cadre supposé tant que la fenêtre n'a jamais été montrée : une barre de
// titre de 40 pixels et des bords de 8, plus que n'en mettent les
// gestionnaires de fenêtres courants.
inline constexpr QMargins cadre_par_defaut{8, 40, 8, 8};

// Les cases plus petites que cela, sur une grille au moins, font agrandir l'image.
inline constexpr int cote_case_min = 16;

// La zone cliente de Form1 (sous la barre de menus) pour une image de cette
// taille logique sur cette grille, comme le moteur la fixe : vues de la
// cellule plus leur bordure, cadre de colonnes x vue + 400 et de lignes x
// vue + 500 twips, fenêtre de 1000 twips de plus.
QSize zone_cliente(QSize logique, const Grille& g);
// Le rectangle de la fenêtre entière, cadre compris, depuis sa place fixe.
QRect fenetre_entiere(QSize logique, const Grille& g, const Ecran& e);
// Si la fenêtre tient dans la zone disponible sur les sept grilles.
bool tient_sur_ecran(QSize logique, const Ecran& e);
// Le plus petit facteur entier qui donne des cases d'au moins cote_case_min
// pixels sur toutes les grilles ; 1 si elles les ont déjà.
int facteur_agrandissement(QSize logique);

struct TailleDeJeu {
    QSize logique;          // la taille de la mise en page, en pixels logiques
    QSize pixels;           // la taille de l'image gardée, en pixels
    double densite = 1;     // son devicePixelRatio : pixels / logique
    bool agrandie = false;  // pixels répétés (plus proche voisin) ; sinon réduite en lissant
    // Ce qu'il faut demander au chargeur, qui rend exactement cette image.
    Demande demande() const { return {pixels, agrandie ? Filtre::pixels_repetes : Filtre::lisse, densite}; }
};

// La taille de jeu d'une image de `entiere` pixels sur cet écran :
// - telle quelle si elle se joue, tient et a des cases assez grandes ;
// - trop petite : agrandie du plus petit facteur entier qui suffit (ou du
//   plus grand qui tient encore, s'il n'y a pas la place) ;
// - trop grande : la plus grande taille logique aux mêmes proportions qui se
//   joue et tient, et alors jusqu'à taille logique x densité pixels, sans
//   jamais dépasser ceux du fichier.
// Une fonction pure, que le chargeur appelle avec la taille entière du fichier.
TailleDeJeu taille_de_jeu(QSize entiere, const Ecran& e);

}  // namespace taquin
