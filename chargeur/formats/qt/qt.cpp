#include "chargeur/formats/qt/qt.h"

#include "chargeur/formats/jpeg/echelle.h"
#include "chargeur/limites.h"
#include "chargeur/memoire.h"
#include "chargeur/orientation.h"
#include "chargeur/preparation.h"

#include <QBuffer>
#include <QImageReader>

#include <optional>

namespace taquin {
namespace {

// Un JPEG dont on connaît la taille avant le décodage : la demande est prise tout de suite, et
// libjpeg ne calcule que les pixels de l'échelle 1/2^k qui reste au-dessus (mise à l'échelle dans
// le domaine des fréquences). Qt applique l'orientation EXIF après cette réduction. Rend la
// taille que le lecteur décodera, avant orientation.
QSize preparer_jpeg(QImageReader& lecteur, const Cible& cible) {
    const QSize annoncee = cible.rangee();
    const int k = echelle_jpeg(annoncee, cible.voulue_rangee());
    if (k == 0) {
        return annoncee;
    }
    lecteur.setScaledSize(taille_dct(annoncee, k));
    return taille_a_l_echelle(annoncee, k);
}

// Décode ; les lecteurs de Qt décodent dans l'image qu'on leur donne si elle a déjà leur taille
// et leur format : on la leur prépare, sur de grandes pages.
Decodage decoder_pixels(QImageReader& lecteur, QSize decodee) {
    QImage image;
    if (decodee.isValid() && lecteur.imageFormat() != QImage::Format_Invalid) {
        image = image_neuve(decodee.width(), decodee.height(), lecteur.imageFormat());
    }
    if (!lecteur.read(&image) || image.isNull()) {
        if (lecteur.error() == QImageReader::UnsupportedFormatError) {
            return Decodage::refus(Echec::pas_une_image);
        }
        return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
    }
    return Decodage::reussite(std::move(image));
}

// `orientee` : appliquer l'orientation que le fichier déclare.
Decodage lire(QImageReader& lecteur, qint64 octets, const Politique& politique, bool orientee) {
    lecteur.setAutoTransform(false);
    const QImageIOHandler::Transformations orientation =
        orientee ? lecteur.transformation() : QImageIOHandler::TransformationNone;
    const QSize annoncee = lecteur.size();
    std::optional<Cible> cible;  // un JPEG seulement se prépare avant le décodage
    QSize decodee = annoncee;    // taille que le lecteur décode, avant toute orientation
    if (annoncee.isValid()) {
        if (lecteur.format() == "jpeg" && lecteur.supportsOption(QImageIOHandler::ScaledSize)) {
            cible.emplace(octets, politique, annoncee, orientation);
            if (!cible->prete()) {
                return cible->refus();
            }
            decodee = preparer_jpeg(lecteur, *cible);
        } else if (Decodage refus = verifier_annonce(annoncee, octets); refus.echec != Echec::aucun) {
            return refus;
        }
    }
    Decodage d = decoder_pixels(lecteur, decodee);
    if (!d.ok()) {
        return d;
    }
    if (cible) {
        return cible->rendre(std::move(d.image));
    }
    // Les autres formats : la taille n'est sûre qu'une fois l'image décodée et orientée.
    d.image = orienter(std::move(d.image), orientation);
    if (d.image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    const Cible apres(politique, d.image.size());
    if (!apres.prete()) {
        return apres.refus();
    }
    return apres.rendre(std::move(d.image));
}

}  // namespace

Decodage decoder_avec_qt(QIODevice& appareil, qint64 taille, const LectureQt& lecture, const Politique& politique) {
    // Le plafond d'allocation des lecteurs de Qt est commun au processus ; on ne fait que le
    // relever jusqu'au nôtre (0 veut dire « sans plafond »).
    const int plafond = QImageReader::allocationLimit();
    if (plafond != 0 && plafond < limites::allocation_qt_mo) {
        QImageReader::setAllocationLimit(limites::allocation_qt_mo);
    }
    QImageReader lecteur(&appareil, lecture.format);
    lecteur.setAutoDetectImageFormat(false);
    if (!lecteur.canRead()) {
        return Decodage::refus(Echec::pas_une_image);
    }
    if (lecture.image != 0 && !lecteur.jumpToImage(lecture.image)) {
        return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
    }
    return lire(lecteur, taille, politique, lecture.orientee);
}

Decodage decoder_avec_qt(const QByteArray& octets, const LectureQt& lecture, const Politique& politique) {
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    return decoder_avec_qt(tampon, octets.size(), lecture, politique);
}

}  // namespace taquin
