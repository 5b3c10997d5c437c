// Chargement à la taille où l'image sera montrée : BMP réduits pendant leur lecture, JPEG
// décodés réduits, autres formats lus par Qt puis lissés. Le résultat a exactement la taille
// voulue et ressemble à la lecture entière de Qt lissée à cette taille ; à la taille entière,
// ce sont les pixels du décodage entier.
#include "fabrique_bmp.h"

#include "chargeur/formats/bmp/bmp.h"
#include "chargeur/image.h"
#include "chargeur/source.h"
#include "fabrique_photos.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace taquin::essai {
namespace {

// Converts a QString to std::string so failure messages can be streamed into gtest assertions.
std::string texte(const QString& s) { return s.toStdString(); }

// Une « photo » : dégradés doux, et un damier de 13 × 11 cases décalé du coin, dont les bords
// nets montrent un retournement, un décalage ou des canaux permutés.
QImage photo(int largeur, int hauteur, bool alpha = false) {
    // The alpha version falls from 255 at the left edge towards 55 at the right, since a = 255 -
    // 200 * x / largeur; the opaque version keeps 255 everywhere.
    QImage image(largeur, hauteur, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Cell sizes are clamped to at least 1 so that images narrower than 13 or shorter than 11
    // pixels do not divide by zero; for a width of 1001, cx is 77.
    const int cx = std::max(1, largeur / 13);
    const int cy = std::max(1, hauteur / 11);
    for (int y = 0; y < hauteur; ++y) {
        auto* ligne = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < largeur; ++x) {
            // The offsets cx / 3 and cy / 5 push the cell edges off the origin, so a mirrored or
            // shifted decode lands on a different cell pattern instead of an identical one; with
            // cx = 77, x = 0 gives 25 / 77 = 0 and the first edge falls at x = 52.
            const bool clair = ((x + cx / 3) / cx + (y + cy / 5) / cy) % 2 == 0;
            // Red rises from 30 towards 220 across the width and blue from 20 towards 220 down the
            // height, so both gradients stay inside 0..255 for any size.
            const int r = 30 + 190 * x / largeur;
            const int g = clair ? 200 : 60;
            const int b = 20 + 200 * y / hauteur;
            const int a = alpha ? 255 - 200 * x / largeur : 255;
            ligne[x] = qRgba(r, g, b, a);
        }
    }
    return image;
}

// La même en 216 couleurs (cube 6 × 6 × 6) : ses indices, et l'image qu'ils font.
QList<QRgb> palette_cube() {
    QList<QRgb> p;
    for (int i = 0; i < 216; ++i) {
        // Index i encodes red as i / 36, green as i / 6 % 6 and blue as i % 6, each level 0..5
        // scaled by 51 to reach 0..255; i = 43 gives levels 1, 1, 1, so qRgb(51, 51, 51).
        p.append(qRgb(51 * (i / 36), 51 * (i / 6 % 6), 51 * (i % 6)));
    }
    return p;
}

QList<QList<int>> indices_cube(const QImage& image) {
    QList<QList<int>> indices;
    for (int y = 0; y < image.height(); ++y) {
        QList<int> ligne;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Rounds a channel to the nearest multiple of 51, so the index computed below matches
            // the palette_cube order; v = 200 gives 225 / 51 = 4, which is level 204.
            const auto niveau = [](int v) { return (v + 25) / 51; };
            ligne.append(36 * niveau(qRed(c)) + 6 * niveau(qGreen(c)) + niveau(qBlue(c)));
        }
        indices.append(ligne);
    }
    return indices;
}

// En 16 couleurs (4 rouges, 2 verts, 2 bleus), pour le RLE 4 bits.
QList<QRgb> palette_16() {
    QList<QRgb> p;
    for (int i = 0; i < 16; ++i) {
        // Bits 2 and 3 hold a red level scaled by 85, bit 1 picks green 200 or 60, and bit 0 picks
        // blue 220 or 20; photo's green is exactly 200 or 60, so the checkerboard survives this
        // reduction.
        p.append(qRgb(85 * (i / 4), i / 2 % 2 ? 200 : 60, i % 2 ? 220 : 20));
    }
    return p;
}

QList<QList<int>> indices_16(const QImage& image) {
    QList<QList<int>> indices;
    for (int y = 0; y < image.height(); ++y) {
        QList<int> ligne;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // This inverts palette_16: red is rounded to the nearest step of 85, and green and
            // blue are thresholded; for r = 100, g = 200, b = 150, the index is 4 * 1 + 2 + 1 = 7.
            ligne.append(4 * ((qRed(c) + 42) / 85) + 2 * (qGreen(c) > 130) + (qBlue(c) > 120));
        }
        indices.append(ligne);
    }
    return indices;
}

