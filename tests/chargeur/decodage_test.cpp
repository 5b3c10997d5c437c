// Décodage en mémoire (decoder_image) de fichiers fabriqués : limites, refus, choix du
// décodeur là où le format laisse une liberté.
#include "fabrique_bmp.h"

#include "chargeur/image.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace taquin::essai {
namespace {

// Feeds hand-built byte arrays to decoder_image and checks either the decoded pixels or the
// refusal text, which must contain an expected phrase and the file name passed in. BMP inputs come
// from the Bmp builder, whose octets() serializes the fixture. Some tests then patch header fields
// with ecrire_u32 so the header disagrees with the data. PNG, GIF and JPEG inputs are written by
// Qt or patched by hand to announce sizes their data cannot hold. Case tables loop over one check
// and pass a label that is appended to each failure message.
const QString nom = QStringLiteral("essai.bmp");

// Converts to std::string because gtest failure messages are streamed to std::ostream.
std::string texte(const QString& s) { return s.toStdString(); }

// Le refus attendu : pas d'image, et une phrase qui nomme le fichier et contient `motif`.
void attendre_refus(const ImageChargee& r, const QString& motif, const std::string& cas = {}) {
    // The optional case label is appended to each expectation, so a failure inside a loop says
    // which case failed.
    EXPECT_FALSE(r.ok()) << cas;
    EXPECT_TRUE(r.erreur.contains(motif)) << cas << " : « " << texte(r.erreur) << " »";
    EXPECT_TRUE(r.erreur.contains(nom)) << cas;
}

bool memes_pixels(const QImage& a, const QImage& b) {
    // Both sides are converted to ARGB32 because the decoder may return a different format than
    // the source image; the size check comes first so images of different sizes compare unequal
    // without the conversion.
    return a.size() == b.size() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

Bmp bmp_24_bits(const QImage& image) {
    // Only width, height and pixels are set; every other header field keeps the Bmp defaults.
    Bmp b;
    b.largeur = image.width();
    b.hauteur = image.height();
    b.pixels = lignes_24_bits(image);
    return b;
}

// 8 bits, 3 × 2 pixels (lignes de 3 octets + 1 de remplissage), palette de 4 couleurs.
Bmp bmp_8_bits() {
    Bmp b;
    b.largeur = 3;
    b.hauteur = 2;
    b.bits_par_pixel = 8;
    // Index 3 (white) is placed at (0, 1), which PaletteCourteSuffitSiAucunIndiceNeLaDepasse reads
    // back.
    b.palette = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    b.pixels = lignes_indexees({{0, 1, 2}, {3, 2, 1}}, 8);
    return b;
}

// RLE 8 bits de 4 × 2 pixels, palette de 2 couleurs.
Bmp bmp_rle8(const QByteArray& flux, qint32 hauteur = 2) {
    Bmp b;
    b.largeur = 4;
    b.hauteur = hauteur;
    b.bits_par_pixel = 8;
    // Compression 1 is RLE8 in the BMP format. The height parameter lets the RLE tests pass a
    // negative (top-down) or oversized height.
    b.compression = 1;
    b.palette = {qRgb(0, 0, 0), qRgb(200, 100, 50)};
    b.pixels = flux;
    return b;
}

TEST(DecodeurBmp, FichierCoupeEstDitTronque) {
    const QByteArray entier = bmp_8_bits().octets();
    // 14-byte file header, 40-byte info header, then 4 palette entries of 4 bytes: pixels start at
    // offset 70. Each row is 4 bytes, so the whole file is 78 bytes.
    const qsizetype debut_pixels = 14 + 40 + 4 * 4;
    struct Cas {
        qsizetype longueur;
        const char* ou;
    };
    for (const Cas& c :
         {Cas{2, "après la signature"}, Cas{10, "dans l'en-tête de fichier"}, Cas{16, "dans la taille d'en-tête"},
          Cas{40, "dans l'en-tête d'image"}, Cas{debut_pixels - 3, "dans la palette"},
          Cas{debut_pixels, "avant les pixels"}, Cas{debut_pixels + 5, "dans la première ligne"},
          Cas{entier.size() - 2, "dans la dernière ligne"}}) {
        // Each prefix ends before the last pixel byte, so every case must be refused with the same
        // "tronqué" wording rather than a format-specific error. For example, 76 bytes keeps only
        // two of the three pixel bytes of the last row.
        attendre_refus(decoder_image(entier.left(c.longueur), nom), QStringLiteral("tronqué"), c.ou);
    }
    // Seul manque le remplissage de la dernière ligne : l'image est complète.
    const ImageChargee r = decoder_image(entier.left(entier.size() - 1), nom);
    ASSERT_TRUE(r.ok()) << texte(r.erreur);
    // (2, 0) is the third pixel of the top row, index 2, blue.
    EXPECT_EQ(r.image.pixel(2, 0), qRgb(0, 0, 255));
}

TEST(DecodeurBmp, DimensionsHorsLimitesSontRefuseesSansDecoder) {
    struct Cas {
        const char* quoi;
        qint32 largeur, hauteur;
        quint16 bits;
        bool donnees;          // toutes les lignes sont présentes
        bool taille_complete;  // l'en-tête annonce la taille d'un fichier complet
        const char* motif;
    };
    const Cas cas[] = {
        {"en-tête menteur sur 100 octets", 30000, 30000, 24, false, false,
         "(30000 × 30000 pixels) sont impossibles pour un fichier de 100 octets"},
        {"géant coupé", 30000, 30000, 24, false, true, "trop grande (900 mégapixels"},
        {"photo de 100 Mpx coupée", 12000, 8334, 24, false, true, "tronqué"},
        {"121 Mpx complet", 11000, 11000, 1, true, true, "trop grande (121 mégapixels ; 120 au plus)"},
        {"côté de 40000 pixels", 40000, 2, 1, true, true,
         "trop grande (40000 × 2 pixels ; 32767 pixels de côté au plus)"},
    };
    for (const Cas& c : cas) {
        Bmp b;
        b.largeur = c.largeur;
        b.hauteur = c.hauteur;
        b.bits_par_pixel = c.bits;
        if (c.bits == 1) {
            b.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        }
        // Rows are padded to 4 bytes. For example, 11000 pixels at 1 bit give (11000 + 31) / 32 *
        // 4 = 1376 bytes per row.
        const qsizetype pas = (qsizetype(c.largeur) * c.bits + 31) / 32 * 4;
        const qsizetype complet = 14 + 40 + 4 * b.palette.size() + pas * c.hauteur;
        if (c.donnees) {
            b.pixels = QByteArray(pas * c.hauteur, '\0');
        } else {
            // Without data, the pixel array is 46 bytes, so the whole file is 100 bytes, matching
            // the "fichier de 100 octets" in the first case.
            b.pixels = QByteArray(100 - 54, '\0');
        }
        QByteArray octets = b.octets();
        if (c.taille_complete) {
            // Announcing the size of a complete file gets past the check against the announced
            // file size. That way the dimension limit (e.g. 11000 × 11000 = 121 million pixels
            // over the 120 allowed) or the missing data is what gets reported.
            ecrire_u32(octets, champ_taille_fichier, quint32(complet));
        }
        attendre_refus(decoder_image(octets, nom), QString::fromUtf8(c.motif), c.quoi);
    }
}

TEST(DecodeurBmp, PhotoDeCentMegapixelsSeCharge) {
    const int largeur = 12000;
    const int hauteur = 8334;
    Bmp b;
    b.largeur = largeur;
    b.hauteur = hauteur;
    // 12000 × 3 = 36000 bytes is already a multiple of 4, so rows carry no padding.
    const qsizetype pas = qsizetype(largeur) * 3;
    b.pixels = QByteArray(pas * hauteur, '\x40');
    // Repères : un pixel rouge en haut à gauche, un bleu en bas à droite.
    char* haut = b.pixels.data() + pas * (hauteur - 1);
    haut[2] = '\xFF';
    // The last pixel of the first stored row is the bottom-right pixel; byte 0 is blue.
    char* bas = b.pixels.data() + pas - 3;
    bas[0] = '\xFF';
    const QByteArray octets = b.octets();
    // Drops the fixture's own pixel array before decoding; octets already holds the encoded file.
    b.pixels.clear();

    const ImageChargee r = decoder_image(octets, nom);
    ASSERT_TRUE(r.ok()) << texte(r.erreur);
    EXPECT_EQ(r.image.size(), QSize(largeur, hauteur));
    EXPECT_EQ(r.image.pixel(0, 0), qRgb(0xFF, 0x40, 0x40));
    EXPECT_EQ(r.image.pixel(largeur - 1, hauteur - 1), qRgb(0x40, 0x40, 0xFF));
    EXPECT_EQ(r.image.pixel(largeur / 2, hauteur / 2), qRgb(0x40, 0x40, 0x40));
}

TEST(DecodeurBmp, PixelsSautesParLeRleSontTransparents) {
    // Ligne du bas : 2 pixels, puis saut d'une colonne et d'une ligne, 1 pixel, fin.
    const QByteArray flux(
        "\x02\x01"
        "\x00\x02\x01\x01"
        "\x01\x01"
        "\x00\x01",
        10);
    const ImageChargee r = decoder_image(bmp_rle8(flux).octets(), nom);
    ASSERT_TRUE(r.ok()) << texte(r.erreur);
    // Skipped pixels are left with alpha 0, so an RLE image with gaps must come back in a format
    // with an alpha channel.
    EXPECT_EQ(r.image.format(), QImage::Format_ARGB32);
    const QRgb c = qRgb(200, 100, 50);
    const QRgb vide = qRgba(0, 0, 0, 0);
    // Rows are stored bottom-up, so the first two pixels land in image row 1. After the skip of
    // one column and one line, the next pixel lands at x = 3 of row 0.
    const QRgb attendu[2][4] = {{vide, vide, vide, c}, {c, c, vide, vide}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(r.image.pixel(x, y), attendu[y][x]) << "(" << x << ", " << y << ")";
        }
    }

    // Sans saut, l'image est opaque.
    const QByteArray plein(
        "\x04\x01"
        "\x00\x00"
        "\x00\x04\x00\x01\x01\x00"
        "\x00\x01",
        12);
    const ImageChargee opaque = decoder_image(bmp_rle8(plein).octets(), nom);
    ASSERT_TRUE(opaque.ok()) << texte(opaque.erreur);
    // With every pixel written, the decoder returns an opaque format.
    EXPECT_EQ(opaque.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(opaque.image.pixel(1, 0), c);
}

TEST(DecodeurBmp, FluxRleIncoherentEstRefuse) {
    struct Cas {
        const char* quoi;
        QByteArray flux;
        const char* motif;
        qint32 hauteur = 2;
    };
    const Cas cas[] = {
        {"plage qui déborde de la ligne", QByteArray("\x05\x01\x00\x01", 4), "plage de pixels hors de l'image"},
        {"plage absolue qui déborde", QByteArray("\x00\x05\x01\x01\x01\x01\x01\x00\x00\x01", 10),
         "plage de pixels hors de l'image"},
        {"pixels au-delà de la dernière ligne", QByteArray("\x00\x00\x00\x00\x01\x01\x00\x01", 8),
         "plage de pixels hors de l'image"},
        {"déplacement hors de l'image", QByteArray("\x00\x02\x05\x00\x00\x01", 6), "déplacement hors de l'image"},
        {"couleur hors de la palette", QByteArray("\x02\x07\x00\x01", 4), "couleur absente de la palette"},
        {"couleur hors de la palette après un saut", QByteArray("\x00\x02\x01\x00\x02\x07\x00\x01", 8),
         "couleur absente de la palette"},
        {"flux coupé avant la fin de l'image", QByteArray("\x04\x01\x00\x00", 4), "tronqué"},
        {"plage absolue coupée", QByteArray("\x00\x04\x01\x01", 4), "tronqué"},
        {"image rangée de haut en bas", QByteArray("\x04\x01\x00\x00\x04\x01\x00\x01", 8), "rangée de haut en bas", -2},
        {"20000 lignes pour 4 octets de flux", QByteArray("\x00\x00\x00\x01", 4), "(4 × 20000 pixels) sont impossibles",
         20000},
    };
    // Le même refus à la taille entière et réduite (lignes versées à mesure).
    const Politique reduite = [](QSize entiere) { return Demande{QSize(2, std::max(1, entiere.height() / 2))}; };
    for (const Cas& c : cas) {
        for (const Politique& politique : {Politique(), reduite}) {
            attendre_refus(decoder_image(bmp_rle8(c.flux, c.hauteur).octets(), nom, politique),
                           QString::fromUtf8(c.motif), c.quoi);
        }
    }
}

TEST(DecodeurBmp, MasquesDeCouleurIncoherentsSontRefuses) {
    struct Cas {
        const char* quoi;
        quint16 bits;
        QList<quint32> masques;
        const char* motif;
    };
    const Cas cas[] = {
        {"rouge et vert se chevauchent", 16, {0xF800, 0x0FE0, 0x001F}, "se chevauchent"},
        {"bits non contigus", 16, {0xF000, 0x0A0F, 0x00F0}, "masque de couleur invalide"},
        {"masque plus large que le pixel", 16, {0x1F0000, 0x07E0, 0x001F}, "masque de couleur invalide"},
        {"aucun masque", 32, {0, 0, 0}, "tous vides"},
        {"masques sur 24 bits par pixel", 24, {0xFF0000, 0xFF00, 0xFF}, "masques de couleur sur 24 bits"},
    };
    for (const Cas& c : cas) {
        Bmp b;
        b.largeur = 2;
        b.hauteur = 2;
        b.bits_par_pixel = c.bits;
        // Compression 3 is BI_BITFIELDS, which makes the decoder read the three masks. The 16
        // bytes of 0x55 cover two rows of two pixels up to 32 bits, so refusals come from the
        // masks, not from truncation.
        b.compression = 3;
        b.masques = c.masques;
        b.pixels = QByteArray(2 * 8, '\x55');
        attendre_refus(decoder_image(b.octets(), nom), QString::fromUtf8(c.motif), c.quoi);
    }
}

TEST(DecodeurBmp, PaletteCourteSuffitSiAucunIndiceNeLaDepasse) {
    Bmp b = bmp_8_bits();
    ImageChargee r = decoder_image(b.octets(), nom);
    ASSERT_TRUE(r.ok()) << texte(r.erreur);
    EXPECT_EQ(r.image.pixel(0, 1), qRgb(255, 255, 255));

    // Index 4 is one past the 4-entry palette, so the refusal is triggered by a pixel value and
    // not by the palette length itself.
    b.pixels = lignes_indexees({{0, 1, 2}, {3, 4, 1}}, 8);  // 4 : au-delà des 4 couleurs
    attendre_refus(decoder_image(b.octets(), nom), QStringLiteral("couleur absente de la palette"));
}

TEST(DecodeurBmp, TableauDeBitmapsOs2MontreSaPremiereImage) {
    const QImage image = image_degradee(5, 3);
    const QByteArray seul = bmp_24_bits(image).octets();
    // En-tête « BA » de 14 octets, puis le BMP, dont la position des pixels compte depuis
    // le début du tableau.
    QByteArray tableau("BA", 2);
    // The "BA" header is 14 bytes. The test writes 14 into the 32-bit field at offset 2 and leaves
    // the rest zero.
    tableau.append(QByteArray(12, '\0'));
    ecrire_u32(tableau, 2, 14);
    QByteArray bm = seul;
    // The pixel offset is rewritten to count from the start of the whole array: 14 bytes of "BA"
    // header plus the 54-byte header of the embedded bitmap.
    ecrire_u32(bm, champ_position_pixels, 14 + 54);
    tableau.append(bm);

    const ImageChargee r = decoder_image(tableau, nom);
    ASSERT_TRUE(r.ok()) << texte(r.erreur);
    EXPECT_TRUE(memes_pixels(r.image, image));
}

// Un PNG de 1 × 1 dont l'en-tête annonce `largeur` × `hauteur`.
QByteArray png_annoncant(quint32 largeur, quint32 hauteur) {
    QByteArray png;
    QBuffer tampon(&png);
    tampon.open(QIODevice::WriteOnly);
    // Qt writes a valid PNG first; only the IHDR width and height are then overwritten, and its
    // CRC is recomputed so the chunk still passes its check.
    QImage(1, 1, QImage::Format_RGB32).save(&tampon, "PNG");
    // IHDR : longueur (8), type (12), largeur (16), hauteur (20), …, CRC (29).
    for (int i = 0; i < 4; ++i) {
        // PNG integers are big-endian: the most significant byte is written first.
        png[16 + i] = char(largeur >> (24 - 8 * i));
        png[20 + i] = char(hauteur >> (24 - 8 * i));
    }
    quint32 crc = 0xFFFFFFFF;
    // Standard CRC-32 (reflected polynomial 0xEDB88320) over the chunk type and its 13 data bytes,
    // offsets 12 to 28, as the PNG format requires for IHDR.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = char(crc >> (24 - 8 * i));
    }
    return png;
}

// Un GIF dont le canevas annonce `largeur` × `hauteur` pixels, et dont la seule image n'en fait qu'un.
QByteArray gif_canevas(quint16 largeur, quint16 hauteur) {
    QByteArray g("GIF89a");
    // GIF stores 16-bit values little-endian, low byte first.
    const auto mot = [&g](quint16 v) { g.append(char(v & 0xFF)).append(char(v >> 8)); };
    mot(largeur);
    mot(hauteur);
    g.append(QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9));  // palette de 2 couleurs
    g.append(',');
    // Image descriptor: position (0, 0) and size 1 × 1, whatever the canvas announces.
    mot(0), mot(0), mot(1), mot(1);
    g.append(QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7));  // un pixel, fin
    return g;
}

