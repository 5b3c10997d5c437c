// Notre décodeur des JPEG progressifs : les pixels du décodage réduit de libjpeg, pour chaque
// échantillonnage et chaque échelle, en couleurs comme en encres CMJN ; les autres JPEG laissés au lecteur de Qt ; les
// fichiers tronqués montrés comme Qt les montrait ; des données folles refusées ou décodées, sans accident.
#include "chargeur/formats/jpeg/progressif.h"
#include "chargeur/formats/jpeg/echelle.h"
#include "chargeur/image.h"
#include "chargeur/formats/jpeg/cmjn.h"
#include "chargeur/formats/qt/qt.h"
#include "chargeur/livraison.h"
#include "chargeur/source.h"
#include "fabrique_cmjn.h"
#include "fabrique_jpeg.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace taquin::essai {
namespace {

// Dégradés, un disque net et des rayures fines : de quoi remplir toutes les fréquences d'un bloc.
QImage motif(int largeur, int hauteur) {
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    for (int y = 0; y < hauteur; ++y) {
        for (int x = 0; x < largeur; ++x) {
            const int dx = x - largeur / 3;
            const int dy = y - hauteur / 2;
            const bool disque = dx * dx + dy * dy < hauteur * hauteur / 9;
            const bool rayure = (x / 9 + y / 13) % 2 == 0 && x > largeur / 2;
            image.setPixel(
                x, y,
                qRgb(disque ? 230 : 40 + 160 * x / largeur, rayure ? 200 : 90, disque ? 30 : 20 + 200 * y / hauteur));
        }
    }
    return image;
}

std::optional<Decodage> decoder(const QByteArray& octets, QSize voulue = {}) {
    const SourceMemoire source(octets);
    QBuffer appareil;
    appareil.setData(octets);
    appareil.open(QIODevice::ReadOnly);
    Politique politique;
    if (voulue.isValid()) {
        politique = [voulue](QSize) { return Demande{voulue}; };
    }
    return decoder_jpeg_progressif(source, appareil, politique);
}

struct Ecart {
    double moyen = 0;
    int max = 0;
};

Ecart ecart(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    Ecart e;
    qint64 somme = 0;
    for (int j = 0; j < x.height(); ++j) {
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j);
            const QRgb q = y.pixel(i, j);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                somme += std::abs(d);
                e.max = std::max(e.max, std::abs(d));
            }
        }
    }
    e.moyen = double(somme) / (3.0 * x.width() * x.height());
    return e;
}

struct Variante {
    const char* nom;
    OptionsJpeg options;
};

const Variante variantes[] = {
    {"gris", {.gris = true}},
    {"4:4:4", {.h = 1, .v = 1}},
    {"4:2:2", {.h = 2, .v = 1}},
    {"4:2:0", {.h = 2, .v = 2}},
    {"4:4:0", {.h = 1, .v = 2}},
    {"4:1:1", {.h = 4, .v = 1}},
    {"gris, reprises", {.gris = true, .reprise = 1}},
    {"4:4:4, reprises", {.h = 1, .v = 1, .reprise = 1}},
    {"4:2:0, reprises", {.h = 2, .v = 2, .reprise = 3}},
    {"4:2:2, reprises", {.h = 2, .v = 1, .reprise = 1}},
};