// Les pixels des indices ; transparents là où l'indice est négatif (pixel sauté du RLE).
QImage image_des_indices(const QList<QList<int>>& indices, const QList<QRgb>& palette) {
    // Width comes from the first row, so indices must be non-empty and all rows must have the same
    // length.
    QImage image(int(indices[0].size()), int(indices.size()), QImage::Format_ARGB32);
    bool opaque = true;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int i = indices[y][x];
            // A negative index, a skipped pixel, becomes fully transparent black; every other
            // index is looked up in the palette without a range check.
            image.setPixel(x, y, i < 0 ? qRgba(0, 0, 0, 0) : palette[i]);
            opaque = opaque && i >= 0;
        }
    }
    // The expected image keeps an alpha channel only when some pixel was skipped, which lets
    // callers compare hasAlphaChannel with the decoder's choice.
    return opaque ? image.convertToFormat(QImage::Format_RGB32) : image;
}

// L'image telle qu'un BMP 5-6-5 la garde, chaque canal ramené sur 8 bits.
QImage en_565(const QImage& image) {
    QImage r(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Keeps only the top `bits` bits of the channel, then stretches them back to 0..255
            // with rounding; v = 200 with 5 bits gives 25, then (25 * 255 + 15) / 31 = 206, and
            // with 6 bits gives 50, then (12750 + 31) / 63 = 202.
            const auto canal = [](int v, int bits) {
                const int max = (1 << bits) - 1;
                return ((v >> (8 - bits)) * 255 + max / 2) / max;
            };
            r.setPixel(x, y, qRgb(canal(qRed(c), 5), canal(qGreen(c), 6), canal(qBlue(c), 5)));
        }
    }
    return r;
}

// Un BMP fabriqué, et l'image entière que son décodage doit donner.
struct BmpFabrique {
    // Bytes of the whole BMP file as written to disk.
    QByteArray octets;
    // Full-size image that an exact decode of those bytes must reproduce, after any loss caused by
    // quantization or bit depth.
    QImage entiere;
};

struct VarianteBmp {
    const char* nom;
    // Receives the opaque photo at full size and returns the file together with its expected
    // decode.
    std::function<BmpFabrique(const QImage&)> fabriquer;
};

// Each entry builds a Bmp from the same photo with a different pixel layout, so every decoding
// path is checked against the same sizes and tolerances.
const VarianteBmp variantes_bmp[] = {
    {"24 bits de bas en haut",
     [](const QImage& image) {
         Bmp b;
         b.largeur = image.width();
         b.hauteur = image.height();
         b.pixels = lignes_rgb(image, 24, false);
         return BmpFabrique{b.octets(), image};
     }},
    {"24 bits de haut en bas",
     [](const QImage& image) {
         Bmp b;
         b.largeur = image.width();
         // A negative height marks a top-down BMP under the format's rules, and it is paired here
         // with lignes_rgb's last argument set to true.
         b.hauteur = -image.height();
         b.pixels = lignes_rgb(image, 24, true);
         return BmpFabrique{b.octets(), image};
     }},
    {"32 bits",
     [](const QImage& image) {
         Bmp b;
         b.largeur = image.width();
         b.hauteur = image.height();
         b.bits_par_pixel = 32;
         b.pixels = lignes_rgb(image, 32, false);
         return BmpFabrique{b.octets(), image};
     }},
    {"32 bits avec alpha (V4)",
     [](const QImage& opaque) {
         // This variant ignores the opaque input's pixels and builds an alpha photo of the same
         // size; its expected image is that alpha photo.
         const QImage image = photo(opaque.width(), opaque.height(), true);
         Bmp b;
         b.largeur = image.width();
         b.hauteur = image.height();
         b.bits_par_pixel = 32;
         // Compression 3 is BI_BITFIELDS, and the 108-byte header is the V4 header, which carries
         // the four masks for red, green, blue and alpha that follow.
         b.compression = 3;
         b.taille_entete = 108;
         b.masques = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
         b.pixels = lignes_rgb(image, 32, false);
         return BmpFabrique{b.octets(), image};
     }},
    {"16 bits 5-6-5",
     [](const QImage& image) {
         Bmp b;
         b.largeur = image.width();
         b.hauteur = image.height();
         b.bits_par_pixel = 16;
         b.compression = 3;
         // These masks give a 5-6-5 layout, so the expected image is en_565 of the photo rather
         // than the photo, because the low bits of each channel are lost.
         b.masques = {0xF800, 0x07E0, 0x001F};
         b.pixels = lignes_565(image);
         return BmpFabrique{b.octets(), en_565(image)};
     }},
    {"8 bits à palette",
     [](const QImage& image) {
         const QList<QList<int>> indices = indices_cube(image);
         Bmp b;
         b.largeur = image.width();
         b.hauteur = image.height();
         b.bits_par_pixel = 8;
         b.palette = palette_cube();
         b.pixels = lignes_indexees(indices, 8);
         // The expected image is rebuilt from the quantized indices, because the palette colours
         // differ from the photo's gradients.
         return BmpFabrique{b.octets(), image_des_indices(indices, b.palette)};
     }},
    {"RLE 8 bits",
     [](const QImage& image) {
         const QList<QList<int>> indices = indices_cube(image);
         Bmp b;
         b.largeur = image.width();
         b.hauteur = image.height();
         b.bits_par_pixel = 8;
         // Compression 1 is RLE8 in BMP; the RLE 4-bit variant below uses 2.
         b.compression = 1;
         b.palette = palette_cube();
         b.pixels = flux_rle8(indices);
         return BmpFabrique{b.octets(), image_des_indices(indices, b.palette)};
     }},
    {"RLE 8 bits, plages absolues",
     [](const QImage& image) {
         const QList<QList<int>> indices = indices_cube(image);
         Bmp b;
         b.largeur = image.width();
         b.hauteur = image.height();
         b.bits_par_pixel = 8;
         b.compression = 1;
         b.palette = palette_cube();
         // The same indices pass through a second encoder, which the variant's name says emits
         // absolute runs, so the decoder sees both kinds of stream.
         b.pixels = flux_rle(indices, 8);
         return BmpFabrique{b.octets(), image_des_indices(indices, b.palette)};
     }},
    {"RLE 4 bits",
     [](const QImage& image) {
         const QList<QList<int>> indices = indices_16(image);
         Bmp b;
         b.largeur = image.width();
         b.hauteur = image.height();
         b.bits_par_pixel = 4;
         b.compression = 2;
         b.palette = palette_16();
         b.pixels = flux_rle(indices, 4);
         return BmpFabrique{b.octets(), image_des_indices(indices, b.palette)};
     }},
};

