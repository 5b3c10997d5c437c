#pragma once
// Chargement de la photo choisie par le joueur : lecture du fichier, décodage par le lecteur que
// la table des formats désigne (formats.h), vérifications.
#include "chargeur/demande.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

namespace taquin {

class CheminNatif;
struct Decodage;

struct ImageChargee {
    QImage image;    // l'image demandée ; nulle en cas de refus
    QSize entiere;   // la taille de l'image entière du fichier (orientation EXIF appliquée)
    QString erreur;  // en cas de refus : phrase en français qui nomme le fichier et la raison
    bool ok() const { return !image.isNull(); }
};

// Lit et décode le fichier pour la demande que `politique` fait d'une image de sa taille
// entière (vide : l'image entière, telle quelle). `chemin` peut contenir espaces et accents.
// L'image rendue est exactement celle demandée (taille, filtre, densité), en sRGB. Le fichier est
// lu à mesure, jamais copié en entier : un JPEG est décodé directement réduit, un BMP non
// compressé est lu par bandes et réduit à mesure, et il n'existe jamais plus d'une image entière
// à la fois.
ImageChargee charger_image(const QString& chemin, const Politique& politique = {});
// Le même, ouvert par les octets du nom tels que le système les donne ; les messages le nomment
// lisiblement.
ImageChargee charger_image(const CheminNatif& chemin, const Politique& politique = {});

// Décode des octets déjà lus ; `nom` est le nom de fichier cité dans les messages.
ImageChargee decoder_image(const QByteArray& octets, const QString& nom, const Politique& politique = {});

// Le cœur du décodeur à part (decodeur/) : décode le fichier déjà ouvert `fichier`, dont le nom
// a l'extension `suffixe` (en minuscules), et livre l'image demandée ; le refus reste un
// Decodage, que le jeu met lui-même en phrase (refus.h).
Decodage decoder_ouvert(QFile& fichier, const QByteArray& suffixe, const Politique& politique);

}  // namespace taquin
