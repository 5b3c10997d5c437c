// Chaque format, chaque orientation, chaque espace de couleur, avec ou sans alpha, sur 8 bits ou
// plus : jugés sur les couleurs rendues, qui sont en sRGB et à leur place.
#include "chargeur/formats/heif/heif.h"
#include "chargeur/formats/qt/qt.h"
#include "chargeur/image.h"
#include "chargeur/livraison.h"
#include "fabrique_cmjn.h"
#include "fabrique_heif.h"
#include "fabrique_photos.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace taquin::essai {
namespace {

// Quatre quarts de couleurs franches, en sRGB : l'orientation se voit à leur place.
const QRgb quarts[4] = {qRgb(200, 40, 40), qRgb(40, 170, 60), qRgb(50, 70, 200), qRgb(230, 210, 40)};

QImage quatre_quarts(QSize taille, const QColorSpace& espace, bool demi_transparent) {
    QImage image(taille, QImage::Format_ARGB32);
    const QColorTransform vers = QColorSpace(QColorSpace::SRgb).transformationToColorSpace(espace);
    for (int y = 0; y < taille.height(); ++y) {
        for (int x = 0; x < taille.width(); ++x) {
            const int q = (y >= taille.height() / 2 ? 2 : 0) + (x >= taille.width() / 2 ? 1 : 0);
            QRgb c = espace.isValid() ? vers.map(quarts[q]) : quarts[q];
            if (demi_transparent && q == 3) c = qRgba(qRed(c), qGreen(c), qBlue(c), 128);
            image.setPixel(x, y, c);
        }
    }
    return image;
}

// Les quatre quarts de `image` (de `taille`) ont leurs couleurs sRGB, à `tolerance` près.
void attendre_quarts(const QImage& image, bool demi_transparent, int tolerance, QSize taille = {64, 48}) {
    ASSERT_EQ(image.size(), taille);
    const int l = taille.width() / 2, h = taille.height() / 2;
    for (int q = 0; q < 4; ++q) {
        const QRgb vu = image.pixel((q % 2) * l + l / 2, (q / 2) * h + h / 2);
        SCOPED_TRACE("quart " + std::to_string(q));
        EXPECT_NEAR(qRed(vu), qRed(quarts[q]), tolerance);
        EXPECT_NEAR(qGreen(vu), qGreen(quarts[q]), tolerance);
        EXPECT_NEAR(qBlue(vu), qBlue(quarts[q]), tolerance);
        EXPECT_NEAR(qAlpha(vu), demi_transparent && q == 3 ? 128 : 255, 3);
    }
}

TEST(CouleursRendues, FormatsDeQtQuelleQueSoitLOrientation) {
    const QColorSpace p3(QColorSpace::DisplayP3);
    const QColorSpace adobe(QColorSpace::AdobeRgb);
    struct Cas {
        const char* format;
        QColorSpace espace;
        int orientation;
        bool alpha;
        QImage::Format profondeur;
        int tolerance;
    };
    const Cas cas[] = {
        {"JPEG", {}, 1, false, QImage::Format_RGB32, 8},
        {"JPEG", p3, 1, false, QImage::Format_RGB32, 8},
        {"JPEG", p3, 6, false, QImage::Format_RGB32, 8},
        {"JPEG", p3, 8, false, QImage::Format_RGB32, 8},
        {"JPEG", adobe, 6, false, QImage::Format_RGB32, 8},
        {"JPEG", adobe, 3, false, QImage::Format_RGB32, 8},
        {"JPEG", {}, 8, false, QImage::Format_RGB32, 8},
        {"PNG", p3, 1, false, QImage::Format_RGB32, 2},
        {"PNG", p3, 1, true, QImage::Format_ARGB32, 2},
        {"PNG", adobe, 1, true, QImage::Format_RGBA64, 2},
        {"WEBP", p3, 1, true, QImage::Format_ARGB32, 8},
        {"TIFF", adobe, 1, true, QImage::Format_ARGB32, 2},
        {"TIFF", p3, 1, false, QImage::Format_RGB32, 2},
        {"JPEG progressif", {}, 1, false, QImage::Format_RGB32, 8},
        {"JPEG progressif", p3, 6, false, QImage::Format_RGB32, 8},
        {"JPEG progressif", adobe, 3, false, QImage::Format_RGB32, 8},
        {"JPEG progressif", p3, 8, false, QImage::Format_RGB32, 8},
        {"JPEG progressif", {}, 2, false, QImage::Format_RGB32, 8},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.format) + " " + c.espace.description().toStdString() + " orientation " +
                     std::to_string(c.orientation) + (c.alpha ? " alpha" : "") + " format " +
                     std::to_string(c.profondeur));
        QImage image = quatre_quarts({64, 48}, c.espace, c.alpha).convertToFormat(c.profondeur);
        const QByteArray fichier = photo_qt(image, c.format, c.espace, c.orientation);
        ASSERT_FALSE(fichier.isEmpty());
        if (qstrcmp(c.format, "JPEG progressif") == 0) {
            ASSERT_TRUE(fichier.contains("\xFF\xC2")) << "pas de trame progressive";
        }
        const ImageChargee r = decoder_image(fichier, QStringLiteral("photo"));
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        EXPECT_EQ(r.entiere, QSize(64, 48));
        EXPECT_EQ(r.image.format(), c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        attendre_quarts(r.image, c.alpha, c.tolerance);
    }
}

