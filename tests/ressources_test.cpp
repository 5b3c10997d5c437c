// Ressources intégrées : la photographie « modèle », sa copie « tuiles »
// fabriquée à la construction, et l'icône. Les vérifications portent sur les
// octets réellement embarqués dans l'exécutable.

#include "chargeur/octets.h"
#include "regle_tuiles.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int taille_bmp = 109'326;
constexpr int debut_pixels = 54;
constexpr int largeur = 209;
constexpr int hauteur = 174;
constexpr int octets_utiles = largeur * 3;  // 627
constexpr int pas_ligne = 628;
constexpr int resolution_x = 38;  // décalages des champs pixels par mètre
constexpr int resolution_y = 42;

QByteArray lire(const char* chemin) {
    QFile f(QString::fromUtf8(chemin));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

std::uint8_t u8(const QByteArray& o, int i) { return taquin::Octets(o).u8(i); }
std::uint16_t u16(const QByteArray& o, int i) { return taquin::Octets(o).u16(i); }
std::uint32_t u32(const QByteArray& o, int i) { return taquin::Octets(o).u32(i); }

// Écart moyen par composante, sur 0..255, entre deux images de même taille.
double ecart_moyen(const QImage& a, const QImage& b) {
    double somme = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            somme += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return somme / (3.0 * a.width() * a.height());
}

}  // namespace

