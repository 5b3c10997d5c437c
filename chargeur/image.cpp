#include "image.h"

#include "bmp.h"
#include "decodage.h"
#include "lecteurs_qt.h"
#include "limites.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <new>

namespace taquin {
namespace {

ImageChargee refus(const QString& nom, const QString& raison) {
    // Espaces insécables dans les guillemets et devant les deux-points.
    ImageChargee r;
    r.erreur = QStringLiteral("Impossible d'ouvrir «\u00A0") + nom + QStringLiteral("\u00A0»\u00A0: ") + raison +
               QLatin1Char('.');
    return r;
}

QString megapixels(qint64 pixels) {
    const double mpx = double(pixels) / 1e6;
    return QLocale(QLocale::French).toString(mpx, 'f', mpx < 10 ? 1 : 0);
}

QString raison(const Decodage& d, qint64 taille) {
    switch (d.echec) {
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
            if (d.largeur > limites::cote_max || d.hauteur > limites::cote_max) {
                return QStringLiteral("l'image est trop grande (%1 × %2 pixels ; %3 pixels de côté au plus)")
                    .arg(d.largeur)
                    .arg(d.hauteur)
                    .arg(limites::cote_max);
            }
            return QStringLiteral("l'image est trop grande (%1 mégapixels ; %2 au plus)")
                .arg(megapixels(d.largeur * d.hauteur), megapixels(limites::pixels_max));
        case Echec::impossible:
            return QStringLiteral(
                       "les dimensions annoncées (%1 × %2 pixels) sont impossibles pour un "
                       "fichier de %3 octets")
                .arg(d.largeur)
                .arg(d.hauteur)
                .arg(taille);
        case Echec::memoire:
            return QStringLiteral("la mémoire manque pour une image de cette taille");
    }
    return QStringLiteral("ce n'est pas une image reconnue");
}

bool commence_par(const QByteArray& octets, const char* signature) { return octets.startsWith(signature); }

}  // namespace

ImageChargee charger_image(const QString& chemin) {
    if (chemin.isEmpty()) {
        ImageChargee r;
        r.erreur = QStringLiteral("Aucun fichier d'image n'a été choisi.");
        return r;
    }
    const QFileInfo info(chemin);
    const QString nom = info.fileName().isEmpty() ? chemin : info.fileName();
    if (!info.exists()) {
        return refus(nom, QStringLiteral("le fichier n'existe pas"));
    }
    if (info.isDir()) {
        return refus(nom, QStringLiteral("c'est un dossier, pas un fichier"));
    }
    if (!info.isFile()) {
        return refus(nom, QStringLiteral("ce n'est pas un fichier ordinaire"));
    }
    if (!info.isReadable()) {
        return refus(nom, QStringLiteral("accès refusé"));
    }

    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        return refus(nom, QStringLiteral("le fichier ne peut pas être ouvert"));
    }
    const qint64 taille = fichier.size();
    if (taille == 0) {
        return refus(nom, QStringLiteral("le fichier est vide"));
    }
    if (taille > limites::octets_fichier_max) {
        return refus(nom, QStringLiteral("le fichier est trop volumineux (%1 Mo ; %2 Mo au plus)")
                              .arg((taille + (1 << 20) - 1) >> 20)
                              .arg(limites::octets_fichier_max >> 20));
    }

    QByteArray octets;
    try {
        octets.resize(qsizetype(taille));
    } catch (const std::bad_alloc&) {
        return refus(nom, QStringLiteral("la mémoire manque pour lire ce fichier"));
    }
    qint64 lus = 0;
    while (lus < taille) {
        const qint64 n = fichier.read(octets.data() + lus, taille - lus);
        if (n < 0) {
            return refus(nom, QStringLiteral("erreur de lecture du fichier"));
        }
        if (n == 0) {
            break;  // le fichier a raccourci entre-temps
        }
        lus += n;
    }
    if (lus == 0) {
        return refus(nom, QStringLiteral("le fichier est vide"));
    }
    octets.truncate(qsizetype(lus));
    return decoder_image(octets, nom);
}

ImageChargee decoder_image(const QByteArray& octets, const QString& nom) {
    if (octets.isEmpty()) {
        return refus(nom, QStringLiteral("le fichier est vide"));
    }
    Decodage d;
    try {
        if (commence_par(octets, "BM") || commence_par(octets, "BA")) {
            d = decoder_bmp(octets);
        } else {
            d = decoder_avec_qt(octets, {}, QFileInfo(nom).suffix().toLower().toLatin1());
        }
    } catch (const std::bad_alloc&) {
        d = Decodage::refus(Echec::memoire);
    }
    if (!d.ok()) {
        return refus(nom, raison(d, octets.size()));
    }
    ImageChargee r;
    r.image = std::move(d.image);
    return r;
}

}  // namespace taquin
