#include "image.h"

#include "bmp.h"
#include "chemin_natif.h"
#include "decodage.h"
#include "icone.h"
#include "jpeg_cmjn.h"
#include "jpeg_progressif.h"
#include "lecteur_gif.h"
#include "lecteur_heif.h"
#include "lecteur_png.h"
#include "lecteur_pnm.h"
#include "lecteur_tiff.h"
#include "lecteur_webp.h"
#include "lecteurs_qt.h"
#include "limites.h"
#include "livraison.h"
#include "source.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
        case Echec::memoire_fichier:
            return QStringLiteral("la mémoire manque pour lire ce fichier");
        case Echec::lecture:
            return QStringLiteral("erreur de lecture du fichier");
        case Echec::taille_voulue:
            return QStringLiteral("la taille d'affichage demandée (%1 × %2 pixels) est impossible")
                .arg(d.largeur)
                .arg(d.hauteur);
    }
    return QStringLiteral("ce n'est pas une image reconnue");
}

// Les grands tampons d'un décodage (pixels décodés, bandes, images intermédiaires) sont libérés
// à la fin de chaque chargement. glibc, elle, relève son seuil de mmap après chaque grande
// libération : une grande allocation d'après vient alors du tas et y reste une fois libérée, si
// bien que la mémoire résidente grandissait de 12 Mio au fil de deux cents changements de photo.
// Un seuil fixe rend les choses égales d'un chargement à l'autre : au-delà de 16 Mio (une photo
// entière), chaque allocation est rendue au système ; en deçà, le tas resservira les mêmes
// tampons. Plus bas, chaque tampon coûterait ses défauts de page à chaque chargement : deux cents
// changements de photo prenaient deux fois plus de temps avec un seuil de 4 Mio.
void fixer_le_seuil_de_mmap() {
#ifdef __GLIBC__
    static const bool fixe = mallopt(M_MMAP_THRESHOLD, 16 << 20) == 1;
    (void)fixe;
#endif
}

// Décode ce que donnent `source` et `appareil` (les mêmes octets, vus par position et comme
// un flux pour les lecteurs de Qt), dont `debut` sont les premiers octets,
// puis en fait l'image demandée.
ImageChargee decoder(const SourceOctets& source, QIODevice& appareil, const QByteArray& debut, const QString& nom,
                     const Politique& politique) {
    fixer_le_seuil_de_mmap();
    Decodage d;
    try {
        if (debut.startsWith("BM") || debut.startsWith("BA")) {
            d = decoder_bmp(source, politique);
        } else if (est_heif(debut)) {
            d = decoder_heif(source, politique);
        } else if (est_png(debut)) {
            d = decoder_png(source, politique);
        } else if (est_webp(debut)) {
            d = decoder_webp(source, politique);
        } else if (est_tiff(debut)) {
            d = decoder_tiff(source, politique);
            // Ce que ni libtiff ni notre lecteur ne convertissent (virgule flottante en tuiles…)
            // reste au lecteur de Qt, s'il est installé.
            if (d.echec == Echec::non_prise_en_charge && QImageReader::supportedImageFormats().contains("tiff")) {
                d = decoder_avec_qt(appareil, source.taille(), {}, {}, politique);
            }
        } else if (std::optional<Decodage> progressif =
                       est_jpeg(debut) ? decoder_jpeg_progressif(source, appareil, politique) : std::nullopt) {
            // Un JPEG progressif, en couleurs ou en CMJN.
            d = std::move(*progressif);
        } else if (auto cmjn = est_jpeg(debut) ? decoder_jpeg_cmjn(source, politique) : std::nullopt; cmjn) {
            // Un autre JPEG en CMJN ; les autres JPEG vont au lecteur de Qt.
            d = std::move(*cmjn);
        } else if (est_gif(debut)) {
            d = decoder_gif(source, politique);
        } else if (est_pnm(debut)) {
            d = decoder_pnm(source, politique);
        } else if (const std::optional<SourcePartie> png = png_d_une_icone(source, debut)) {
            d = decoder_png(*png, politique);
        } else {
            d = decoder_avec_qt(appareil, source.taille(), {}, QFileInfo(nom).suffix().toLower().toLatin1(), politique);
        }
        if (d.ok()) {
            d.image = livrer(std::move(d.image), d.demande);
            if (d.image.isNull()) {
                d = Decodage::refus(Echec::memoire);
            }
        }
    } catch (const std::bad_alloc&) {
        d = Decodage::refus(Echec::memoire);
    }
    if (!d.ok()) {
        return refus(nom, raison(d, source.taille()));
    }
    ImageChargee r;
    r.image = std::move(d.image);
    r.entiere = d.entiere;
    return r;
}

}  // namespace

ImageChargee charger_image(const QString& chemin, const Politique& politique) {
    return charger_image(CheminNatif(chemin), politique);
}

ImageChargee charger_image(const CheminNatif& chemin, const Politique& politique) {
    if (chemin.vide()) {
        ImageChargee r;
        r.erreur = QStringLiteral("Aucun fichier d'image n'a été choisi.");
        return r;
    }
    const QString nom = chemin.nom_du_fichier();
    QFile fichier;
    if (const QString pourquoi = ouvrir_en_lecture(chemin, fichier); !pourquoi.isEmpty()) {
        return refus(nom, pourquoi);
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

    // Le fichier est lu à mesure : par position pour nos décodeurs et libheif, comme un flux par
    // les lecteurs de Qt ; jamais copié en entier. Les premiers octets, qui disent le format, sont
    // lus par position aussi : 16 octets lus d'un coup d'œil (peek) dans le tampon du QFile
    // faisaient grandir la mémoire résidente d'environ 70 Kio à chaque chargement.
    const SourceFichier source(fichier);
    char debut[16];
    const qint64 n = source.lire(0, sizeof debut, debut);
    if (n < 0) {
        return refus(nom, QStringLiteral("erreur de lecture du fichier"));
    }
    if (n == 0) {
        return refus(nom, QStringLiteral("le fichier est vide"));
    }
    return decoder(source, fichier, QByteArray(debut, int(n)), nom, politique);
}

ImageChargee decoder_image(const QByteArray& octets, const QString& nom, const Politique& politique) {
    if (octets.isEmpty()) {
        return refus(nom, QStringLiteral("le fichier est vide"));
    }
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    const SourceMemoire source(octets);
    return decoder(source, tampon, octets.left(16), nom, politique);
}

}  // namespace taquin