TEST(RegleTuiles, OctetsChoisis) {
    struct Cas {
        std::uint8_t avant, apres;
    };
    const Cas cas[] = {
        {0x87, 0x80}, {0x8C, 0x8F}, {0x00, 0x00}, {0xFF, 0xFF}, {0x08, 0x0F},
        {0x07, 0x00}, {0xF7, 0xF0}, {0x78, 0x7F}, {0x5A, 0x5F}, {0xA5, 0xA0},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(taquin::octet_tuile(c.avant), c.apres) << std::hex << "octet 0x" << int{c.avant};
}

TEST(Ressources, CopieModele) {
    const QByteArray m = lire(":/taquin/photographie.bmp");
    ASSERT_EQ(m.size(), taille_bmp);
    EXPECT_EQ(m.left(2), QByteArray("BM"));
    EXPECT_EQ(u32(m, 2), static_cast<std::uint32_t>(taille_bmp));
    EXPECT_EQ(u32(m, 10), static_cast<std::uint32_t>(debut_pixels));
    EXPECT_EQ(u32(m, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(u32(m, 18)), largeur);
    EXPECT_EQ(static_cast<std::int32_t>(u32(m, 22)), hauteur);  // positive : de bas en haut
    EXPECT_EQ(u16(m, 26), 1u);
    EXPECT_EQ(u16(m, 28), 24u);
    EXPECT_EQ(u32(m, 30), 0u);
    EXPECT_EQ(u32(m, resolution_x), 472u);
    EXPECT_EQ(u32(m, resolution_y), 472u);
    EXPECT_EQ(debut_pixels + pas_ligne * hauteur, taille_bmp);
}

// La copie « tuiles » doit se déduire du modèle octet par octet.
TEST(Ressources, CopieTuilesSuitLaRegle) {
    const QByteArray m = lire(":/taquin/photographie.bmp");
    const QByteArray t = lire(":/taquin/photographie_tuiles.bmp");
    ASSERT_EQ(m.size(), taille_bmp);
    ASSERT_EQ(t.size(), taille_bmp);

    for (int i = 0; i < debut_pixels; ++i) {
        const bool resolution =
            (i >= resolution_x && i < resolution_x + 4) || (i >= resolution_y && i < resolution_y + 4);
        EXPECT_EQ(u8(t, i), resolution ? 0 : u8(m, i)) << "en-tête, octet " << i;
    }

    int ecarts = 0;
    for (int ligne = 0; ligne < hauteur; ++ligne) {
        const int base = debut_pixels + ligne * pas_ligne;
        for (int i = 0; i < octets_utiles; ++i)
            if (u8(t, base + i) != taquin::octet_tuile(u8(m, base + i)) && ++ecarts <= 5)
                ADD_FAILURE() << "ligne " << ligne << ", octet de couleur " << i;
        for (int i = octets_utiles; i < pas_ligne; ++i)
            EXPECT_EQ(u8(t, base + i), 0) << "ligne " << ligne << ", remplissage " << i;
    }
    EXPECT_EQ(ecarts, 0);

    // La règle n'est pas l'identité sur cette photographie : la copie diffère bien.
    EXPECT_NE(t.mid(debut_pixels), m.mid(debut_pixels));

    const QImage image(QStringLiteral(":/taquin/photographie_tuiles.bmp"));
    EXPECT_EQ(image.size(), QSize(largeur, hauteur));
}

TEST(Ressources, Icone) {
    const QByteArray o = lire(":/taquin/taquin.ico");
    ASSERT_EQ(o.size(), 766);

    // ICONDIR puis l'unique ICONDIRENTRY.
    const QByteArray repertoire(
        "\x00\x00\x01\x00\x01\x00"
        "\x20\x20\x10\x00\x01\x00\x04\x00\xE8\x02\x00\x00\x16\x00\x00\x00",
        22);
    EXPECT_EQ(o.left(22), repertoire);

    // BITMAPINFOHEADER : la hauteur compte l'image et son masque.
    constexpr int e = 22;
    EXPECT_EQ(u32(o, e), 40u);
    EXPECT_EQ(u32(o, e + 4), 32u);
    EXPECT_EQ(u32(o, e + 8), 64u);
    EXPECT_EQ(u16(o, e + 12), 1u);
    EXPECT_EQ(u16(o, e + 14), 4u);
    EXPECT_EQ(u32(o, e + 16), 0u);
    EXPECT_TRUE(u32(o, e + 20) == 640u || u32(o, e + 20) == 0u) << u32(o, e + 20);

    constexpr int palette = e + 40;
    constexpr int couleurs = palette + 64;
    constexpr int masque = couleurs + 512;
    QRgb teintes[16];
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(u8(o, palette + 4 * k + 3), 0) << "alpha de la couleur " << k;
        teintes[k] = qRgb(u8(o, palette + 4 * k + 2), u8(o, palette + 4 * k + 1), u8(o, palette + 4 * k));
    }
    for (int i = masque; i < o.size(); ++i)
        EXPECT_EQ(u8(o, i), 0) << "masque ET, octet " << i - masque;

    QImageReader lecteur(QStringLiteral(":/taquin/taquin.ico"));
    const QImage image = lecteur.read();
    ASSERT_FALSE(image.isNull()) << lecteur.errorString().toStdString();
    ASSERT_EQ(image.size(), QSize(32, 32));

    // Chaque pixel décodé par Qt est la couleur de palette que désigne le
    // demi-octet correspondant (lignes de bas en haut, pixel de gauche dans le
    // demi-octet fort), opaque puisque le masque est nul.
    QSet<QRgb> distinctes;
    int faux = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t paire = u8(o, couleurs + (31 - y) * 16 + x / 2);
            const int indice = x % 2 == 0 ? paire >> 4 : paire & 0x0F;
            const QRgb lu = image.pixel(x, y);
            distinctes.insert(lu);
            if (lu != teintes[indice] && ++faux <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_EQ(faux, 0);
    EXPECT_LE(distinctes.size(), 16);
    // Une vraie image, pas un aplat : la palette sert largement.
    EXPECT_GE(distinctes.size(), 8);
}

// L'icône représente la photographie, à l'endroit : elle est proche d'une
// réduction du carré central du modèle, et bien plus proche qu'une fois
// retournée ou mise en miroir.
TEST(Ressources, IconeRessembleALaPhotographie) {
    const QImage photo(QStringLiteral(":/taquin/photographie.bmp"));
    const QImage icone(QStringLiteral(":/taquin/taquin.ico"));
    ASSERT_EQ(photo.size(), QSize(largeur, hauteur));
    ASSERT_EQ(icone.size(), QSize(32, 32));

    const QImage reference = photo.copy((largeur - hauteur) / 2, 0, hauteur, hauteur)
                                 .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double droit = ecart_moyen(reference, icone);
    EXPECT_LT(droit, 12.0);
    EXPECT_LT(2 * droit, ecart_moyen(reference, icone.mirrored(false, true)));
    EXPECT_LT(2 * droit, ecart_moyen(reference, icone.mirrored(true, false)));
}
