// Le lecteur TIFF (libtiff, réduit à mesure) contre ce que montre le lecteur TIFF de Qt, réduit
// par les mêmes blocs ; ses refus.
#include "chargeur/image.h"
#include "chargeur/livraison.h"
#include "chargeur/orientation.h"
#include "chargeur/reducteur.h"
#include "fabrique_tiff.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace taquin::essai {
namespace {

// Des dégradés croisés et un damier fin : une erreur de ligne, de colonne ou de canal se voit.
QImage motif(QSize taille) {
    QImage image(taille, QImage::Format_ARGB32);
    for (int y = 0; y < taille.height(); ++y) {
        for (int x = 0; x < taille.width(); ++x) {
            const int damier = ((x / 3 + y / 2) % 2) * 40;
            image.setPixel(x, y,
                           qRgba(x * 255 / taille.width(), y * 255 / taille.height(), 200 - damier,
                                 90 + (x + y) * 165 / (taille.width() + taille.height())));
        }
    }
    return image;
}

// Ce que le lecteur de Qt montre de `fichier` pour la taille `voulue` (vide : l'image entière) :
// ses pixels rangés, réduits par les blocs du lecteur, orientés, livrés.
QImage vu_par_qt(const QByteArray& fichier, QSize voulue, QSize& entiere) {
    // The reader takes a copy of the file from a read-only buffer and is forced to the "tiff"
    // format rather than guessing it.
    QBuffer tampon;
    tampon.setData(fichier);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon, "tiff");
    // With auto-transform off, read() returns the pixels as stored, and the orientation is applied
    // by orienter only after reduction.
    lecteur.setAutoTransform(false);
    // The transformation taken from the file drives both the size swap below and the final
    // orienter call.
    const QImageIOHandler::Transformations t = lecteur.transformation();
    const QImage rangee = lecteur.read();
    // If Qt cannot read the file, the result is a null image and entiere is left untouched;
    // callers treat a null image as a refusal.
    if (rangee.isNull()) return {};
    const bool quart = tourne_d_un_quart(t);
    // When tourne_d_un_quart holds, width and height swap: a stored 101×77 image is shown as
    // 77×101.
    entiere = quart ? rangee.size().transposed() : rangee.size();
    // An empty request means the whole displayed size.
    const QSize v = voulue.isEmpty() ? entiere : voulue;
    // The reducer works in stored coordinates, so for a quarter turn the displayed request is
    // transposed back. For example, a request of 25×33 becomes 33×25 on the 101×77 stored grid.
    ReducteurBlocs reducteur =
        ReducteurBlocs::vers(rangee.size(), quart ? v.transposed() : v, rangee.hasAlphaChannel());
    // After ARGB32 conversion, each scanline is one QRgb per pixel, which is the layout verser
    // reads.
    const QImage argb = rangee.convertToFormat(QImage::Format_ARGB32);
    // Whole rows are fed from column 0, top to bottom, and each row is fed once.
    for (int y = 0; y < argb.height(); ++y) {
        reducteur.verser(0, y, argb.width(), reinterpret_cast<const QRgb*>(argb.constScanLine(y)));
    }
    QImage reduite = reducteur.terminer();
    // The stored image's color space is carried onto the reduced image before it is oriented and
    // delivered.
    reduite.setColorSpace(rangee.colorSpace());
    // Reduction comes first, then orientation, then delivery at the displayed size v.
    return livrer(orienter(reduite, t), Demande{v});
}

// Le plus grand écart d'un canal entre deux images de même taille, couleurs prémultipliées.
int ecart_max(const QImage& a, const QImage& b) {
    // In premultiplied form, colour under low alpha weighs only as much as it shows. Two pixels
    // with alpha 0 compare equal whatever their RGB.
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int ecart = 0;
    // Both images must have the same size, because pb is read with pa's dimensions.
    for (int y = 0; y < pa.height(); ++y) {
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb u = pa.pixel(x, y), v = pb.pixel(x, y);
            // The result is the worst of the four channels: (10,20,30,255) against (12,20,29,255)
            // gives 2.
            ecart = std::max({ecart, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                              std::abs(qBlue(u) - qBlue(v)), std::abs(qAlpha(u) - qAlpha(v))});
        }
    }
    return ecart;
}

