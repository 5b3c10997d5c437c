#pragma once
// Résultat d'un décodeur : une image, ou la raison du refus, que image.cpp met en phrase.
#include "chargeur/demande.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <utility>

namespace taquin {

enum class Echec {
    aucun,
    pas_une_image,        // aucun format reconnu
    tronquee,             // les données s'arrêtent avant la fin de l'image
    endommagee,           // données incohérentes ; `detail` dit lesquelles
    non_prise_en_charge,  // variante de format reconnue mais non lue ; `detail` la nomme
    trop_grande,          // dimensions au-delà des limites (limites.h)
    impossible,           // dimensions que les données ne peuvent pas contenir
    memoire,              // allocation de l'image refusée par le système
    memoire_fichier,      // allocation du tampon de lecture du fichier refusée par le système
    lecture,              // le système n'a pas pu lire le fichier
    taille_voulue,        // la taille d'affichage demandée est impossible ; voir largeur et hauteur
};

// Un décodeur rend les pixels qu'il a décodés, déjà réduits s'il a su le faire en décodant, avec
// leur espace de couleur ; livrer() (livraison.h) en fait ensuite l'image demandée.
struct Decodage {
    QImage image;
    Echec echec = Echec::aucun;
    QString detail;
    qint64 largeur = 0;  // dimensions annoncées, pour trop_grande et impossible
    qint64 hauteur = 0;
    QSize entiere;    // taille de l'image entière (orientée), même quand `image` est réduite
    Demande demande;  // ce que le client a demandé pour elle

    bool ok() const { return echec == Echec::aucun && !image.isNull(); }

    static Decodage reussite(QImage image, QSize entiere = {}) {
        Decodage d;
        d.entiere = entiere.isValid() ? entiere : image.size();
        d.image = std::move(image);
        return d;
    }
    static Decodage refus(Echec echec, QString detail = {}) {
        Decodage d;
        d.echec = echec;
        d.detail = std::move(detail);
        return d;
    }
    static Decodage refus_dimensions(Echec echec, qint64 largeur, qint64 hauteur) {
        Decodage d;
        d.echec = echec;
        d.largeur = largeur;
        d.hauteur = hauteur;
        return d;
    }
};

}  // namespace taquin