struct Cas {
    const char* quoi;
    PhotoHeif photo;
};

std::string texte(const Cas& c) { return c.quoi; }

TEST(CouleursRendues, HeicEtAvif) {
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
        {"HEIC en grille de 2 × 2 tuiles, celles du bas rognées", {.tuile = 128}},
        {"HEIC en grille, retournée (2)", {.orientation = 2, .tuile = 128}},
        {"HEIC en grille, retournée (4)", {.orientation = 4, .tuile = 128}},
        {"HEIC en grille, tournée (6)", {.orientation = 6, .tuile = 128}},
        {"HEIC en grille, tournée (8), Display P3 en nclx",
         {.orientation = 8, .espace = p3, .nclx = true, .tuile = 128}},
        {"HEIC en grille, Adobe RGB en ICC, 10 bits", {.espace = adobe, .bits = 10, .tuile = 128}},
        {"HEIC en grille de tuiles de 192 × 128, qui dépassent à droite et en bas", {.tuile = 192, .tuile_haute = 128}},
        {"HEIC en grille de tuiles de 64 × 192, tournée (6)", {.orientation = 6, .tuile = 64, .tuile_haute = 192}},
        {"HEIC alpha", {.alpha = true}},
        {"HEIC 10 bits alpha P3 tourné (6)", {.orientation = 6, .espace = p3, .alpha = true, .bits = 10}},
        {"HEIC d'un seul élément, 10 bits, tourné (6)", {.orientation = 6, .bits = 10, .tuile = -1}},
        {"HEIC d'un seul élément, alpha, Display P3 en nclx", {.espace = p3, .nclx = true, .alpha = true, .tuile = -1}},
        {"HEIC d'un seul élément, 10 bits, alpha, tourné (8)",
         {.orientation = 8, .alpha = true, .bits = 10, .tuile = -1}},
        {"AVIF", {.avif = true}},
        {"AVIF tourné (6), nclx P3", {.avif = true, .orientation = 6, .espace = p3, .nclx = true}},
        {"AVIF alpha", {.avif = true, .alpha = true}},
        {"AVIF Adobe RGB en ICC, retourné (4)", {.avif = true, .orientation = 4, .espace = adobe}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(texte(c));
        // Les grilles quatre fois plus grandes : des tuiles de 64 pixels au moins (fabrique_heif.h).
        const QSize taille = c.photo.tuile > 0 ? QSize(256, 192) : QSize(64, 48);
        const QByteArray fichier = heif_de(quatre_quarts(taille, c.photo.espace, c.photo.alpha), c.photo);
        ASSERT_FALSE(fichier.isEmpty()) << "libheif n'a pas pu l'écrire";
        const ImageChargee r = decoder_image(fichier, QString::fromUtf8(c.photo.avif ? "photo.avif" : "photo.heic"));
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        EXPECT_EQ(r.entiere, taille);
        EXPECT_EQ(r.image.format(), c.photo.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        attendre_quarts(r.image, c.photo.alpha, 10, taille);
    }
}

// Chaque tuile d'une grille à sa place, à chaque décodage : décodées sur plusieurs fils par
// libheif 1.15, elles se mélangeaient une fois sur deux.
TEST(CouleursRendues, LesTuilesDUneGrilleRestentALeurPlace) {
    const QByteArray fichier = heif_de(quatre_quarts({128, 96}, {}, false), {.tuile = 64});
    ASSERT_FALSE(fichier.isEmpty());
    for (int n = 0; n < 40; ++n) {
        SCOPED_TRACE("décodage " + std::to_string(n));
        const ImageChargee r = decoder_image(fichier, QStringLiteral("grille.heic"));
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        attendre_quarts(r.image, false, 10, {128, 96});
        if (HasFailure()) break;
    }
}

// Réduits à la demande, couleurs à leur place ; tronqués, refusés d'une phrase. Une grande grille
// est réduite tuile par tuile, dans le désordre des fils : chaque tuile doit tomber dans ses blocs.
TEST(CouleursRendues, HeicReduitALaDemandeEtTronqueRefuse) {
    const Cas cas[] = {
        {"HEIC", {}},
        {"HEIC en grille de 5 × 4 tuiles", {.tuile = 128}},
        {"HEIC en grille de tuiles de 200 × 96, qui dépassent, tournée (6)",
         {.orientation = 6, .tuile = 200, .tuile_haute = 96}},
        {"HEIC en grille, retournée (4)", {.orientation = 4, .tuile = 128}},
        {"AVIF, tourné (6)", {.avif = true, .orientation = 6}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(texte(c));
        const QByteArray fichier = heif_de(quatre_quarts({640, 480}, {}, false), c.photo);
        ASSERT_FALSE(fichier.isEmpty());
        const ImageChargee r = decoder_image(fichier, QStringLiteral("photo.heic"), [](QSize) {
            return Demande{QSize(160, 120), Filtre::lisse, 1};
        });
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        EXPECT_EQ(r.entiere, QSize(640, 480));
        EXPECT_EQ(r.image.size(), QSize(160, 120));
        const ImageChargee petite = decoder_image(fichier, QStringLiteral("photo.heic"), [](QSize) {
            return Demande{QSize(64, 48), Filtre::lisse, 1};
        });
        ASSERT_TRUE(petite.ok()) << petite.erreur.toStdString();
        attendre_quarts(petite.image, false, 10);

        // Tronqué : une phrase, pas un plantage.
        for (const qsizetype garde : {qsizetype(40), fichier.size() / 2, fichier.size() - 10}) {
            const ImageChargee t = decoder_image(fichier.left(garde), QStringLiteral("coupée.heic"));
            EXPECT_FALSE(t.ok()) << garde;
            EXPECT_TRUE(t.erreur.contains(QStringLiteral("coupée.heic"))) << t.erreur.toStdString();
        }
    }
}

// Un dégradé différent sur chaque axe (toute orientation, toute erreur de matrice, de plage ou de
// profondeur s'y voit), l'alpha de 40 à 255 de gauche à droite.
QImage degrade(QSize taille, bool alpha) {
    QImage image(taille, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    for (int y = 0; y < taille.height(); ++y) {
        for (int x = 0; x < taille.width(); ++x) {
            const double u = double(x) / (taille.width() - 1), v = double(y) / (taille.height() - 1);
            const auto mot = [](double f) { return quint16(std::lround(f * 65535)); };
            image.setPixelColor(x, y,
                                QColor::fromRgba64(mot(0.1 + 0.8 * u), mot(0.9 - 0.7 * v), mot(0.2 + 0.3 * u + 0.4 * v),
                                                   alpha ? mot(40.0 / 255 + (215.0 / 255) * u) : 65535));
        }
    }
    return image;
}

// Les AVIF d'un seul élément ou en grille de tuiles, décodés par dav1d lui-même : 8, 10 et 12 bits, 4:4:4, 4:2:2,
// 4:2:0 et gris, plage pleine ou réduite, matrices BT.709 et BT.2020, alpha (prémultiplié ou
// non), irot et imir, côtés impairs, réduits à la demande. Jugés sur l'image d'origine tournée
// comme avifenc le dit (en moyenne à 2 près : presque sans perte), et sur ce que montrait libheif
// (à 2 près après la même livraison) là où libheif la montrait aussi bien : il passe au-delà de
// 8 bits par 8 bits, ne retourne rien au-delà de 8 bits, tourne le 4:2:2 plus grossièrement, et
// passe parfois la plage réduite en pleine plage sur 8 bits avant la conversion (deux arrondis).
// Tronqués ou endommagés : le même refus que libheif donnait.
TEST(CouleursRendues, AvifParDav1d) {
    struct CasAvif {
        const char* quoi;
        QStringList arguments;
        bool comme_libheif = true;
        QSize taille = {67, 45};
        bool alpha = false;
        QSize voulue = {};  // vide : l'image entière
        bool icc = false;   // un profil ICC sRGB à la place du nclx
    };
    const QStringList l = {"-r", "limited"};
    const CasAvif cas[] = {
        {"8 bits 4:2:0", {"-d", "8", "-y", "420"}},
        {"8 bits 4:4:4 plage réduite", QStringList{"-d", "8", "-y", "444"} + l},
        {"8 bits 4:2:2, irot 1", {"-d", "8", "-y", "422", "--irot", "1"}, false},
        {"8 bits 4:2:0, irot 3 puis imir 1", {"-d", "8", "-y", "420", "--irot", "3", "--imir", "1"}},
        {"8 bits 4:4:4, imir 0", {"-d", "8", "-y", "444", "--imir", "0"}},
        {"10 bits 4:2:0", {"-d", "10", "-y", "420"}, false},
        {"10 bits 4:2:0 plage réduite, imir 0", QStringList{"-d", "10", "-y", "420", "--imir", "0"} + l, false},
        {"10 bits 4:2:2, imir 1", {"-d", "10", "-y", "422", "--imir", "1"}, false},
        {"10 bits 4:4:4, irot 3 puis imir 1", {"-d", "10", "-y", "444", "--irot", "3", "--imir", "1"}, false},
        {"10 bits gris", {"-d", "10", "-y", "400"}, false},
        {"8 bits gris plage réduite, irot 2", QStringList{"-d", "8", "-y", "400", "--irot", "2"} + l},
        {"12 bits 4:2:0", {"-d", "12", "-y", "420"}, false},
        {"12 bits 4:4:4 plage réduite", QStringList{"-d", "12", "-y", "444"} + l, false},
        {"matrice BT.709 en nclx", {"-d", "8", "-y", "420", "--cicp", "1/13/1"}},
        {"matrice BT.2020 en nclx, 10 bits", {"-d", "10", "-y", "420", "--cicp", "1/13/9"}, false},
        {"8 bits alpha", {"-d", "8", "-y", "420"}, true, {67, 45}, true},
        {"8 bits alpha prémultiplié", {"-d", "8", "-y", "444", "--premultiply"}, true, {67, 45}, true},
        {"10 bits alpha", {"-d", "10", "-y", "444"}, false, {67, 45}, true},
        {"10 bits alpha prémultiplié", {"-d", "10", "-y", "420", "--premultiply"}, false, {67, 45}, true},
        {"12 bits alpha gris", {"-d", "12", "-y", "400"}, false, {67, 45}, true},
        // L'alpha d'une image tournée, que libheif 1.15 ne voit pas : montré.
        {"alpha d'une image tournée", {"-d", "8", "-y", "444", "--irot", "1"}, false, {67, 45}, true},
        {"8 bits réduit à la demande", {"-d", "8", "-y", "420"}, true, {640, 480}, false, {160, 120}},
        {"10 bits réduit à la demande", {"-d", "10", "-y", "420"}, false, {640, 480}, false, {160, 120}},
        {"8 bits alpha, irot 3, réduit", {"-d", "8", "-y", "444", "--irot", "3"}, false, {600, 320}, true, {80, 150}},
        {"8 bits 4:2:0, irot 1, imir 0, réduit",
         {"-d", "8", "-y", "420", "--irot", "1", "--imir", "0"},
         true,
         {301, 203},
         false,
         {67, 101}},
        {.quoi = "profil ICC sans nclx, plage réduite",
         .arguments = QStringList{"-d", "8", "-y", "420"} + l,
         .comme_libheif = false,
         .icc = true},
        {.quoi = "profil ICC sans nclx, 10 bits 4:4:4 plage réduite",
         .arguments = QStringList{"-d", "10", "-y", "444"} + l,
         .comme_libheif = false,
         .icc = true},
        {.quoi = "grille de 2 × 2 tuiles, profil ICC sans nclx",
         .arguments = {"-d", "8", "-y", "420", "-g", "2x2"},
         .taille = {256, 192},
         .icc = true},
        {.quoi = "grille de 2 × 2 tuiles, profil ICC sans nclx, plage réduite",
         .arguments = QStringList{"-d", "8", "-y", "420", "-g", "2x2"} + l,
         .comme_libheif = false,
         .taille = {256, 192},
         .icc = true},
        {"grille de 2 × 2 tuiles", {"-d", "8", "-y", "420", "-g", "2x2"}, true, {256, 192}},
        {"grille de 3 × 2 tuiles, 10 bits 4:4:4, réduite",
         {"-d", "10", "-y", "444", "-g", "3x2"},
         false,
         {384, 192},
         false,
         {96, 48}},
        {"grille de 2 × 3 tuiles, 4:2:2, réduite",
         {"-d", "8", "-y", "422", "-g", "2x3"},
         true,
         {256, 288},
         false,
         {64, 72}},
        {"grille de 2 × 2 tuiles, gris plage réduite",
         QStringList{"-d", "8", "-y", "400", "-g", "2x2"} + l,
         true,
         {256, 192}},
        // avifenc répète l'irot de la grille sur chaque tuile : l'image est la grille tournée une
        // fois (libheif 1.15 tourne chaque tuile puis la grille).
        {"grille de 2 × 2 tuiles qui répètent l'irot de la grille",
         {"-d", "8", "-y", "420", "-g", "2x2", "--irot", "1"},
         false,
         {256, 192}},
        {"grille de 3 × 2 tuiles qui répètent l'irot et l'imir de la grille, réduite",
         {"-d", "8", "-y", "444", "-g", "3x2", "--irot", "3", "--imir", "0"},
         false,
         {384, 192},
         false,
         {48, 96}},
    };
    for (const CasAvif& c : cas) {
        SCOPED_TRACE(c.quoi);
        const QImage origine = degrade(c.taille, c.alpha);
        const QByteArray fichier = avif_par_avifenc(
            origine, QStringList{"--min", "0", "--max", "4", "--minalpha", "0", "--maxalpha", "4"} + c.arguments,
            c.icc ? QColorSpace(QColorSpace::SRgb).iccProfile() : QByteArray());
        ASSERT_FALSE(fichier.isEmpty()) << "avifenc n'a pas pu l'écrire";
        const SourceMemoire source(fichier);
        const Politique politique = [&](QSize entiere) {
            return Demande{c.voulue.isEmpty() ? entiere : c.voulue, Filtre::lisse, 1};
        };
        Decodage par_dav1d = decoder_heif(source, politique, CheminAvif::dav1d);
        Decodage par_libheif = decoder_heif(source, politique, CheminAvif::libheif);
        ASSERT_TRUE(par_dav1d.ok()) << par_dav1d.detail.toStdString();
        if (c.comme_libheif) {
            ASSERT_TRUE(par_libheif.ok()) << par_libheif.detail.toStdString();
        }
        const QImage montree = livrer(std::move(par_dav1d.image), par_dav1d.demande);

        // L'image d'origine, tournée (antihoraire) et retournée (0 : haut en bas) comme le fichier le dit.
        QImage attendue = origine.convertToFormat(QImage::Format_ARGB32);
        if (c.arguments.contains("400")) {
            // Le gris : la luminance (BT.601) ; en plage réduite, montrée telle qu'écrite, comme
            // libheif la montre.
            const bool reduite = c.arguments.contains("limited");
            for (int y = 0; y < attendue.height(); ++y) {
                for (int x = 0; x < attendue.width(); ++x) {
                    const QRgb p = attendue.pixel(x, y);
                    double v = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
                    if (reduite) v = 16 + v * 219 / 255;
                    const int g = int(std::lround(v));
                    attendue.setPixel(x, y, qRgba(g, g, g, qAlpha(p)));
                }
            }
        }
        for (qsizetype i = 0; i + 1 < c.arguments.size(); ++i) {
            const int v = c.arguments[i + 1].toInt();
            if (c.arguments[i] == "--irot") attendue = attendue.transformed(QTransform().rotate(-90.0 * v));
            if (c.arguments[i] == "--imir") attendue = attendue.mirrored(v == 1, v == 0);
        }
        EXPECT_EQ(par_dav1d.entiere, attendue.size());
        attendue = attendue.scaled(montree.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const bool alpha_montre = c.alpha;
        EXPECT_EQ(montree.hasAlphaChannel(), alpha_montre);
        double somme = 0;
        for (int y = 0; y < montree.height(); ++y) {
            for (int x = 0; x < montree.width(); ++x) {
                const QRgb p = montree.pixel(x, y), q = attendue.pixel(x, y);
                somme += (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                          std::abs(qBlue(p) - qBlue(q)) + (alpha_montre ? std::abs(qAlpha(p) - qAlpha(q)) : 0)) /
                         4.0;
            }
        }
        EXPECT_LE(somme / (montree.width() * montree.height()), 2.0) << "écart moyen à l'image d'origine";

        if (c.comme_libheif) {
            EXPECT_EQ(par_dav1d.entiere, par_libheif.entiere);
            EXPECT_EQ(montree.colorSpace(), par_libheif.image.colorSpace());
            const QImage avant = livrer(std::move(par_libheif.image), par_libheif.demande);
            ASSERT_EQ(montree.size(), avant.size());
            int ecart = 0;
            for (int y = 0; y < montree.height(); ++y) {
                for (int x = 0; x < montree.width(); ++x) {
                    const QRgb p = montree.pixel(x, y), q = avant.pixel(x, y);
                    ecart = std::max({ecart, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                }
            }
            EXPECT_LE(ecart, 2) << "écart à ce que montrait libheif";
        }

        // Coupé : refusé comme tronqué, grille comprise (pas de cases vides). Endommagé : le même
        // refus que libheif donnait.
        for (const QByteArray& f : {fichier.left(fichier.size() / 2), fichier.left(fichier.size() - 10)}) {
            const Decodage choisi = decoder_heif(SourceMemoire(f), politique);
            EXPECT_EQ(choisi.echec, Echec::tronquee) << f.size() << " " << choisi.detail.toStdString();
        }
        QByteArray abime = fichier;
        for (qsizetype i = abime.size() - 60; i < abime.size() - 20; ++i)
            abime[i] = char(0xA5);
        {
            const SourceMemoire s(abime);
            const Decodage choisi = decoder_heif(s, politique);
            const Decodage avant = decoder_heif(s, politique, CheminAvif::libheif);
            if (c.comme_libheif) {
                EXPECT_EQ(choisi.ok(), avant.ok());
            }
            if (!choisi.ok()) {
                EXPECT_EQ(choisi.echec, avant.echec);
                EXPECT_EQ(choisi.detail, avant.detail);
            }
        }
        const ImageChargee coupee = decoder_image(fichier.left(fichier.size() - 10), QStringLiteral("coupée.avif"));
        EXPECT_FALSE(coupee.ok());
        EXPECT_TRUE(coupee.erreur.contains(QStringLiteral("coupée.avif"))) << coupee.erreur.toStdString();
    }

    // Une grille dont avifenc a répété l'orientation sur chaque tuile : le chemin choisi la
    // montre comme dav1d.
    const QByteArray grille = avif_par_avifenc(degrade({256, 192}, false), {"-d", "8", "-g", "2x2", "--irot", "1"});
    ASSERT_FALSE(grille.isEmpty());
    const SourceMemoire source(grille);
    const Politique entiere = [](QSize taille) { return Demande{taille, Filtre::lisse, 1}; };
    const Decodage par_dav1d = decoder_heif(source, entiere, CheminAvif::dav1d);
    const Decodage choisi = decoder_heif(source, entiere);
    ASSERT_TRUE(par_dav1d.ok()) << par_dav1d.detail.toStdString();
    ASSERT_TRUE(choisi.ok()) << choisi.detail.toStdString();
    EXPECT_EQ(choisi.image, par_dav1d.image);
}

// Une grille ou une superposition (iovl) dont la description annonce une autre toile que son
// ispe : refusée avant que libheif n'alloue cette toile, d'une phrase ; à sa vraie taille, montrée.
TEST(CouleursRendues, ToileAnnonceeHorsDIspe) {
    const QByteArray seule =
        avif_par_avifenc(degrade({64, 64}, false), {"-d", "8", "-y", "444", "--min", "0", "--max", "4"});
    ASSERT_FALSE(seule.isEmpty());
    struct Cas {
        const char* quoi;
        bool superposition;
        QSize annoncee;
        QString refus;  // vide : montrée
    };
    const Cas cas[] = {
        {"grille", false, {}, {}},
        {"superposition", true, {}, {}},
        {"superposition de 32767 × 32767", true, {32767, 32767}, "impossibles pour un fichier de"},
        {"grille de 8000 × 8000", false, {8000, 8000}, "impossibles pour un fichier de"},
        {"superposition plus large que son ispe",
         true,
         {192, 128},
         "l'image est endommagée (superposition de 192 × 128 pixels pour une image de 128 × 128)"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        const QByteArray fichier = grille_repetee(seule, 2, 2, c.superposition, c.annoncee);
        ASSERT_FALSE(fichier.isEmpty());
        const ImageChargee r = decoder_image(fichier, QStringLiteral("toile.avif"));
        if (c.refus.isEmpty()) {
            ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
            EXPECT_EQ(r.entiere, QSize(128, 128));
        } else {
            EXPECT_FALSE(r.ok());
            EXPECT_TRUE(r.erreur.contains(c.refus)) << r.erreur.toStdString();
        }
    }
}

// Un AVIF qui dit la couche à montrer (lsel), son point de fonctionnement (a1op) et la taille de
// ses couches (a1lx) : montré par dav1d comme sans elles, la couche choisie (ici la seule, 0, ou
// « la plus haute »).
TEST(CouleursRendues, AvifQuiChoisitSaCouche) {
    const QByteArray fichier =
        avif_par_avifenc(degrade({67, 45}, false), {"-d", "8", "-y", "420", "--min", "0", "--max", "4"});
    ASSERT_FALSE(fichier.isEmpty());
    const auto propriete = [](const char* type, const QByteArray& corps) {
        QByteArray b;
        const int taille = 8 + int(corps.size());
        b.append(char(taille >> 24)).append(char(taille >> 16)).append(char(taille >> 8)).append(char(taille));
        return b.append(type, 4).append(corps);
    };
    const QByteArray a1op = propriete("a1op", QByteArray(1, '\0'));
    const QByteArray a1lx = propriete("a1lx", QByteArray(7, '\0'));
    const Politique entiere = [](QSize taille) { return Demande{taille, Filtre::lisse, 1}; };
    const Decodage sans = decoder_heif(SourceMemoire(fichier), entiere, CheminAvif::dav1d);
    ASSERT_TRUE(sans.ok()) << sans.detail.toStdString();
    struct Cas {
        const char* quoi;
        QList<QByteArray> proprietes;
    };
    const Cas cas[] = {
        {"lsel 0", {propriete("lsel", QByteArray::fromHex("0000"))}},
        {"lsel 0, a1op 0, a1lx", {propriete("lsel", QByteArray::fromHex("0000")), a1op, a1lx}},
        {"lsel la plus haute, a1op 0", {propriete("lsel", QByteArray::fromHex("ffff")), a1op}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        const QByteArray avec = avec_proprietes(fichier, c.proprietes);
        ASSERT_FALSE(avec.isEmpty());
        const Decodage d = decoder_heif(SourceMemoire(avec), entiere, CheminAvif::dav1d);
        ASSERT_TRUE(d.ok()) << d.detail.toStdString();
        EXPECT_EQ(d.image, sans.image);
        const ImageChargee r = decoder_image(avec, QStringLiteral("couches.avif"));
        EXPECT_TRUE(r.ok()) << r.erreur.toStdString();
    }
    // Une couche que le flux n'a pas : dav1d n'en rend aucune image.
    const QByteArray absente = avec_proprietes(fichier, {propriete("lsel", QByteArray::fromHex("0003"))});
    ASSERT_FALSE(absente.isEmpty());
    EXPECT_FALSE(decoder_heif(SourceMemoire(absente), entiere, CheminAvif::dav1d).ok());
}

// Une grille dont toutes les cases désignent la même tuile, écrite une fois dans le fichier (la
// tuile n'est alors décodée qu'une fois) : chaque case montre la tuile telle que décodée seule,
// à sa place, les cases du bord comprises ; réduite, la grille garde ses couleurs.
TEST(CouleursRendues, GrilleQuiRepeteUneTuile) {
    const QImage tuile = degrade({42, 42}, false);
    for (const bool avif : {false, true}) {
        SCOPED_TRACE(avif ? "AVIF" : "HEIC");
        const QByteArray seule = avif ? avif_par_avifenc(tuile, {"-d", "8", "-y", "444", "--min", "0", "--max", "4"})
                                      : heif_de(tuile, {.qualite = 98, .tuile = -1});
        ASSERT_FALSE(seule.isEmpty());
        const QByteArray grille = grille_repetee(seule, 5, 7);
        ASSERT_FALSE(grille.isEmpty());
        const QString nom = QString::fromUtf8(avif ? "grille.avif" : "grille.heic");
        const ImageChargee une = decoder_image(seule, nom);
        const ImageChargee toutes = decoder_image(grille, nom);
        ASSERT_TRUE(une.ok()) << une.erreur.toStdString();
        ASSERT_TRUE(toutes.ok()) << toutes.erreur.toStdString();
        // libheif 1.23 écrit la tuile de 42 pixels que x265 code sur 64 à 64 × 64, découpée (clap)
        // à 42 × 42 : la case de la grille est la tuile de 64, dont le coin est l'image seule.
        const QSize t = une.entiere;
        ASSERT_TRUE(toutes.entiere == QSize(7 * 42, 5 * 42) || toutes.entiere == QSize(7 * 64, 5 * 64))
            << toutes.entiere.width() << " × " << toutes.entiere.height();
        const QSize c(toutes.entiere.width() / 7, toutes.entiere.height() / 5);
        const QImage attendue = une.image.convertToFormat(QImage::Format_RGB32);
        const QImage montree = toutes.image.convertToFormat(QImage::Format_RGB32);
        int ecart = 0;
        for (int y = 0; y < montree.height(); ++y) {
            for (int x = 0; x < montree.width(); ++x) {
                if (x % c.width() >= t.width() || y % c.height() >= t.height()) continue;
                const QRgb p = montree.pixel(x, y), q = attendue.pixel(x % c.width(), y % c.height());
                ecart = std::max({ecart, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
            }
        }
        EXPECT_LE(ecart, 1) << "écart à la tuile décodée seule";
        if (avif) {
            const Decodage par_dav1d = decoder_heif(SourceMemoire(grille), {}, CheminAvif::dav1d);
            EXPECT_TRUE(par_dav1d.ok()) << "grille laissée à libheif : " << par_dav1d.detail.toStdString();
        }
    }
}

// Les JPEG en CMJN : avec un profil CMJN qu'on sait lire, les couleurs sRGB d'où la photo est
// partie ; sans profil (ou avec un profil refusé), ce que montrait le lecteur de Qt, pixel pour
// pixel à 2 près (ses pixels passés par la même livraison), hors des lisières entre les quarts,
// que le lissage de plus du lecteur de Qt (côtés impairs) déplace. Tolérance du profil : 6, soit
// les 2 de la table du profil interpolée par lcms2 et ce que perdent les encres à la compression
// (qualité 95) ; la formule de Qt s'écarte de 19 à 45 des couleurs de ces quarts.
TEST(CouleursRendues, JpegEnCmjn) {
    struct CasCmjn {
        const char* quoi;
        PhotoCmjn photo;
        QSize fichier = {64, 48};  // taille de l'image montrée, avant réduction
        bool comme_qt = false;
    };
    const QByteArray pas_un_profil = QByteArray("acsp n'est pas un profil").repeated(8);
    const QByteArray profil_rgb = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const CasCmjn cas[] = {
        {"CMJN inversé sous marqueur Adobe (Photoshop)", {}},
        {"CMJN sans marqueur Adobe", {.adobe = false}},
        {"YCCK", {.ycck = true}},
        {"CMJN inversé, tourné d'un quart (6)", {.orientation = 6}},
        {"YCCK retourné (4)", {.ycck = true, .orientation = 4}},
        {"CMJN à 1/8 puis par blocs", {}, {1024, 768}},
        {"YCCK tourné (8), à 1/8 puis par blocs", {.ycck = true, .orientation = 8}, {1024, 768}},
        {"CMJN sans marqueur Adobe, à 1/4", {.adobe = false}, {320, 240}},
        {"sans profil, inversé", {.profil = false}, {64, 48}, true},
        {"sans profil, sans marqueur Adobe", {.profil = false, .adobe = false}, {64, 48}, true},
        {"sans profil, YCCK tourné (6)", {.profil = false, .ycck = true, .orientation = 6}, {64, 48}, true},
        {"sans profil, tourné (5)", {.profil = false, .orientation = 5}, {64, 48}, true},
        {"sans profil, tourné (7), à 1/8 puis par blocs", {.profil = false, .orientation = 7}, {1024, 768}, true},
        {"sans profil, à 1/2, côtés impairs", {.profil = false}, {131, 99}, true},
        {"profil illisible", {.icc = pas_un_profil}, {64, 48}, true},
        {"profil RGB dans un JPEG CMJN", {.icc = profil_rgb, .orientation = 3}, {64, 48}, true},
        {"progressif, CMJN inversé", {.progressif = true}},
        {"progressif, CMJN sans marqueur Adobe, à 1/4", {.adobe = false, .progressif = true}, {320, 240}},
        {"progressif, YCCK tourné (6), à 1/8 puis par blocs",
         {.ycck = true, .orientation = 6, .progressif = true},
         {1024, 768}},
        {"progressif, YCCK à 1/2, côtés impairs", {.ycck = true, .progressif = true}, {131, 99}},
        {"progressif sans profil, tourné (5)", {.profil = false, .orientation = 5, .progressif = true}, {64, 48}, true},
        {"progressif sans profil, YCCK à 1/8", {.profil = false, .ycck = true, .progressif = true}, {1024, 768}, true},
        {"progressif, profil illisible", {.icc = pas_un_profil, .progressif = true}, {64, 48}, true},
    };
    const Politique en_64_48 = [](QSize) { return Demande{QSize(64, 48), Filtre::lisse, 1}; };
    for (const CasCmjn& c : cas) {
        SCOPED_TRACE(c.quoi);
        const QByteArray fichier = jpeg_cmjn(quatre_quarts(c.fichier, {}, false), c.photo);
        ASSERT_FALSE(fichier.isEmpty()) << "libjpeg n'a pas pu l'écrire";
        const ImageChargee r = decoder_image(fichier, QStringLiteral("photo.jpg"), en_64_48);
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        EXPECT_EQ(r.entiere, c.fichier);
        EXPECT_EQ(r.image.format(), QImage::Format_RGB32);
        if (!c.comme_qt) {
            attendre_quarts(r.image, false, 6);
            continue;
        }
        Decodage qt = decoder_avec_qt(fichier, LectureQt{"jpeg", true}, en_64_48);
        ASSERT_TRUE(qt.ok());
        EXPECT_EQ(qt.entiere, r.entiere);
        // Un profil RGB ne dit rien des encres : ce que la photo est, ce sont les encres par la
        // formule, en sRGB (Qt 6.4 y posait le profil, Qt 6.8 non).
        if (c.photo.icc == profil_rgb) qt.image.setColorSpace(QColorSpace(QColorSpace::SRgb));
        const QImage montree_par_qt = livrer(std::move(qt.image), qt.demande);
        ASSERT_EQ(montree_par_qt.size(), r.image.size());
        int ecart = 0;
        for (int y = 0; y < r.image.height(); ++y) {
            for (int x = 0; x < r.image.width(); ++x) {
                if (std::abs(x - 32) <= 2 || std::abs(y - 24) <= 2) continue;
                const QRgb a = r.image.pixel(x, y);
                const QRgb b = montree_par_qt.pixel(x, y);
                ecart = std::max({ecart, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(ecart, 2);
    }
}

}  // namespace
}  // namespace taquin::essai