// One comparison case: a label for failure messages, the libtiff writing options, and the stored
// size.
struct Cas {
    const char* quoi;
    PhotoTiff photo;
    // With tiles of 32, the default size gives 4×3 tiles, whose last column is 5 pixels wide and
    // last row 13 pixels tall.
    QSize taille{101, 77};  // rangée ; des côtés impairs qui ne tombent juste ni en tuiles ni en blocs
};

TEST(LecteurTiff, MontreCeQueMontraitQt) {
    const QColorSpace p3(QColorSpace::DisplayP3);
    // Fields not named in a case keep PhotoTiff's defaults. The last four cases replace the
    // default size.
    const Cas cas[] = {
        {"RGB sans compression, bandes de 16 lignes", {.lignes_par_bande = 16}},
        {"RGB LZW en une seule bande", {.compression = COMPRESSION_LZW}},
        {"RGB deflate, bandes de 5 lignes", {.compression = COMPRESSION_ADOBE_DEFLATE, .lignes_par_bande = 5}},
        {"RGB PackBits", {.compression = COMPRESSION_PACKBITS, .lignes_par_bande = 8}},
        {"JPEG (YCbCr) en bandes de 16 lignes", {.compression = COMPRESSION_JPEG, .lignes_par_bande = 16}},
        {"JPEG en une seule bande", {.compression = COMPRESSION_JPEG}},
        {"JPEG en tuiles de 32", {.compression = COMPRESSION_JPEG, .tuile = 32}},
        {"tuiles de 32 LZW, celles du bord rognées", {.compression = COMPRESSION_LZW, .tuile = 32}},
        {"tuiles de 48 deflate", {.compression = COMPRESSION_ADOBE_DEFLATE, .tuile = 48}},
        {"gris 8 bits", {.compression = COMPRESSION_LZW, .photometrie = PHOTOMETRIC_MINISBLACK}},
        {"gris 8 bits, blanc à zéro", {.photometrie = PHOTOMETRIC_MINISWHITE, .lignes_par_bande = 7}},
        {"gris 16 bits", {.photometrie = PHOTOMETRIC_MINISBLACK, .bits = 16}},
        {"gris 16 bits en tuiles",
         {.compression = COMPRESSION_LZW, .photometrie = PHOTOMETRIC_MINISBLACK, .bits = 16, .tuile = 32}},
        {"noir et blanc, 1 bit", {.photometrie = PHOTOMETRIC_MINISBLACK, .bits = 1}},
        {"noir et blanc, 1 bit, blanc à zéro, PackBits",
         {.compression = COMPRESSION_PACKBITS, .photometrie = PHOTOMETRIC_MINISWHITE, .bits = 1}},
        {"palette 8 bits", {.compression = COMPRESSION_LZW, .photometrie = PHOTOMETRIC_PALETTE}},
        {"palette 8 bits en tuiles",
         {.compression = COMPRESSION_PACKBITS, .photometrie = PHOTOMETRIC_PALETTE, .tuile = 16}},
        {"RGB 16 bits", {.compression = COMPRESSION_ADOBE_DEFLATE, .bits = 16}},
        {"RGBA alpha non associé", {.compression = COMPRESSION_LZW, .alpha = EXTRASAMPLE_UNASSALPHA}},
        {"RGBA alpha associé, en tuiles",
         {.compression = COMPRESSION_LZW, .alpha = EXTRASAMPLE_ASSOCALPHA, .tuile = 32}},
        {"RGBA alpha non précisé", {.alpha = EXTRASAMPLE_UNSPECIFIED, .lignes_par_bande = 10}},
        {"RGBA 16 bits alpha associé", {.bits = 16, .alpha = EXTRASAMPLE_ASSOCALPHA}},
        {"CMYK", {.compression = COMPRESSION_LZW, .photometrie = PHOTOMETRIC_SEPARATED}},
        {"RGB en plans séparés", {.compression = COMPRESSION_LZW, .lignes_par_bande = 9, .plans_separes = true}},
        {"RGBA en plans séparés, tuiles",
         {.compression = COMPRESSION_LZW, .alpha = EXTRASAMPLE_UNASSALPHA, .tuile = 32, .plans_separes = true}},
        {"profil Display P3", {.compression = COMPRESSION_LZW, .espace = p3}},
        {"profil Display P3, alpha, tourné (6)", {.alpha = EXTRASAMPLE_UNASSALPHA, .orientation = 6, .espace = p3}},
        {"orientation 1", {.orientation = 1}},
        {"orientation 2 (miroir)", {.orientation = 2}},
        {"orientation 3 (demi-tour), tuiles", {.compression = COMPRESSION_LZW, .tuile = 32, .orientation = 3}},
        {"orientation 4 (retournée)", {.compression = COMPRESSION_LZW, .orientation = 4}},
        {"orientation 5", {.orientation = 5}},
        {"orientation 6 (quart de tour horaire), JPEG", {.compression = COMPRESSION_JPEG, .orientation = 6}},
        {"orientation 7, tuiles", {.compression = COMPRESSION_LZW, .tuile = 16, .orientation = 7}},
        {"orientation 8 (quart de tour antihoraire)", {.lignes_par_bande = 4, .orientation = 8}},
        {"orientation 6, gris 16 bits", {.photometrie = PHOTOMETRIC_MINISBLACK, .bits = 16, .orientation = 6}},
        {"virgule flottante, bandes de 8 lignes", {.bits = 32, .lignes_par_bande = 8}},
        {"virgule flottante LZW en une bande, tournée (6)",
         {.compression = COMPRESSION_LZW, .bits = 32, .orientation = 6}},
        {"virgule flottante, alpha non associé", {.bits = 32, .alpha = EXTRASAMPLE_UNASSALPHA}},
        {"virgule flottante, alpha associé, deflate",
         {.compression = COMPRESSION_ADOBE_DEFLATE, .bits = 32, .alpha = EXTRASAMPLE_ASSOCALPHA}},
        {"virgule flottante, profil Display P3", {.bits = 32, .espace = p3}},
        {"demi-précision", {.bits = 16, .demi = true, .lignes_par_bande = 16}},
        {"un pixel", {}, {1, 1}},
        {"une seule ligne", {.compression = COMPRESSION_LZW}, {333, 1}},
        {"une seule colonne", {.compression = COMPRESSION_LZW}, {1, 50}},
        {"tuiles plus larges que l'image", {.compression = COMPRESSION_LZW, .tuile = 32}, {20, 50}},
    };
    for (const Cas& c : cas) {
        const QByteArray fichier = tiff_de(motif(c.taille), c.photo);
        // An empty result means libtiff could not write that combination, and the whole test stops
        // there.
        ASSERT_FALSE(fichier.isEmpty()) << c.quoi << " : libtiff n'a pas pu l'écrire";
        QSize montree;
        // This first full read fills montree, the displayed size from which the reduced requests
        // are derived.
        ASSERT_FALSE(vu_par_qt(fichier, {}, montree).isNull()) << c.quoi;
        // L'image entière, puis réduite à peu près au tiers et à une taille qui ne tombe pas juste.
        for (const QSize voulue : {QSize(), (montree / 3).expandedTo({1, 1}),
                                   QSize(montree.width() * 2 / 5 + 1, montree.height() / 4 + 1)}) {
            SCOPED_TRACE(std::string(c.quoi) + ", demandée " + std::to_string(voulue.width()) + " × " +
                         std::to_string(voulue.height()));
            QSize entiere;
            // The reference is rebuilt for each request, and entiere receives the displayed full
            // size.
            const QImage attendue = vu_par_qt(fichier, voulue, entiere);
            // The policy receives the full size the loader found and asks either for that size or
            // for voulue.
            const ImageChargee r = decoder_image(fichier, QStringLiteral("photo.tif"),
                                                 [&](QSize e) { return Demande{voulue.isEmpty() ? e : voulue}; });
            ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
            // The loader must report the displayed size, transposed for quarter-turn orientations.
            EXPECT_EQ(r.entiere, entiere);
            ASSERT_EQ(r.image.size(), attendue.size());
            // Un CMYK sans alpha est opaque, quel que soit le format que lui donne le lecteur de Qt
            // (ARGB32 plein dans Qt 6.4, RGB32 dans Qt 6.8).
            const bool cmyk_opaque = c.photo.photometrie == PHOTOMETRIC_SEPARATED && c.photo.alpha < 0;
            EXPECT_EQ(r.image.format(), cmyk_opaque ? QImage::Format_RGB32 : attendue.format());
            // A tolerance of 2 levels per premultiplied channel is allowed against Qt's pixels.
            EXPECT_LE(ecart_max(r.image, attendue), 2);
        }
    }
}

