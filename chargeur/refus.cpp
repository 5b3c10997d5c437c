/*
 * Turns loader failures into French sentences for the player and runs the opening checks on the
 * player's file. refus wraps a reason into the full message. raison picks a phrase for each Echec
 * and inserts dimensions, limits or the detail text. ouvrir_image opens the file through
 * ouvrir_en_lecture, then rejects it if it is empty or too large.
 */
#include "chargeur/refus.h"

#include "chargeur/chemin_natif.h"
#include "chargeur/limites.h"

#include <QLocale>

namespace taquin {
namespace {

QString megapixels(qint64 pixels) {
    const double mpx = double(pixels) / 1e6;
    // One decimal below 10 megapixels and none above, with a French comma: 2 500 000 gives "2,5"
    // and 24 000 000 gives "24".
    return QLocale(QLocale::French).toString(mpx, 'f', mpx < 10 ? 1 : 0);
}

}  // namespace

ImageChargee refus(const QString& nom, const QString& raison) {
    // Espaces insécables dans les guillemets et devant les deux-points.
    ImageChargee r;
    r.erreur = QStringLiteral("Impossible d'ouvrir «\u00A0") + nom + QStringLiteral("\u00A0»\u00A0: ") + raison +
               QLatin1Char('.');
    return r;
}

QString raison(const Decodage& d, qint64 taille) {
    switch (d.echec) {
        // A Decodage without a failure still gets the generic sentence, so the caller always has a
        // reason to show.
        case Echec::aucun:
        case Echec::pas_une_image:
            return QStringLiteral("ce n'est pas une image reconnue");
        case Echec::tronquee:
            return QStringLiteral("le fichier est tronqué");
        case Echec::endommagee:
            return d.detail.isEmpty() ? QStringLiteral("l'image est endommagée")
                                      : QStringLiteral("l'image est endommagée (%1)").arg(d.detail);
        case Echec::non_prise_en_charge:
            return QStringLiteral("ce type d'image n'est pas pris en charge (%1)").arg(d.detail);
        case Echec::trop_grande:
            // The side limit is named when either side exceeds it; otherwise the refusal is
            // reported by total pixel count.
            if (d.largeur > limites::cote_max || d.hauteur > limites::cote_max) {
                return QStringLiteral("l'image est trop grande (%1 × %2 pixels ; %3 pixels de côté au plus)")
                    .arg(d.largeur)
                    .arg(d.hauteur)
                    .arg(limites::cote_max);
            }
            return QStringLiteral("l'image est trop grande (%1 mégapixels ; %2 au plus)")
                .arg(megapixels(d.largeur * d.hauteur), megapixels(limites::pixels_max));
        // Uses `taille`, the file size passed by the caller, because the Decodage does not carry
        // it.
        case Echec::impossible:
            return QStringLiteral(
                       "les dimensions annoncées (%1 × %2 pixels) sont impossibles pour un "
                       "fichier de %3 octets")
                .arg(d.largeur)
                .arg(d.hauteur)
                .arg(taille);
        case Echec::memoire:
            return QStringLiteral("la mémoire manque pour une image de cette taille");
        case Echec::memoire_fichier:
            return QStringLiteral("la mémoire manque pour lire ce fichier");
        case Echec::lecture:
            return QStringLiteral("erreur de lecture du fichier");
        case Echec::taille_voulue:
            return QStringLiteral("la taille d'affichage demandée (%1 × %2 pixels) est impossible")
                .arg(d.largeur)
                .arg(d.hauteur);
    }
    // Reached only for a value outside the listed enumerators, such as an echec read from another
    // process.
    return QStringLiteral("ce n'est pas une image reconnue");
}

QString ouvrir_image(const CheminNatif& chemin, QFile& fichier) {
    if (const QString pourquoi = ouvrir_en_lecture(chemin, fichier); !pourquoi.isEmpty()) {
        return pourquoi;
    }
    const qint64 taille = fichier.size();
    // An empty file is refused before the size limit is checked, with its own message.
    if (taille == 0) {
        return QStringLiteral("le fichier est vide");
    }
    if (taille > limites::octets_fichier_max) {
        return QStringLiteral("le fichier est trop volumineux (%1 Mo ; %2 Mo au plus)")
            .arg((taille + (1 << 20) - 1) >> 20)
            .arg(limites::octets_fichier_max >> 20);
    }
    return {};
}

}  // namespace taquin
