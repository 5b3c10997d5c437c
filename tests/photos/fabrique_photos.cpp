/*
 * Builds test photos with Qt's writers and, when the orientation is not 1, adds an EXIF
 * orientation. rangee_pour stores the image turned by the inverse of the orientation, and photo_qt
 * writes that stored image. avec_orientation then inserts an APP1 segment, so a viewer applying
 * the tag shows the original image again.
 */
#include "fabrique_photos.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTransform>

namespace taquin::essai {

QByteArray avec_orientation(QByteArray jpeg, quint16 orientation) {
    QByteArray tiff("II*\0\x08\0\0\0", 8);                   // petit-boutiste, premier IFD en 8
    tiff.append(QByteArray("\x01\0", 2));                    // une entrée
    tiff.append(QByteArray("\x12\x01\x03\0\x01\0\0\0", 8));  // 0x0112, SHORT, 1 valeur
    tiff.append(char(orientation & 0xFF));
    tiff.append(char(orientation >> 8));
    tiff.append(QByteArray(2, '\0'));
    tiff.append(QByteArray(4, '\0'));  // pas d'IFD suivant
    QByteArray app1("\xFF\xE1", 2);
    // The length counts its own two bytes, the six-byte identifier and the TIFF body: 2 + 6 + 26 =
    // 34.
    const int longueur = 2 + 6 + int(tiff.size());
    app1.append(char(longueur >> 8));
    app1.append(char(longueur & 0xFF));
    app1.append(QByteArray("Exif\0\0", 6));
    app1.append(tiff);
    // Inserted at offset 2, right after the two-byte start marker, so the input must begin with
    // one.
    return jpeg.insert(2, app1);
}

// Inverts the tag: for 6, which turns the stored image a quarter clockwise for display, the stored
// image is turned a quarter the other way.
QImage rangee_pour(const QImage& montree, int orientation) {
    QTransform t;
    if (orientation == 3) t.rotate(180);
    if (orientation == 6) t.rotate(-90);
    if (orientation == 8) t.rotate(90);
    if (orientation == 5 || orientation == 7) t.rotate(-90);
    QImage r = montree.transformed(t);
    if (orientation == 2 || orientation == 7) r = r.mirrored(true, false);
    if (orientation == 4 || orientation == 5) r = r.mirrored(false, true);
    return r;
}

QByteArray photo_qt(const QImage& image, const char* format, const QColorSpace& espace, int orientation) {
    QImage rangee = rangee_pour(image, orientation);
    if (!espace.iccProfile().isEmpty()) rangee.setColorSpace(espace);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    if (qstrcmp(format, "JPEG progressif") == 0) {
        QImageWriter ecrivain(&tampon, "JPEG");
        ecrivain.setQuality(95);
        ecrivain.setProgressiveScanWrite(true);
        if (!ecrivain.write(rangee)) return {};
    } else if (!rangee.save(&tampon, format, 95)) {
        return {};
    }
    return orientation == 1 ? octets : avec_orientation(octets, quint16(orientation));
}

}  // namespace taquin::essai