// Écart moyen par canal dans `zone` (toute l'image si vide), couleurs posées sur du noir
// (l'alpha multiplie chaque canal).
double ecart_moyen(const QImage& image, const QImage& reference, QRect zone = {}) {
    // Both images are premultiplied before comparison, so a transparent pixel counts as black
    // whatever colour it stores.
    const QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A default QRect is empty, which stands for the whole image.
    if (zone.isEmpty()) {
        zone = a.rect();
    }
    double somme = 0;
    // QRect's bottom() and right() are inclusive, hence the <= bounds.
    for (int y = zone.top(); y <= zone.bottom(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = zone.left(); x <= zone.right(); ++x) {
            somme += std::abs(qRed(la[x]) - qRed(lb[x])) + std::abs(qGreen(la[x]) - qGreen(lb[x])) +
                     std::abs(qBlue(la[x]) - qBlue(lb[x])) + std::abs(qAlpha(la[x]) - qAlpha(lb[x]));
        }
    }
    // Averages over 4 channels times the pixel count; a 2 × 1 zone with a total difference of 12
    // gives 12 / 8 = 1.5.
    return somme / (4.0 * zone.width() * zone.height());
}

// Les bords droit et bas, où les blocs incomplets font leur moyenne sur moins de pixels.
QRect colonne_droite(QSize t) { return QRect(t.width() - 1, 0, 1, t.height()); }
// Pairs with colonne_droite to isolate the bottom row of the result, where partial blocks make the
// looser tolerances necessary.
QRect ligne_du_bas(QSize t) { return QRect(0, t.height() - 1, t.width(), 1); }

