#pragma once
// Les lecteurs d'images de Qt, pour les formats de la table qui leur sont confiés : les JPEG non
// progressifs en RVB ou en gris (et les flux JPEG qu'un BMP peut contenir), les images BMP d'une
// icône, les TGA. Chacun est lu au format que son lecteur exige, jamais reconnu par Qt au contenu :
// un fichier d'un format que la table ne nomme pas n'atteint aucun greffon de Qt. Rien à nous ici :
// seulement la demande prise avant le décodage quand la taille est connue, et l'échelle 1/2^k d'un
// JPEG.
#include "chargeur/decodage.h"

#include <QByteArray>
#include <QIODevice>

namespace taquin {

// Ce qu'on demande au lecteur de Qt.
struct LectureQt {
    QByteArray format;      // le format exigé (« jpeg », « ico », « tga ») : seul son greffon lit
    bool orientee = false;  // appliquer l'orientation que le fichier déclare (EXIF d'un JPEG)
    int image = 0;          // dans un fichier de plusieurs images (une icône), celle à lire
};

// Décode ce que lit `appareil` (ouvert en lecture, `taille` octets en tout) comme le dit `lecture`,
// pour la demande que donne `politique`. Les dimensions annoncées par l'en-tête sont vérifiées
// avant tout décodage. Un JPEG est décodé directement à l'échelle 1/2, 1/4 ou 1/8 qui reste
// au-dessus de la taille demandée ; les autres formats, à leur taille entière. L'image rendue garde
// l'espace de couleur du fichier.
Decodage decoder_avec_qt(QIODevice& appareil, qint64 taille, const LectureQt& lecture, const Politique& politique = {});

// Pareil, sur des octets déjà en mémoire.
Decodage decoder_avec_qt(const QByteArray& octets, const LectureQt& lecture, const Politique& politique = {});

}  // namespace taquin