// Un gris avec alpha garde son alpha (le lecteur de Qt le perd, les transparences deviennent
// noires) : le gris du motif, et son alpha, en 8 ou 16 bits, associé ou non, en bandes ou en tuiles.
TEST(LecteurTiff, GrisAvecAlphaGardeSonAlpha) {
    // Qt is not the reference for grey with alpha, so the expected image is built by hand.
    const Cas cas[] = {
        {"8 bits, alpha non associé", {.photometrie = PHOTOMETRIC_MINISBLACK, .alpha = EXTRASAMPLE_UNASSALPHA}},
        {"8 bits, alpha associé, LZW",
         {.compression = COMPRESSION_LZW, .photometrie = PHOTOMETRIC_MINISBLACK, .alpha = EXTRASAMPLE_ASSOCALPHA}},
        {"16 bits, alpha non associé",
         {.photometrie = PHOTOMETRIC_MINISBLACK, .bits = 16, .alpha = EXTRASAMPLE_UNASSALPHA}},
        {"8 bits, blanc à zéro, en tuiles de 32",
         {.photometrie = PHOTOMETRIC_MINISWHITE, .alpha = EXTRASAMPLE_UNASSALPHA, .tuile = 32}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        const QImage source = motif(c.taille);
        QImage attendue(source.size(), QImage::Format_ARGB32);
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QRgb p = source.pixel(x, y);
                // qGray weights red, green and blue 11, 16 and 5 out of 32. The expected pixel
                // keeps the source alpha unchanged.
                const int g = qGray(p);
                attendue.setPixel(x, y, qRgba(g, g, g, qAlpha(p)));
            }
        }
        const QByteArray fichier = tiff_de(source, c.photo);
        ASSERT_FALSE(fichier.isEmpty());
        // No policy is passed, so the image is decoded at the loader's default request.
        const ImageChargee r = decoder_image(fichier, QStringLiteral("gris.tif"));
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        ASSERT_EQ(r.image.size(), attendue.size());
        // The alpha channel must survive the decoding, beyond the pixel comparison.
        EXPECT_TRUE(r.image.hasAlphaChannel());
        EXPECT_LE(ecart_max(r.image, attendue), 2);
    }
}

