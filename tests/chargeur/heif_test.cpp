// HEIC et AVIF : orientation, espace de couleur, alpha et profondeur, jugés sur les couleurs rendues.
#include "chargeur/image.h"
#include "fabrique_heif.h"

#include <QColorSpace>
#include <QColorTransform>

#include <gtest/gtest.h>

#include <string>

namespace taquin::essai {
namespace {

// Quatre quarts de couleurs franches, en sRGB : l'orientation se voit à leur place.
const QRgb quarts[4] = {qRgb(200, 40, 40), qRgb(40, 170, 60), qRgb(50, 70, 200), qRgb(230, 210, 40)};

// Builds a four-quarter test image whose quarter index is 2 for the bottom half plus 1 for the
// right half; in 64 × 48, pixel (40, 30) has y ≥ 24 and x ≥ 32, so q = 3, the yellow quarter. When
// the space is valid, each sRGB colour is mapped into it, so the file holds that space's values
// for the same seen colour.
QImage quatre_quarts(QSize taille, const QColorSpace& espace, bool demi_transparent) {
    QImage image(taille, QImage::Format_ARGB32);
    const QColorTransform vers = QColorSpace(QColorSpace::SRgb).transformationToColorSpace(espace);
    for (int y = 0; y < taille.height(); ++y) {
        for (int x = 0; x < taille.width(); ++x) {
            const int q = (y >= taille.height() / 2 ? 2 : 0) + (x >= taille.width() / 2 ? 1 : 0);
            QRgb c = espace.isValid() ? vers.map(quarts[q]) : quarts[q];
            // Only the bottom-right quarter gets alpha 128, which lets the alpha check tell that
            // quarter apart from the three opaque ones.
            if (demi_transparent && q == 3) c = qRgba(qRed(c), qGreen(c), qBlue(c), 128);
            image.setPixel(x, y, c);
        }
    }
    return image;
}

struct Cas {
    const char* quoi;
    PhotoHeif photo;
};

// Gives SCOPED_TRACE a std::string built from the case's label.
std::string texte(const Cas& c) { return c.quoi; }

TEST(PhotosHeif, CouleursEtPlacesCommeLesMontreLeFichier) {
    const QColorSpace p3(QColorSpace::DisplayP3);
    const QColorSpace adobe(QColorSpace::AdobeRgb);
    // Pas d'AVIF de 10 bits : libaom 3.6 (Debian 12) s'arrête sur une assertion quand libheif lui
    // en demande un ; le décodage de 10 bits est celui du HEIC.
    const Cas cas[] = {
        {"HEIC", {}},
        {"HEIC tourné d'un quart (6)", {.orientation = 6}},
        {"HEIC tourné d'un quart (8)", {.orientation = 8}},
        {"HEIC retourné (2)", {.orientation = 2}},
        {"HEIC Display P3 en ICC", {.espace = p3}},
        {"HEIC Display P3 en nclx, tourné (6)", {.orientation = 6, .espace = p3, .nclx = true}},
        {"HEIC Adobe RGB en ICC, tourné (8)", {.orientation = 8, .espace = adobe}},
        {"HEIC 10 bits", {.bits = 10}},
        {"HEIC alpha", {.alpha = true}},
        {"HEIC 10 bits alpha P3 tourné (6)", {.orientation = 6, .espace = p3, .alpha = true, .bits = 10}},
        {"AVIF", {.avif = true}},
        {"AVIF tourné (6), nclx P3", {.avif = true, .orientation = 6, .espace = p3, .nclx = true}},
        {"AVIF alpha", {.avif = true, .alpha = true}},
        {"AVIF Adobe RGB en ICC, retourné (4)", {.avif = true, .orientation = 4, .espace = adobe}},
    };
    const QSize taille(64, 48);
    for (const Cas& c : cas) {
        SCOPED_TRACE(texte(c));
        // The image is drawn in the photo's own space and alpha setting, but the checks below
        // compare against the sRGB quarts, so the loaded colours must come back to sRGB within 10.
        const QByteArray fichier = heif_de(quatre_quarts(taille, c.photo.espace, c.photo.alpha), c.photo);
        ASSERT_FALSE(fichier.isEmpty()) << "libheif n'a pas pu l'écrire";
        const ImageChargee r = decoder_image(fichier, QString::fromUtf8(c.photo.avif ? "photo.avif" : "photo.heic"));
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        EXPECT_EQ(r.entiere, taille);
        ASSERT_EQ(r.image.size(), taille);
        // An opaque photo is expected without an alpha channel, so a reader that keeps alpha for
        // every file fails here.
        EXPECT_EQ(r.image.format(), c.photo.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int q = 0; q < 4; ++q) {
            // Samples each quarter's centre: q % 2 picks x 16 or 48 and q / 2 picks y 12 or 36, so
            // a wrong rotation or flip puts another quarter's colour there.
            const QRgb vu = r.image.pixel((q % 2) * 32 + 16, (q / 2) * 24 + 12);
            SCOPED_TRACE("quart " + std::to_string(q));
            EXPECT_NEAR(qRed(vu), qRed(quarts[q]), 10);
            EXPECT_NEAR(qGreen(vu), qGreen(quarts[q]), 10);
            EXPECT_NEAR(qBlue(vu), qBlue(quarts[q]), 10);
            // Quarter 3 keeps 128 only in alpha photos; every other sample must be opaque, within
            // 3.
            EXPECT_NEAR(qAlpha(vu), c.photo.alpha && q == 3 ? 128 : 255, 3);
        }
    }
}

TEST(PhotosHeif, ReduitALaDemandeEtRefusNet) {
    const QByteArray fichier = heif_de(quatre_quarts({640, 480}, {}, false), {});
    ASSERT_FALSE(fichier.isEmpty());
    const ImageChargee r = decoder_image(fichier, QStringLiteral("photo.heic"),
                                         [](QSize) { return Demande{QSize(160, 120), Filtre::lisse, 1}; });
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    EXPECT_EQ(r.entiere, QSize(640, 480));
    // The full size is still reported as 640 × 480 while the delivered image has the requested 160
    // × 120.
    EXPECT_EQ(r.image.size(), QSize(160, 120));

    // Tronqué : une phrase, pas un plantage.
    for (const qsizetype garde : {qsizetype(40), fichier.size() / 2, fichier.size() - 10}) {
        // Cuts at 40 bytes, half the file and 10 bytes short of the end; each must be refused with
        // a message naming the file.
        const ImageChargee t = decoder_image(fichier.left(garde), QStringLiteral("coupée.heic"));
        EXPECT_FALSE(t.ok()) << garde;
        EXPECT_TRUE(t.erreur.contains(QStringLiteral("coupée.heic"))) << t.erreur.toStdString();
    }
}

}  // namespace
}  // namespace taquin::essai
