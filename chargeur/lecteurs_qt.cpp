#include "lecteurs_qt.h"

#include "limites.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

namespace taquin {
namespace {

// Formats qu'on ne confie pas à Qt : les BMP passent par notre propre décodeur, et un
// dessin vectoriel n'a pas de taille de photo.
bool format_ecarte(const QByteArray& format) {
    return format == "bmp" || format == "dib" || format == "svg" || format == "svgz";
}

Decodage lire(QImageReader& lecteur, qint64 octets) {
    const QSize annoncee = lecteur.size();
    if (annoncee.isValid()) {
        const qint64 l = annoncee.width();
        const qint64 h = annoncee.height();
        if (l > 0 && h > 0 && l > limites::pixels_par_octet_compresse * octets / h) {
            return Decodage::refus_dimensions(Echec::impossible, l, h);
        }
        if (!limites::dimensions_acceptables(l, h)) {
            return Decodage::refus_dimensions(Echec::trop_grande, l, h);
        }
    }
    QImage image;
    if (!lecteur.read(&image) || image.isNull()) {
        if (lecteur.error() == QImageReader::UnsupportedFormatError) {
            return Decodage::refus(Echec::pas_une_image);
        }
        return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
    }
    if (!limites::dimensions_acceptables(image.width(), image.height())) {
        return Decodage::refus_dimensions(Echec::trop_grande, image.width(), image.height());
    }
    const auto format = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (image.format() != format) {
        image = image.convertToFormat(format);
        if (image.isNull()) {
            return Decodage::refus(Echec::memoire);
        }
    }
    // Les couleurs sont montrées telles quelles à l'écran : on les ramène en sRGB quand le
    // fichier en déclare un autre espace (photos en Display P3 ou Adobe RGB).
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    return Decodage::reussite(std::move(image));
}

}  // namespace

Decodage decoder_avec_qt(const QByteArray& octets, const QByteArray& format_impose, const QByteArray& suffixe) {
    // Le plafond d'allocation des lecteurs de Qt est commun au processus ; on ne fait que le
    // relever jusqu'au nôtre (0 veut dire « sans plafond »).
    const int plafond = QImageReader::allocationLimit();
    if (plafond != 0 && plafond < limites::allocation_qt_mo) {
        QImageReader::setAllocationLimit(limites::allocation_qt_mo);
    }

    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);

    if (!format_impose.isEmpty()) {
        QImageReader lecteur(&tampon, format_impose);
        lecteur.setAutoDetectImageFormat(false);
        if (!lecteur.canRead()) {
            return Decodage::refus(Echec::pas_une_image);
        }
        return lire(lecteur, octets.size());
    }

    QImageReader lecteur(&tampon);
    lecteur.setAutoTransform(true);
    if (lecteur.canRead()) {
        if (format_ecarte(lecteur.format())) {
            return Decodage::refus(Echec::pas_une_image);
        }
        return lire(lecteur, octets.size());
    }

    // Certains formats (TGA…) ne se reconnaissent pas à leur contenu : on essaie celui que
    // désigne l'extension.
    if (suffixe.isEmpty() || format_ecarte(suffixe) || !QImageReader::supportedImageFormats().contains(suffixe)) {
        return Decodage::refus(Echec::pas_une_image);
    }
    tampon.seek(0);
    QImageReader selon_nom(&tampon, suffixe);
    selon_nom.setAutoDetectImageFormat(false);
    selon_nom.setAutoTransform(true);
    if (!selon_nom.canRead()) {
        return Decodage::refus(Echec::pas_une_image);
    }
    return lire(selon_nom, octets.size());
}

}  // namespace taquin