// Qt's smooth scaling with the aspect ratio ignored, giving a reference of exactly the requested
// size.
QImage lissee(const QImage& image, QSize taille) {
    return image.scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Loaded images must come back as ARGB32 or RGB32, whatever the source format.
bool format_rendu(const QImage& image) {
    return image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
}

bool memes_pixels(const QImage& a, const QImage& b) {
    // Sizes are compared first, then both images are converted to ARGB32 so that RGB32 and ARGB32
    // results with equal pixels still match.
    return a.size() == b.size() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

class ChargementReduit : public testing::Test {
protected:
    // Every test writes into this directory, so a failure to create it stops the test at once.
    void SetUp() override { ASSERT_TRUE(dossier_.isValid()); }

    // Errors on open or write are reported without stopping the test; f closes when it goes out of
    // scope, so the bytes are on disk before the caller loads the returned path.
    QString ecrire(const QString& nom, const QByteArray& octets) const {
        QFile f(dossier_.filePath(nom));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(octets), octets.size());
        return f.fileName();
    }

    // Charge `chemin` à `voulue` ; `recue` garde la taille entière que le chargeur a annoncée.
    static ImageChargee charger(const QString& chemin, QSize voulue, QSize* recue = nullptr) {
        // The policy is called with the full size the loader found, records it when asked, and
        // always requests `voulue`, whatever that size is.
        return charger_image(chemin, [=](QSize entiere) {
            if (recue != nullptr) {
                *recue = entiere;
            }
            return Demande{voulue};
        });
    }

    // Temporary directory owned by the fixture and removed along with it.
    QTemporaryDir dossier_;
};

// Tailles que les blocs ne divisent pas ; 1503 × 1001 passe par deux fils.
struct CasTaille {
    QSize entiere;
    QSize voulue;
};
const CasTaille tailles_bmp[] = {
    {{1001, 751}, {300, 225}},   // blocs de 3 × 3, restes de 2 et 1
    {{1503, 1001}, {500, 333}},  // blocs de 3 × 3 sur deux fils
    {{997, 743}, {997, 371}},    // une seule direction réduite
    {{640, 480}, {639, 479}},    // presque rien : pas de bloc, le lissage seul
};

// Every BMP variant is checked at every size in tailles_bmp; `cas` names the variant and sizes in
// each failure message.
TEST_F(ChargementReduit, BmpReduitRessembleALaLectureEntiereLissee) {
    for (const VarianteBmp& v : variantes_bmp) {
        for (const CasTaille& t : tailles_bmp) {
            const std::string cas = std::string(v.nom) + ", " + std::to_string(t.entiere.width()) + "×" +
                                    std::to_string(t.entiere.height()) + " → " + std::to_string(t.voulue.width()) +
                                    "×" + std::to_string(t.voulue.height());
            const BmpFabrique f = v.fabriquer(photo(t.entiere.width(), t.entiere.height()));
            QSize recue;
            // Each iteration overwrites the same photo.bmp in the fixture directory.
            const ImageChargee r = charger(ecrire(QStringLiteral("photo.bmp"), f.octets), t.voulue, &recue);
            ASSERT_TRUE(r.ok()) << cas << " : " << texte(r.erreur);
            // The size passed to the policy and the size stored in the result must both be the
            // file's full size, not the requested one.
            EXPECT_EQ(recue, t.entiere) << cas;
            EXPECT_EQ(r.entiere, t.entiere) << cas;
            ASSERT_EQ(r.image.size(), t.voulue) << cas;
            EXPECT_TRUE(format_rendu(r.image)) << cas;
            // The reference is Qt's smoothing of the expected decode rather than of the photo, so
            // losses from palettes or 5-6-5 do not count against the reduction.
            const QImage reference = lissee(f.entiere, t.voulue);
            EXPECT_LT(ecart_moyen(r.image, reference), 1.5) << cas;
            // The right column and bottom row get a looser bound of 5.0 against 1.5 for the whole
            // image, because partial blocks there average fewer pixels.
            EXPECT_LT(ecart_moyen(r.image, reference, colonne_droite(t.voulue)), 5.0) << cas;
            EXPECT_LT(ecart_moyen(r.image, reference, ligne_du_bas(t.voulue)), 5.0) << cas;
        }
    }
}

// When the requested size equals the full size, BMP results must match the expected pixels
// exactly, including at 1503 × 1001, the size the table above marks as read by two threads.
TEST_F(ChargementReduit, TailleEntiereDonneLesPixelsDuDecodageEntier) {
    for (const VarianteBmp& v : variantes_bmp) {
        for (const QSize taille : {QSize(31, 17), QSize(1503, 1001)}) {
            const BmpFabrique f = v.fabriquer(photo(taille.width(), taille.height()));
            const QString chemin = ecrire(QStringLiteral("photo.bmp"), f.octets);
            const ImageChargee r = charger(chemin, taille);
            ASSERT_TRUE(r.ok()) << v.nom << " : " << texte(r.erreur);
            EXPECT_TRUE(format_rendu(r.image)) << v.nom;
            EXPECT_TRUE(memes_pixels(r.image, f.entiere)) << v.nom << ", " << taille.width();
            // The one-argument charger_image, which has no policy, must give the same pixels as a
            // request at full size.
            EXPECT_TRUE(memes_pixels(r.image, charger_image(chemin).image)) << v.nom;
        }
    }
    // JPEG et PNG : les pixels de la lecture entière de Qt.
    const QImage source = photo(803, 601);
    for (const char* format : {"JPEG", "PNG"}) {
        const QString chemin = dossier_.filePath(QStringLiteral("photo.") + QString::fromLatin1(format).toLower());
        ASSERT_TRUE(source.save(chemin, format, 90));
        const ImageChargee r = charger(chemin, source.size());
        ASSERT_TRUE(r.ok()) << format << " : " << texte(r.erreur);
        // At full size, JPEG and PNG must give exactly Qt's own read converted to RGB32, and the
        // same as a load without a policy.
        EXPECT_EQ(r.image, QImage(chemin).convertToFormat(QImage::Format_RGB32)) << format;
        EXPECT_EQ(r.image, charger_image(chemin).image) << format;
    }
}

TEST_F(ChargementReduit, AutresFormatsReduitsRessemblentALaLectureEntiereLissee) {
    struct Cas {
        const char* quoi;
        const char* nom;
        QSize entiere;
        QSize voulue;
        // These per-case limits replace the fixed 1.5 used for BMP, one for each format.
        double ecart_max;  // réduits en décodant (libjpeg, libwebp) ou par blocs au fil du décodage (PNG, TIFF,
                           // comme un BMP), JPEG, WebP, PNG et TIFF s'écartent un peu d'un lissage de Qt
    };
    const Cas cas[] = {
        {"JPEG à 1/2", "photo.jpg", {1600, 1200}, {799, 599}, 3.0},
        {"JPEG à 1/4", "photo.jpg", {1600, 1200}, {400, 300}, 3.0},
        {"JPEG à 1/8, côtés impairs", "photo.jpg", {1603, 1201}, {123, 91}, 3.0},
        {"JPEG à 1/2, côtés impairs", "photo.jpg", {1001, 751}, {333, 250}, 3.0},
        {"PNG", "photo.png", {1001, 751}, {300, 225}, 1.5},
        {"WebP avec pertes", "photo.webp", {801, 601}, {200, 150}, 1.5},
        // Réduit par blocs au décodage, comme un BMP, qui s'écarte ici autant (2,04) du lissage
        // de l'image entière ; l'égalité avec Qt réduit de même est vérifiée dans tiff_test.cpp.
        {"TIFF", "photo.tif", {801, 601}, {200, 150}, 2.5},
    };
    for (const Cas& c : cas) {
        const QString chemin = dossier_.filePath(QString::fromUtf8(c.nom));
        // A null format lets Qt choose the writer from the file suffix; if no writer exists for
        // WebP or TIFF, save returns false and the assertion stops the test.
        ASSERT_TRUE(photo(c.entiere.width(), c.entiere.height()).save(chemin, nullptr, 92)) << c.quoi;
        QSize recue;
        const ImageChargee r = charger(chemin, c.voulue, &recue);
        ASSERT_TRUE(r.ok()) << c.quoi << " : " << texte(r.erreur);
        EXPECT_EQ(recue, c.entiere) << c.quoi;
        EXPECT_EQ(r.entiere, c.entiere) << c.quoi;
        ASSERT_EQ(r.image.size(), c.voulue) << c.quoi;
        EXPECT_TRUE(format_rendu(r.image)) << c.quoi;
        // The reference is Qt's read of the saved file, so lossy compression affects both sides
        // and only the reduction is measured.
        EXPECT_LT(ecart_moyen(r.image, lissee(QImage(chemin), c.voulue)), c.ecart_max) << c.quoi;
    }
}

TEST_F(ChargementReduit, JpegTourneParExifEstReduitDansLeBonSens) {
    // 300 × 200 rangés, 200 × 300 montrés.
    QByteArray jpeg;
    {
        QBuffer tampon(&jpeg);
        tampon.open(QIODevice::WriteOnly);
        ASSERT_TRUE(photo(300, 200).save(&tampon, "JPEG", 92));
    }
    // Orientation 6 under the EXIF standard means the stored image is turned 90° clockwise for
    // display, so the stored 300 × 200 is shown as 200 × 300.
    const QString chemin = ecrire(QStringLiteral("tournée.jpg"), avec_orientation(jpeg, 6));
    QImageReader qt(chemin);
    // Qt applies the orientation itself, giving the displayed image that the loader's output must
    // resemble.
    qt.setAutoTransform(true);
    const QImage entiere = qt.read();
    ASSERT_EQ(entiere.size(), QSize(200, 300));

    // 60 × 290 does not keep the 2 : 3 proportion, so each axis is reduced by a different factor.
    for (const QSize voulue : {QSize(50, 75), QSize(100, 150), QSize(60, 290)}) {
        QSize recue;
        const ImageChargee r = charger(chemin, voulue, &recue);
        ASSERT_TRUE(r.ok()) << texte(r.erreur);
        // The policy sees the displayed size after rotation, not the stored 300 × 200.
        EXPECT_EQ(recue, QSize(200, 300));
        EXPECT_EQ(r.entiere, QSize(200, 300));
        ASSERT_EQ(r.image.size(), voulue);
        EXPECT_LT(ecart_moyen(r.image, lissee(entiere, voulue)), 2.5) << voulue.width();
    }
}

TEST_F(ChargementReduit, CouleursDuPngConvertiesApresLaReduction) {
    // Un espace de gamma 1,0 déclaré : les tons moyens s'éclaircissent nettement en sRGB.
    QImage source = photo(400, 300);
    // Declares sRGB primaries with a linear transfer (gamma 1.0), so converting to sRGB brightens
    // the mid-tones.
    source.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, 1.0f));
    const QString chemin = dossier_.filePath(QStringLiteral("linéaire.png"));
    ASSERT_TRUE(source.save(chemin, "PNG"));
    // Qt reads the declared colour space back from the file; the assertion checks it survived
    // saving before it is used for conversion.
    QImage reference = QImage(chemin);
    ASSERT_TRUE(reference.colorSpace().isValid());
    reference.convertToColorSpace(QColorSpace::SRgb);

    const ImageChargee entiere = charger_image(chemin);
    ASSERT_TRUE(entiere.ok()) << texte(entiere.erreur);
    // Converti par lcms2, la référence par Qt : à 1 près, chacun arrondit à sa façon.
    ASSERT_EQ(entiere.image.size(), reference.size());
    int ecart = 0;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb a = entiere.image.pixel(x, y), b = reference.pixel(x, y);
            ecart = std::max({ecart, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    // A full load must agree with Qt's sRGB conversion to within 1 on every channel of every
    // pixel.
    EXPECT_LE(ecart, 1);

    const ImageChargee r = charger(chemin, QSize(100, 75));
    ASSERT_TRUE(r.ok()) << texte(r.erreur);
    EXPECT_LT(ecart_moyen(r.image, lissee(reference, QSize(100, 75))), 2.0);
    // A mean difference above 20 from the unconverted source shows that the reduced image was
    // converted, not just scaled.
    EXPECT_GT(ecart_moyen(r.image, lissee(source, QSize(100, 75))), 20.0);  // converti, pas laissé tel quel
}

TEST_F(ChargementReduit, ImageAgrandieQuandOnLaVeutPlusGrande) {
    // Entry 0 is the 24-bit bottom-up BMP.
    const BmpFabrique bmp = variantes_bmp[0].fabriquer(photo(40, 30));
    const QString png = dossier_.filePath(QStringLiteral("petite.png"));
    ASSERT_TRUE(photo(40, 30).save(png));
    // Enlarging from 40 × 30 to 120 × 90 must still give the exact size and stay within a mean
    // difference of 1 from Qt's smooth scaling.
    for (const QString& chemin : {ecrire(QStringLiteral("petite.bmp"), bmp.octets), png}) {
        const ImageChargee r = charger(chemin, QSize(120, 90));
        ASSERT_TRUE(r.ok()) << texte(r.erreur);
        EXPECT_EQ(r.image.size(), QSize(120, 90));
        EXPECT_LT(ecart_moyen(r.image, lissee(photo(40, 30), QSize(120, 90))), 1.0);
    }
}

TEST_F(ChargementReduit, TailleVoulueImpossibleEstRefusee) {
    const QString bmp = ecrire(QStringLiteral("photo.bmp"), variantes_bmp[0].fabriquer(photo(40, 30)).octets);
    const QString jpeg = dossier_.filePath(QStringLiteral("photo.jpg"));
    const QString png = dossier_.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo(40, 30).save(jpeg));
    ASSERT_TRUE(photo(40, 30).save(png));
    struct Cas {
        QSize voulue;
        const char* motif;
    };
    // Zero, negative, very wide and very large requests are each expected to fail for BMP, JPEG
    // and PNG alike.
    const Cas cas[] = {
        {{0, 0}, "(0 × 0 pixels)"},
        {{-5, 10}, "(-5 × 10 pixels)"},
        {{40000, 10}, "(40000 × 10 pixels)"},
        {{11000, 11000}, "(11000 × 11000 pixels)"},
    };
    for (const QString& chemin : {bmp, jpeg, png}) {
        for (const Cas& c : cas) {
            const ImageChargee r = charger(chemin, c.voulue);
            EXPECT_FALSE(r.ok()) << c.motif;
            // The error text must include the requested size exactly as written in `motif`.
            EXPECT_TRUE(r.erreur.contains(QStringLiteral("la taille d'affichage demandée ") +
                                          QString::fromUtf8(c.motif) + QStringLiteral(" est impossible")))
                << texte(r.erreur);
        }
    }
}