// Un TIFF à la main : en-tête, répertoire de neuf entrées juste après, puis les pixels RGB d'une
// seule bande ; l'ordre de la plupart des appareils, où couper le fichier coupe les pixels.
QByteArray tiff_a_la_main(quint32 largeur, quint32 hauteur, quint32 octets_de_pixels) {
    // The file opens with a little-endian ("II") header, magic 42, and the first directory at
    // offset 8.
    QByteArray f("II*\0\x08\0\0\0", 8);
    // Values are appended least significant byte first: 0x0102 becomes 02 01.
    const auto u16 = [&](quint16 v) { f.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](quint32 v) {
        u16(quint16(v & 0xFFFF));
        u16(quint16(v >> 16));
    };
    // Each directory entry is 12 bytes: tag, type, count, then four value bytes. A single type-3
    // short fills the first two of those bytes and is padded with zero. Any other entry stores its
    // 32-bit value there, which for BitsPerSample is an offset.
    const auto entree = [&](quint16 etiquette, quint16 type, quint32 n, quint32 valeur) {
        u16(etiquette);
        u16(type);
        u32(n);
        if (type == 3 && n == 1) {
            u16(quint16(valeur));
            u16(0);
        } else {
            u32(valeur);
        }
    };
    // The BitsPerSample offset is 8 header bytes + 2 count bytes + 108 entry bytes + 4
    // next-directory bytes = 122.
    const quint32 bits = 8 + 2 + 9 * 12 + 4;  // les trois BitsPerSample
    // The three shorts at 122 take 6 bytes, so the pixels start at 128.
    const quint32 pixels = bits + 6;
    // The nine entries are in ascending tag order: width, height, BitsPerSample, Compression 1,
    // Photometric 2, StripOffsets, SamplesPerPixel 3, RowsPerStrip equal to the height (one
    // strip), and StripByteCounts.
    u16(9);
    entree(256, 4, 1, largeur);
    entree(257, 4, 1, hauteur);
    entree(258, 3, 3, bits);
    entree(259, 3, 1, 1);
    entree(262, 3, 1, 2);
    entree(273, 4, 1, pixels);
    entree(277, 3, 1, 3);
    entree(278, 4, 1, hauteur);
    entree(279, 4, 1, octets_de_pixels);
    // A next-directory offset of 0 means the file has a single directory.
    u32(0);
    u16(8);
    u16(8);
    u16(8);
    // octets_de_pixels sets both the declared byte count and the bytes written, so the refusal
    // cases can claim dimensions that the data cannot hold.
    f.append(QByteArray(int(octets_de_pixels), '\x7F'));
    return f;
}

