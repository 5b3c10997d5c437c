#pragma once
// Chargement de la photo choisie par le joueur : lecture du fichier, décodage, vérifications.
// Un décodeur BMP à nous à côté de celui de Qt : sur la suite BMP publique, Qt 6.4 lit les 27 « bons »
// fichiers mais montre faux 15 des 43 « douteux » et en refuse 12 ; le nôtre en lit 42 justes et refuse l'autre net.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace taquin {

struct ImageChargee {
    QImage image;    // nulle en cas de refus
    QString erreur;  // en cas de refus : phrase en français qui nomme le fichier et la raison
    bool ok() const { return !image.isNull(); }
};

// Lit et décode tout le fichier. `chemin` peut contenir espaces et accents.
ImageChargee charger_image(const QString& chemin);

// Décode des octets déjà lus ; `nom` est le nom de fichier cité dans les messages.
ImageChargee decoder_image(const QByteArray& octets, const QString& nom);

}  // namespace taquin