// À l'échelle 1, les pixels mêmes de libjpeg : même transformée, même suréchantillonnage, mêmes
// tables de couleur. Réduits, nos échantillons sont ceux de la transformée réduite de libjpeg
// accumulés coefficient par coefficient, arrondis une fois au lieu de deux : quelques pixels
// s'écartent de 1 à 3 niveaux. Garder le seul coin de (8/s) × (8/s) coefficients écartait les
// bords nets de 20 niveaux et plus ; un coefficient mal placé, bien davantage.
TEST(JpegProgressif, PixelsDuDecodageReduitDeLibjpeg) {
    const QImage image = motif(203, 137);  // côtés qui ne sont pas des multiples de 16
    for (const Variante& v : variantes) {
        const QByteArray jpeg = jpeg_libjpeg(image, v.options);
        ASSERT_FALSE(jpeg.isEmpty()) << v.nom;
        for (const int s : {1, 2, 4, 8}) {
            QImage reference = decodage_libjpeg(jpeg, s);
            ASSERT_FALSE(reference.isNull()) << v.nom;
            // Comme le lecteur de Qt : un côté impair est ramené d'un pixel par un léger lissage.
            const QSize qt = s == 1 ? reference.size() : taille_dct(image.size(), s == 2 ? 1 : s == 4 ? 2 : 3);
            reference = reference.scaled(qt, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const std::optional<Decodage> d = decoder(jpeg, reference.size());
            ASSERT_TRUE(d.has_value()) << v.nom << " : laissé à Qt";
            ASSERT_TRUE(d->ok()) << v.nom << ", 1/" << s << " : refusé";
            ASSERT_EQ(d->image.size(), reference.size()) << v.nom << ", 1/" << s;
            EXPECT_EQ(d->entiere, image.size()) << v.nom;
            const Ecart e = ecart(d->image, reference);
            if (s == 1) {
                EXPECT_EQ(e.max, 0) << v.nom;
            } else {
                EXPECT_LE(e.moyen, 0.25) << v.nom << ", 1/" << s;
                EXPECT_LE(e.max, 3) << v.nom << ", 1/" << s;
            }
        }
    }
}

// Un JPEG progressif en CMJN ou en YCCK : nos encres sont celles que libjpeg décode, passées par
// le même profil (ou la même formule sans profil). libjpeg, lui, y garde tous les coefficients.
TEST(JpegProgressif, EncresDuDecodageDeLibjpeg) {
    const QImage image = motif(208, 136);  // des multiples de 8 : pas de lissage de Qt à comparer
    const struct {
        const char* nom;
        PhotoCmjn photo;
    } cas[] = {
        {"CMJN inversé, profil", {.progressif = true}},
        {"CMJN, sans marqueur Adobe ni profil", {.profil = false, .adobe = false, .progressif = true}},
        {"YCCK, profil", {.ycck = true, .progressif = true}},
        {"YCCK sans profil", {.profil = false, .ycck = true, .progressif = true}},
    };
    for (const auto& c : cas) {
        const QByteArray jpeg = jpeg_cmjn(image, c.photo);
        ASSERT_FALSE(jpeg.isEmpty()) << c.nom;
        for (const int s : {1, 2, 4, 8}) {
            const QSize voulue = image.size() / s;
            const std::optional<Decodage> nous = decoder(jpeg, voulue);
            ASSERT_TRUE(nous.has_value()) << c.nom << " : laissé à libjpeg";
            ASSERT_TRUE(nous->ok()) << c.nom << ", 1/" << s << " : refusé";
            const Politique politique = [voulue](QSize) { return Demande{voulue}; };
            std::optional<Decodage> libjpeg = decoder_jpeg_cmjn(SourceMemoire(jpeg), politique);
            ASSERT_TRUE(libjpeg && libjpeg->ok()) << c.nom;
            const QImage a = livrer(QImage(nous->image), nous->demande);
            const QImage b = livrer(std::move(libjpeg->image), libjpeg->demande);
            ASSERT_EQ(a.size(), voulue) << c.nom << ", 1/" << s;
            ASSERT_EQ(b.size(), voulue) << c.nom << ", 1/" << s;
            const Ecart e = ecart(a, b);
            if (s == 1) {
                EXPECT_EQ(e.max, 0) << c.nom;
            } else {
                EXPECT_LE(e.moyen, 0.25) << c.nom << ", 1/" << s;
                EXPECT_LE(e.max, 3) << c.nom << ", 1/" << s;
            }
        }
    }
}

TEST(JpegProgressif, AutresJpegLaissesAuLecteurDeQt) {
    const QImage image = motif(40, 30);
    const struct {
        const char* nom;
        OptionsJpeg options;
    } cas[] = {
        {"séquentiel", {.progressif = false}},
        {"progressif arithmétique", {.arithmetique = true}},
    };
    for (const auto& c : cas) {
        const QByteArray jpeg = jpeg_libjpeg(image, c.options);
        ASSERT_FALSE(jpeg.isEmpty()) << c.nom;
        EXPECT_FALSE(decoder(jpeg).has_value()) << c.nom;
        const ImageChargee r = decoder_image(jpeg, QStringLiteral("photo.jpg"));
        EXPECT_TRUE(r.ok()) << c.nom;
    }
}

// Qt montrait un JPEG progressif tronqué avec ce qui en était arrivé (le reste en gris) : on le
// montre aussi ; un fichier coupé avant son premier balayage reste refusé.
TEST(JpegProgressif, FichierTronqueMontreCeQuiEnEstArrive) {
    const QByteArray jpeg = jpeg_libjpeg(motif(203, 137), {.h = 2, .v = 2});
    for (const double part : {0.05, 0.3, 0.6, 0.99}) {
        const QByteArray tronque = jpeg.left(qsizetype(jpeg.size() * part));
        const ImageChargee r = decoder_image(tronque, QStringLiteral("photo.jpg"));
        ASSERT_TRUE(r.ok()) << part << " : " << r.erreur.toStdString();
        EXPECT_EQ(r.entiere, QSize(203, 137));
    }
    // Coupé dans les tables : plus rien à montrer.
    const ImageChargee r = decoder_image(jpeg.left(200), QStringLiteral("photo.jpg"));
    EXPECT_FALSE(r.ok());
}

// Des octets changés au hasard dans tout le fichier : jamais d'accident (le fuzzing va plus loin).
TEST(JpegProgressif, DonneesFollesSansAccident) {
    const QByteArray jpegs[] = {jpeg_libjpeg(motif(61, 47), {.h = 2, .v = 2, .reprise = 2}),
                                jpeg_libjpeg(motif(61, 47), {.gris = true}),
                                jpeg_cmjn(motif(61, 47), {.profil = false, .ycck = true, .progressif = true})};
    QRandomGenerator hasard(42);
    for (const QByteArray& jpeg : jpegs) {
        for (int essai = 0; essai < 300; ++essai) {
            QByteArray fou = jpeg;
            for (int i = 0; i < 1 + essai % 8; ++i) {
                fou[hasard.bounded(int(fou.size()))] = char(hasard.bounded(256));
            }
            for (const QSize voulue : {QSize(), QSize(8, 6)}) {
                const std::optional<Decodage> d = decoder(fou, voulue);
                if (d && d->ok()) {
                    EXPECT_FALSE(d->image.isNull());
                }
            }
        }
    }
}

}  // namespace
}  // namespace taquin::essai
