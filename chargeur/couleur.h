#pragma once
// Les couleurs de tous les formats ramenées en sRGB par un seul moteur, lcms2. Un lecteur pose sur
// ses pixels l'espace que le fichier déclare (espace_icc() pour un profil ICC incorporé, ou celui
// que Qt construit d'un gAMA et d'un cHRM de PNG, d'un nclx de HEIF) ; livrer() (livraison.h)
// convertit les pixels montrés, et eux seuls, par vers_srgb().
//
// Qt 6.4 ne sait construire un espace ni d'un profil fait de tables (A2B0, B2A0 : ceux de bien des
// appareils photo et des imprimantes) ni d'un profil CMJN ; son QColorSpace, alors invalide, garde
// les octets du profil, que lcms2 lit. Un espace que Qt construit lui-même (gAMA, cHRM, nclx) se
// dit aussi en profil ICC (QColorSpace::iccProfile()) : tous passent par le même chemin.
#include <QByteArray>
#include <QColorSpace>
#include <QImage>

namespace taquin {

// L'espace d'un profil ICC incorporé : celui que Qt en lit, ou, pour un profil RGB que Qt ne sait
// pas lire mais lcms2 si, un espace invalide pour Qt qui en garde les octets. Un QColorSpace() vide
// si ni l'un ni l'autre ne s'en sert (profil illisible, CMJN, lien entre appareils…).
QColorSpace espace_icc(const QByteArray& profil);

// Vrai si `espace` dit quelque chose des couleurs : valide pour Qt, ou porteur d'un profil que
// lcms2 lira.
bool espace_connu(const QColorSpace& espace);

// Les pixels de `image` (RGB32 ou ARGB32 non prémultiplié), dans l'espace qu'elle porte, mis en
// sRGB sur place, l'alpha intact ; l'image porte ensuite l'espace sRGB. Rien ne change pour une
// image déjà en sRGB ou sans espace. Un profil que lcms2 refuse laisse les pixels tels quels,
// sauf si Qt, lui, sait le lire.
void vers_srgb(QImage& image);

}  // namespace taquin
