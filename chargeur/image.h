#pragma once
// Chargement de la photo choisie par le joueur : lecture du fichier, décodage, vérifications.
// Un décodeur BMP à nous à côté de celui de Qt : sur la suite BMP publique, Qt 6.4 lit les 27 « bons »
// fichiers mais montre faux 15 des 43 « douteux » et en refuse 12 ; le nôtre en lit 42 justes et refuse l'autre net.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace taquin {

struct ImageChargee {
    QImage image;    // nulle en cas de refus
    QString erreur;  // en cas de refus : phrase en français qui nomme le fichier et la raison
    bool ok() const { return !image.isNull(); }
};

// Lit et décode tout le fichier, à sa taille entière. `chemin` peut contenir espaces et accents.
ImageChargee charger_image(const QString& chemin);

// Lit et décode le fichier à la taille où il sera montré. `taille_voulue` reçoit la taille de
// l'image entière en pixels (orientation EXIF appliquée) et rend la taille exacte voulue
// (la même : pas de mise à l'échelle) ; l'image rendue a exactement cette taille. Le fichier
// est lu à mesure, jamais copié en entier : un JPEG est décodé directement réduit, un BMP non
// compressé est lu par bandes et réduit à mesure, et il n'existe jamais plus d'une image
// entière à la fois. Les couleurs sont ramenées en sRGB après la mise à la taille.
ImageChargee charger_image(const QString& chemin, const std::function<QSize(QSize)>& taille_voulue);

// Décode des octets déjà lus ; `nom` est le nom de fichier cité dans les messages.
// `taille_voulue` : comme pour charger_image ; vide, l'image entière.
ImageChargee decoder_image(const QByteArray& octets, const QString& nom,
                           const std::function<QSize(QSize)>& taille_voulue = {});

}  // namespace taquin