TEST_F(ChargementReduit, GrandBmpCoupeEstRefuseAvantToutDecodage) {
    // 4000 × 3000 en 24 bits (36 Mo) coupé au tiers : l'en-tête annonce le fichier entier.
    Bmp b;
    b.largeur = 4000;
    b.hauteur = 3000;
    // 4000 × 3 = 12000 bytes per row, a multiple of 4 and so without padding, times 3000 rows
    // gives 36,000,000 bytes of pixels.
    b.pixels = QByteArray(qsizetype(4000) * 3 * 3000, '\x60');
    const QByteArray entier = b.octets();
    for (const QSize voulue : {QSize(4000, 3000), QSize(1000, 750)}) {
        // Only the first third of the file is written, while the header still describes the whole
        // file; both the full and the reduced request must fail with the truncation message.
        const ImageChargee r = charger(ecrire(QStringLiteral("coupée.bmp"), entier.left(entier.size() / 3)), voulue);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.erreur.endsWith(QStringLiteral(": le fichier est tronqué."))) << texte(r.erreur);
    }
}

// Un fichier qui raccourcit pendant la lecture, ou que le système n'arrive plus à lire :
// la taille annoncée reste celle du début, les lectures au-delà de `fin` échouent.
class SourceDefaillante final : public SourceOctets {
public:
    // The base class receives the full length, so the announced size stays that of the whole file
    // while reads stop at `fin`.
    SourceDefaillante(const QByteArray& octets, qint64 fin, bool erreur)
        : SourceOctets(octets.size()), octets_(octets), fin_(fin), erreur_(erreur) {}