TEST(DecodeurQt, TailleAnnonceeEstVerifieeAvantDecodage) {
    // The unpadded 1 × 1 file must decode, which shows the patched header and recomputed CRC are
    // accepted when nothing is out of range.
    ASSERT_TRUE(decoder_image(png_annoncant(1, 1), nom).ok());
    // Des octets ajoutés après la fin du PNG grossissent le fichier sans changer l'image.
    const auto bourre = [](QByteArray png, qsizetype taille) {
        // Padding with zero bytes after the PNG raises the file size. This gets past the check of
        // announced size against file size, so the dimension limits are what get reported.
        return png.append(QByteArray(taille - png.size(), '\0'));
    };
    struct Cas {
        const char* quoi;
        QByteArray octets;
        const char* motif;
    };
    const Cas cas[] = {
        {"en-tête menteur", png_annoncant(40000, 40000), "(40000 × 40000 pixels) sont impossibles"},
        {"côté trop long", bourre(png_annoncant(40000, 40000), 100'000), "trop grande (40000 × 40000 pixels"},
        {"121 mégapixels", bourre(png_annoncant(11000, 11000), 10'000), "trop grande (121 mégapixels"},
        {"côté de deux millions", bourre(png_annoncant(2'000'000, 1), 1'000), "trop grande (2000000 × 1 pixels"},
        // Qt allouerait le canevas entier avant de regarder l'image qu'il contient.
        {"canevas GIF menteur", gif_canevas(16000, 16000), "(16000 × 16000 pixels) sont impossibles"},
        {"canevas GIF trop grand", bourre(gif_canevas(40000, 100), 1'000'000), "trop grande (40000 × 100 pixels"},
    };
    for (const Cas& c : cas) {
        attendre_refus(decoder_image(c.octets, nom), QString::fromUtf8(c.motif), c.quoi);
    }
}

// Une image de 1 bit, réduite sans jamais être convertie entière en 32 bits : ses moitiés
// blanche et noire restent à leur place.
TEST(DecodeurQt, PngDUnBitReduitGardeSesPixels) {
    QImage source(10000, 10000, QImage::Format_Mono);
    // Fill value 1 sets every pixel to colour-table index 1 (black). The memset then clears 625
    // bytes × 8 = 5000 pixels per row to index 0 (white).
    source.fill(1);
    for (int y = 0; y < source.height(); ++y)
        std::memset(source.scanLine(y), 0, 625);  // les 5000 premiers pixels de chaque ligne
    source.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    QByteArray png;
    {
        QBuffer tampon(&png);
        tampon.open(QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(&tampon, "PNG"));
    }
    const ImageChargee r =
        decoder_image(png, QStringLiteral("un bit.png"), [](QSize) { return Demande{QSize(999, 999)}; });
    ASSERT_TRUE(r.ok()) << texte(r.erreur);
    ASSERT_EQ(r.image.size(), QSize(999, 999));
    EXPECT_EQ(r.image.pixel(200, 500), qRgb(255, 255, 255));
    EXPECT_EQ(r.image.pixel(800, 500), qRgb(0, 0, 0));
}

TEST(DecodeurQt, PhotoJpegDeCentMegapixelsSeCharge) {
    // Le plafond d'allocation par défaut des lecteurs de Qt refuserait une telle photo.
    QByteArray jpeg;
    {
        QImage source(12000, 8334, QImage::Format_RGB32);
        source.fill(qRgb(200, 30, 90));
        QBuffer tampon(&jpeg);
        tampon.open(QIODevice::WriteOnly);
        // Quality 50 is lossy, so the colour checks below allow a tolerance of 8 per channel.
        ASSERT_TRUE(source.save(&tampon, "JPEG", 50));
    }
    const ImageChargee r = decoder_image(jpeg, QStringLiteral("photo.jpg"));
    ASSERT_TRUE(r.ok()) << texte(r.erreur);
    EXPECT_EQ(r.image.size(), QSize(12000, 8334));
    const QRgb c = r.image.pixel(6000, 4000);
    EXPECT_NEAR(qRed(c), 200, 8);
    EXPECT_NEAR(qGreen(c), 30, 8);
    EXPECT_NEAR(qBlue(c), 90, 8);
}

TEST(DecodeurImage, CeQuiNEstPasUneImageEstRefuse) {
    struct Cas {
        const char* quoi;
        QByteArray octets;
        const char* motif;
    };
    const Cas cas[] = {
        {"texte", QByteArray("Bonjour, ceci est une lettre."), "ce n'est pas une image reconnue"},
        {"octets quelconques", QByteArray("\x13\x37\x00\xFE\x42\x99\x01", 7), "ce n'est pas une image reconnue"},
        {"tableau OS/2 sans bitmap",
         QByteArray("BA\x1c\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                    "XX",
                    16),
         "ce n'est pas une image reconnue"},
        {"icône OS/2",
         QByteArray("BA\x1c\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                    "CI",
                    16),
         "n'est pas pris en charge (icône ou pointeur OS/2)"},
        {"vide", QByteArray(), "le fichier est vide"},
    };
    for (const Cas& c : cas) {
        // An empty input gets its own message instead of the generic "not an image" one.
        attendre_refus(decoder_image(c.octets, nom), QString::fromUtf8(c.motif), c.quoi);
    }
}

}  // namespace
}  // namespace taquin::essai
