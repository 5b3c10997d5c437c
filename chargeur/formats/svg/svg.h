#pragma once
// Les dessins (SVG, et SVGZ, le même compressé par gzip), dessinés par librsvg. Le module SVG de
// Qt (6.4) n'en lit qu'une partie : le fond d'écran de GNOME blobs-d.svg n'y est qu'un aplat gris.
//
// Un dessin n'a pas de pixels : il est dessiné une seule fois, à la taille exacte que le client
// demande (densité comprise), et reste net à toute taille. Sa taille entière vient de sa largeur
// et de sa hauteur (unités absolues à 96 points par pouce, comme rsvg-convert), à défaut de sa
// viewBox ; un dessin qui n'a ni l'une ni l'autre est refusé. Rien d'autre que le fichier n'est
// lu : librsvg ne reçoit que ses octets, sans nom ni adresse de base, et ne résout donc aucune
// référence externe (image, feuille de style, entité) ; les adresses data: du fichier restent
// lues. Le texte est écrit dans les polices du système (fontconfig).
#include "chargeur/decodage.h"
#include "chargeur/entree.h"

#include <QByteArray>

namespace taquin {

// Un dessin en XML : ses premiers octets, après une marque d'ordre UTF-8 et des blancs éventuels,
// ouvrent une déclaration XML, un commentaire, une déclaration de type ou l'élément <svg>.
// librsvg refuse ensuite ce qui n'est pas un dessin (« ce n'est pas une image reconnue »).
bool est_svg(const QByteArray& debut);
// Un dessin compressé : la signature de gzip. librsvg le décompresse lui-même.
bool est_svgz(const QByteArray& debut);

// Le dessin de `entree.source`, lu à mesure, rendu à la taille de la demande que `entree.politique`
// fait de sa taille entière, en ARGB32 prémultiplié, transparence gardée.
Decodage decoder_svg(const Entree& entree);

// Prépare ce dont librsvg a besoin pour dessiner et qu'il ne lit qu'à son premier dessin : la
// configuration et le cache de fontconfig, neuf polices (polices_preparees), les lecteurs des
// images intégrées (PNG, GIF : là où librsvg passe par gdk-pixbuf, sa table des modules et ses
// modules), la base des types MIME. Un processus qui s'interdit d'ouvrir des fichiers une fois
// lancé l'appelle avant, du fil qui dessinera (pango garde ses polices par fil) : ses dessins y
// sont ensuite rendus comme ailleurs ; seul le texte d'une autre police peut y manquer. Sans effet
// après le premier appel du même fil.
void preparer_svg();

// Les polices préparées, en attributs d'un élément <text> : les trois familles génériques, la
// sans-serif dans ses quatre styles, la serif droite, grasse et italique, la monospace droite et
// grasse.
inline constexpr const char* polices_preparees[] = {
    "font-family='sans-serif'",
    "font-family='sans-serif' font-weight='bold'",
    "font-family='sans-serif' font-style='italic'",
    "font-family='sans-serif' font-weight='bold' font-style='italic'",
    "font-family='serif'",
    "font-family='serif' font-weight='bold'",
    "font-family='serif' font-style='italic'",
    "font-family='monospace'",
    "font-family='monospace' font-weight='bold'",
};

}  // namespace taquin