    qint64 lire(qint64 position, qint64 longueur, char* vers) const override {
        // In error mode any read that would cross `fin` fails outright, even if part of it lies
        // before `fin`.
        if (position + longueur > fin_ && erreur_) {
            return -1;
        }
        // Otherwise the read is cut short at `fin` or at the end of the data and clamped to
        // 0..longueur; with fin = 100, position 90 and longueur 20, 10 bytes are copied, and from
        // position 100 on, 0 bytes.
        const qint64 n = std::clamp<qint64>(std::min(fin_, qint64(octets_.size())) - position, 0, longueur);
        std::memcpy(vers, octets_.constData() + position, size_t(n));
        return n;
    }

private:
    QByteArray octets_;
    qint64 fin_;
    bool erreur_;
};

TEST(LectureParBandes, FichierQuiRaccourcitOuNeSeLitPlusEstRefuse) {
    // 1600 × 1200 : en 24 bits, deux fils, chacun lit sa moitié par bandes d'un mégaoctet ; en
    // RLE 8 bits, un flux de 2 Mo lu par morceaux.
    const QImage image = photo(1600, 1200);
    Bmp b24;
    b24.largeur = 1600;
    b24.hauteur = 1200;
    b24.pixels = lignes_rgb(image, 24, false);
    // The RLE case starts as a copy of the 24-bit one, so it keeps its dimensions and changes only
    // depth, compression, palette and pixels.
    Bmp rle = b24;
    rle.bits_par_pixel = 8;
    rle.compression = 1;
    rle.palette = palette_cube();
    rle.pixels = flux_rle(indices_cube(image), 8);
    struct Cas {
        const char* quoi;
        double ou;  // fraction du fichier où les lectures cessent
        bool erreur;
        Echec attendu;
    };
    const Cas cas[] = {
        {"raccourci dans la première moitié", 0.2, false, Echec::tronquee},
        {"raccourci dans la seconde moitié", 0.8, false, Echec::tronquee},
        {"raccourci dans la dernière ligne", 0.99999, false, Echec::tronquee},
        {"erreur de lecture", 0.5, true, Echec::lecture},
    };
    // Each cut is tried with a default-constructed policy and with this reduced request, so both
    // decoding paths must fail the same way.
    const Politique reduite = [](QSize) { return Demande{QSize(400, 300)}; };
    for (const Bmp& b : {b24, rle}) {
        const QByteArray octets = b.octets();
        for (const Cas& c : cas) {
            // The cut is a fraction of the file size; for the 24-bit file, at least 5,760,000
            // bytes, 0.99999 stops about 58 bytes short of the end, inside the final 4800-byte
            // row.
            const SourceDefaillante source(octets, qint64(double(octets.size()) * c.ou), c.erreur);
            for (const Politique& politique : {Politique(), reduite}) {
                const Decodage d = decoder_bmp(source, politique);
                EXPECT_FALSE(d.ok()) << c.quoi << ", " << b.bits_par_pixel << " bits";
                EXPECT_EQ(d.echec, c.attendu) << c.quoi << ", " << b.bits_par_pixel << " bits";
            }
        }
        // La même source, entière, se lit.
        const SourceDefaillante entiere(octets, octets.size(), false);
        // The same source class with `fin` at the end decodes successfully, which shows the
        // failures come only from the cut or the read error.
        EXPECT_TRUE(decoder_bmp(entiere, reduite).ok()) << b.bits_par_pixel << " bits";
    }
}

