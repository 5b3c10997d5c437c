/*
 * Maps the EXIF Orientation value to Qt transformation flags, then applies those flags to decoded
 * pixels: mirrors first, then a clockwise quarter turn, keeping the image's color space.
 */
#include "chargeur/orientation.h"

#include <QColorSpace>
#include <QTransform>

namespace taquin {

QImageIOHandler::Transformations transformations_exif(int orientation) {
    using T = QImageIOHandler;
    switch (orientation) {
        case 2:
            return T::TransformationMirror;
        case 3:
            return T::TransformationRotate180;
        case 4:
            return T::TransformationFlip;
        case 5:
            return T::TransformationFlipAndRotate90;
        case 6:
            return T::TransformationRotate90;
        case 7:
            return T::TransformationMirrorAndRotate90;
        case 8:
            return T::TransformationRotate270;
        default:
            return T::TransformationNone;
    }
}

QImage orienter(QImage image, QImageIOHandler::Transformations t) {
    if (t == QImageIOHandler::TransformationNone) {
        return image;
    }
    const QColorSpace espace = image.colorSpace();
    // Qt's Rotate180 is Mirror|Flip and Rotate270 is Mirror|Flip|Rotate90, so value 3 is handled
    // entirely by this call, and value 8 is handled by this call plus the turn below.
    image = std::move(image).mirrored(t.testFlag(QImageIOHandler::TransformationMirror),
                                      t.testFlag(QImageIOHandler::TransformationFlip));
    if (tourne_d_un_quart(t)) {
        image = image.transformed(QTransform().rotate(90));
    }
    // Set back because the turn may drop the color space.
    image.setColorSpace(espace);
    return image;
}

}  // namespace taquin
