#pragma once
// Fabrication de petits GIF en mémoire pour les essais, par giflib (Qt n'écrit pas de GIF).
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QSize>

namespace taquin::essai {

// Une image du fichier : sa place sur le canevas, sa palette locale (vide : celle du fichier),
// l'indice transparent de son bloc de contrôle (-1 : aucun bloc), ses indices ligne par ligne,
// de haut en bas (giflib les range dans l'ordre entrelacé si `entrelacee`).
struct ImageGif {
    int gauche = 0;
    int haut = 0;
    int largeur = 1;
    int hauteur = 1;
    QList<QRgb> palette_locale;
    bool entrelacee = false;
    int transparent = -1;
    QList<quint8> indices;
};

struct Gif {
    QSize canevas{1, 1};
    QList<QRgb> palette;  // globale ; vide : aucune
    int fond = 0;         // indice de la couleur de fond
    QList<ImageGif> images;

    // Le fichier complet ; vide si giflib le refuse.
    QByteArray octets() const;
};

// Des indices qui parcourent la palette de `couleurs` couleurs, différents d'un pixel voisin à
// l'autre.
QList<quint8> indices_varies(int largeur, int hauteur, int couleurs);

// Une palette de `n` couleurs toutes différentes.
QList<QRgb> palette_variee(int n, int graine = 0);

}  // namespace taquin::essai
