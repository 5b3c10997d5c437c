#include "mise_a_taille.h"

#include <QColorSpace>

#include <utility>

namespace taquin {

QImage mettre_a_taille(QImage image, QSize taille) {
    const bool alpha = image.hasAlphaChannel();
    if (image.size() != taille) {
        const QColorSpace espace = image.colorSpace();
        // Le lissage de Qt travaille en RGB32 ou en ARGB32 prémultiplié : on y vient d'abord,
        // sur place quand la profondeur ne change pas, sinon il ferait sa propre copie entière.
        const auto travail = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        if (image.format() != travail) {
            image = std::move(image).convertToFormat(travail);
            if (image.isNull()) {
                return {};
            }
        }
        image = image.scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (image.isNull()) {
            return {};
        }
        image.setColorSpace(espace);
    }
    const auto rendu = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (image.format() != rendu) {
        image = std::move(image).convertToFormat(rendu);
    }
    return image;
}

}  // namespace taquin