TEST(LecteurTiff, FichiersAbimesRefusesEnFrancais) {
    // The pixel data is 40×30×3 = 3600 bytes. The file is first shown to be accepted, so each
    // refusal below comes from the damage alone.
    const QByteArray entier = tiff_a_la_main(40, 30, 40 * 30 * 3);
    ASSERT_TRUE(decoder_image(entier, QStringLiteral("bon.tif")).ok());
    const QByteArray ecrit_par_libtiff = tiff_de(motif({200, 150}), {.compression = COMPRESSION_LZW});
    struct Refus {
        const char* quoi;
        QByteArray octets;
        const char* raison;
    };
    // The damage includes: 3100 of the 3600 pixel bytes kept; 40 bytes that end inside the
    // entries; a directory offset of 0xFFFF in a 72-byte file; a big-endian directory with zero
    // entries; a 40000-pixel side; and 30000×30000 pixels claimed with 30 bytes of data.
    const Refus refus[] = {
        {"pixels coupés", entier.left(entier.size() - 500), "le fichier est tronqué."},
        {"répertoire coupé", entier.left(40), "le fichier est tronqué."},
        {"répertoire en fin de fichier, perdu", ecrit_par_libtiff.left(ecrit_par_libtiff.size() / 2),
         "le fichier est tronqué."},
        {"en-tête seul", QByteArray("II*\0", 4), "le fichier est tronqué."},
        {"répertoire hors du fichier", QByteArray("II*\0\xFF\xFF\0\0", 8) + QByteArray(64, '\0'),
         "le fichier est tronqué."},
        {"répertoire de rien", QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray(64, '\0'), "l'image est endommagée"},
        {"côté au-delà des limites", tiff_a_la_main(40000, 1, 40000 * 3), "l'image est trop grande (40000 × 1 pixels"},
        {"dimensions impossibles pour le fichier", tiff_a_la_main(30000, 30000, 30),
         "les dimensions annoncées (30000 × 30000 pixels) sont impossibles"},
    };
    for (const Refus& r : refus) {
        const ImageChargee c = decoder_image(r.octets, QStringLiteral("abîmée.tif"));
        EXPECT_FALSE(c.ok()) << r.quoi;
        // The message must begin with the file name between guillemets, with no-break spaces,
        // followed by the reason. startsWith tolerates any detail that follows.
        EXPECT_TRUE(c.erreur.startsWith(QStringLiteral("Impossible d'ouvrir «\u00A0abîmée.tif\u00A0»\u00A0: ") +
                                        QString::fromUtf8(r.raison)))
            << r.quoi << " : " << c.erreur.toStdString();
    }
}

// Des échantillons en virgule flottante se montrent comme avant ; en tuiles, comme le lecteur de
// Qt les lit quand il les lit.
TEST(LecteurTiff, VirguleFlottanteCommeAvant) {
    // The source is a 64×48 image written with 32-bit samples.
    const QImage source = motif({64, 48});
    const QByteArray fichier = tiff_de(source, {.bits = 32});
    ASSERT_FALSE(fichier.isEmpty());
    const ImageChargee r = decoder_image(fichier, QStringLiteral("hdr.tif"));
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    // Converting the reference to RGB32 drops the motif's alpha, so the decoded float image is
    // compared with opaque pixels.
    EXPECT_LE(ecart_max(r.image, source.convertToFormat(QImage::Format_RGB32)), 2);
    const QByteArray en_tuiles = tiff_de(source, {.bits = 32, .tuile = 16});
    ASSERT_FALSE(en_tuiles.isEmpty());
    QSize entiere;
    // For tiles, only the outcome is checked: the loader succeeds exactly when Qt's reader returns
    // an image.
    EXPECT_EQ(decoder_image(en_tuiles, QStringLiteral("hdr.tif")).ok(), !vu_par_qt(en_tuiles, {}, entiere).isNull());
}

}  // namespace
}  // namespace taquin::essai
