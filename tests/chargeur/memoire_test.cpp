// Images neuves sur de grandes pages : même taille, même format, même pas de ligne qu'une
// QImage ordinaire, des pixels qui se lisent et se copient, la mémoire rendue à la fin.
#include "chargeur/memoire.h"

#include <gtest/gtest.h>

namespace taquin::essai {
namespace {

TEST(ImageNeuve, SeComporteCommeUneImageOrdinaire) {
    struct Cas {
        int largeur, hauteur;
        QImage::Format format;
    };
    const Cas cas[] = {
        {1, 1, QImage::Format_RGB32},         // petite : l'allocateur ordinaire
        {3000, 2000, QImage::Format_RGB32},   // 24 Mo : grandes pages
        {2001, 1499, QImage::Format_ARGB32},  // côtés impairs
        {4001, 3001, QImage::Format_Grayscale8},
        {1001, 2999, QImage::Format_RGB888},  // 3003 octets par ligne, complétés à 3004
    };
    for (const Cas& c : cas) {
        const std::string quoi = std::to_string(c.largeur) + "×" + std::to_string(c.hauteur);
        QImage image = image_neuve(c.largeur, c.hauteur, c.format);
        ASSERT_FALSE(image.isNull()) << quoi;
        EXPECT_EQ(image.size(), QSize(c.largeur, c.hauteur)) << quoi;
        EXPECT_EQ(image.format(), c.format) << quoi;
        EXPECT_EQ(image.bytesPerLine(), QImage(c.largeur, c.hauteur, c.format).bytesPerLine()) << quoi;
        for (int y = 0; y < c.hauteur; ++y) {
            uchar* ligne = image.scanLine(y);
            for (qsizetype i = 0; i < image.bytesPerLine(); ++i) {
                ligne[i] = uchar(y * 7 + i);
            }
        }
        const QImage copie = image.copy();
        EXPECT_EQ(copie, image) << quoi;
        EXPECT_EQ(image.constScanLine(c.hauteur - 1)[0], uchar((c.hauteur - 1) * 7)) << quoi;
        image = QImage();  // la zone est rendue ici ; la copie garde ses pixels
        EXPECT_EQ(copie.constScanLine(c.hauteur - 1)[0], uchar((c.hauteur - 1) * 7)) << quoi;
    }
}

TEST(ImageNeuve, DimensionsInvalidesDonnentUneImageNulle) {
    EXPECT_TRUE(image_neuve(0, 10, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(image_neuve(10, -1, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(image_neuve(10, 10, QImage::Format_Invalid).isNull());
}

}  // namespace
}  // namespace taquin::essai