// Plus grand écart d'un canal entre deux images de même taille, alpha compris, couleurs
// prémultipliées.
int ecart_max(const QImage& image, const QImage& reference) {
    // Unlike ecart_moyen, this keeps the worst channel difference, so a single wrong pixel fails a
    // tolerance of 1.
    const QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int e = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            e = std::max({e, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return e;
}

// Un BMP RLE réduit à mesure, ligne après ligne, donne l'image entière réduite par les mêmes blocs,
// pixels sautés compris (transparents) ; sans pixel sauté, elle reste opaque.
TEST(LectureRle, ReduiteCommeLaLectureEntiereReduite) {
    struct Cas {
        const char* quoi;
        int bits;
        QSize entiere;
        QSize voulue;
        std::function<bool(int, int)> saute;  // pixels sautés, (x, y) depuis le haut
    };
    // `aucun` skips nothing; `trous` skips the right part of some rows and the tail of others past
    // x = 30, giving both short and long gaps.
    const auto aucun = [](int, int) { return false; };
    const auto trous = [](int x, int y) { return (y % 5 == 1 && x % 13 > 8) || (y % 7 == 3 && x > 30); };
    const Cas cas[] = {
        {"RLE 8 sans saut, blocs de 3 × 3 et restes", 8, {37, 23}, {12, 7}, aucun},
        {"RLE 4 sans saut", 4, {37, 23}, {12, 7}, aucun},
        {"RLE 8, déplacements dans les lignes",
         8,
         {37, 23},
         {12, 7},
         [](int x, int y) { return y % 3 == 0 && x % 11 > 7; }},
        {"RLE 4, fins de ligne anticipées", 4, {37, 23}, {12, 7}, [](int x, int y) { return y % 2 == 1 && x > 30; }},
        {"RLE 8, déplacements par-dessus des lignes",
         8,
         {37, 23},
         {12, 7},
         [](int x, int y) { return (y >= 5 && y < 9) || (y == 12 && x < 20) || (y == 16 && x > 3); }},
        {"RLE 4, fin d'image anticipée",
         4,
         {37, 23},
         {12, 7},
         [](int x, int y) { return y < 3 || (y == 3 && x > 10); }},
        {"RLE 8, seul le dernier pixel du flux manque",
         8,
         {37, 23},
         {12, 7},
         [](int x, int y) { return y == 0 && x == 36; }},
        {"RLE 8, une seule direction réduite", 8, {37, 23}, {37, 11}, trous},
        {"RLE 4, un seul bloc de haut", 4, {37, 23}, {5, 1}, trous},
        {"RLE 8, hauteur multiple des blocs", 8, {36, 24}, {12, 8}, trous},
        {"RLE 8, 1000 × 700 lu par morceaux, avec sauts", 8, {1000, 700}, {300, 200}, trous},
        {"RLE 4, 1000 × 700 lu par morceaux", 4, {1000, 700}, {300, 200}, aucun},
    };
    for (const Cas& c : cas) {
        // 4-bit RLE can address only 16 palette entries; the 8-bit cases use 200.
        const int couleurs = c.bits == 4 ? 16 : 200;
        QList<QRgb> palette;
        for (int i = 0; i < couleurs; ++i) {
            // Multiples taken modulo 256 spread the palette colours so that neighbouring indices
            // rarely look alike.
            palette.append(qRgb(i * 37 % 256, i * 91 % 256, 255 - i * 53 % 256));
        }
        // Voisins souvent différents (plages absolues) et aplats (plages codées).
        QList<QList<int>> indices;
        for (int y = 0; y < c.entiere.height(); ++y) {
            QList<int> ligne;
            for (int x = 0; x < c.entiere.width(); ++x) {
                // Where (x / 8 + y / 6) % 3 == 0, every pixel is index 5, a flat area; elsewhere
                // the index varies almost every step, with x * y % 5 meaning (x * y) % 5; x = 8, y
                // = 0 gives 56 with 200 colours and 8 with 16.
                const int v = (x / 8 + y / 6) % 3 == 0 ? 5 : (x * 7 + y * 3 + x * y % 5) % couleurs;
                // Skipped pixels are stored as -1, which image_des_indices turns into transparent
                // pixels in the expected image.
                ligne.append(c.saute(x, y) ? -1 : v);
            }
            indices.append(ligne);
        }
        Bmp b;
        b.largeur = c.entiere.width();
        b.hauteur = c.entiere.height();
        b.bits_par_pixel = quint16(c.bits);
        b.compression = c.bits == 8 ? 1 : 2;
        b.palette = palette;
        b.pixels = flux_rle(indices, c.bits);
        const QByteArray octets = b.octets();
        const SourceDefaillante source(octets, octets.size(), false);  // lue par morceaux, jamais en place

        // A full decode must match the pixels implied by the indices, and must have an alpha
        // channel exactly when some pixel was skipped.
        const Decodage entiere = decoder_bmp(source);
        ASSERT_TRUE(entiere.ok()) << c.quoi << " : " << texte(entiere.detail);
        const QImage attendue = image_des_indices(indices, palette);
        EXPECT_EQ(entiere.image.hasAlphaChannel(), attendue.hasAlphaChannel()) << c.quoi;
        EXPECT_TRUE(memes_pixels(entiere.image, attendue)) << c.quoi;

        const Decodage reduite = decoder_bmp(source, [&](QSize) { return Demande{c.voulue}; });
        ASSERT_TRUE(reduite.ok()) << c.quoi << " : " << texte(reduite.detail);
        // The reference is the full decode reduced by reduite_par_blocs; the streamed reduction
        // must have the same size and format and differ by at most 1 on any premultiplied channel.
        const QImage reference = reduite_par_blocs(entiere.image, c.voulue);
        ASSERT_EQ(reduite.image.size(), reference.size()) << c.quoi;
        EXPECT_EQ(reduite.image.format(), reference.format()) << c.quoi;
        EXPECT_LE(ecart_max(reduite.image, reference), 1) << c.quoi;
    }
}

}  // namespace
}  // namespace taquin::essai
