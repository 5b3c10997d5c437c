#include "livraison.h"

#include <QColorSpace>

#include <utility>

namespace taquin {
namespace {

QImage mettre_a_taille(QImage image, QSize taille, Filtre filtre) {
    const QColorSpace espace = image.colorSpace();
    // Le lissage de Qt travaille en RGB32 ou en ARGB32 prémultiplié : on y vient d'abord,
    // sur place quand la profondeur ne change pas, sinon il ferait sa propre copie entière.
    const auto travail = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != travail) {
        image = std::move(image).convertToFormat(travail);
        if (image.isNull()) {
            return {};
        }
    }
    image = image.scaled(taille, Qt::IgnoreAspectRatio,
                         filtre == Filtre::lisse ? Qt::SmoothTransformation : Qt::FastTransformation);
    if (image.isNull()) {
        return {};
    }
    image.setColorSpace(espace);
    return image;
}

}  // namespace

QImage livrer(QImage image, const Demande& demande) {
    const bool alpha = image.hasAlphaChannel();
    if (image.size() != demande.taille) {
        image = mettre_a_taille(std::move(image), demande.taille, demande.filtre);
        if (image.isNull()) {
            return {};
        }
    }
    const auto rendu = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (image.format() != rendu) {
        image = std::move(image).convertToFormat(rendu);
        if (image.isNull()) {
            return {};
        }
    }
    // Les couleurs sont montrées telles quelles à l'écran : on les ramène en sRGB quand le
    // fichier en déclare un autre espace (photos en Display P3 ou Adobe RGB, PNG avec gAMA ou
    // cHRM, profil ICC d'un BMP). Après la mise à la taille : sur les seuls pixels montrés.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    image.setDevicePixelRatio(demande.densite);
    return image;
}

}  // namespace taquin
