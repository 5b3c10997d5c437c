#pragma once
// Des JPEG en CMJN fabriqués par libjpeg pour les essais et les mesures, comme les écrivent les
// logiciels d'impression : encres inversées sous un marqueur Adobe (Photoshop) ou non, en CMJN ou
// en YCCK, avec un profil ICC CMJN (fait ici par lcms2) ou sans, orientés par l'EXIF.
#include <QByteArray>
#include <QImage>

namespace taquin::essai {

// Le modèle d'encres de ces photos : chaque valeur sRGB vaut ((1 − encre) × (1 − noir))^1,6. Le
// profil le dit à qui sait le lire ; la formule simple du lecteur de Qt, qui prend
// (1 − encre) × (1 − noir) pour la valeur sRGB, s'en écarte de 20 à 40 dans les tons moyens.
struct PhotoCmjn {
    bool profil = true;   // le profil ICC du modèle, écrit dans le fichier
    QByteArray icc;       // ou ces octets-là à sa place, s'il y en a
    bool adobe = true;    // marqueur Adobe, encres inversées (255 : pas d'encre)
    bool ycck = false;    // codé en YCCK (toujours avec le marqueur Adobe)
    int orientation = 1;  // comme l'EXIF ; l'image est rangée pour elle
    int qualite = 95;
    bool progressif = false;  // balayages progressifs (ceux de jpeg_simple_progression)
    int points = 17;          // points de la table du profil par encre
};

// L'image sRGB `montree`, en encres du modèle, dans un JPEG tel que décrit ; vide si libjpeg
// refuse.
QByteArray jpeg_cmjn(const QImage& montree, const PhotoCmjn& p = {});

// Le profil ICC CMJN du modèle : version 2 (en version 4, l'intention perceptuelle suppose un noir
// de référence plus clair que celui du modèle), une table CMJN → Lab de `points` points par encre,
// que lcms2 rend à 2 près en sRGB sur tout le cube dès 9 points.
QByteArray profil_cmjn(int points = 9);

}  // namespace taquin::essai
