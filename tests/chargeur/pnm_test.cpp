// Le lecteur des images portables (P1 à P6) face au lecteur de Qt qu'il remplace : mêmes pixels,
// valeurs hors de la plus grande annoncée comprises ; refus des fichiers coupés ou abîmés ; une
// grande image réduite à mesure.
#include "chargeur/formats/pnm/pnm.h"
#include "chargeur/image.h"
#include "chargeur/reducteur.h"
#include "chargeur/source.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>

namespace taquin::essai {
namespace {

const QString nom = QStringLiteral("essai.ppm");

// Une image portable : l'en-tête `entete` tel quel, puis `n` échantillons au hasard de 0 à
// `plafond` (au-delà de la plus grande valeur annoncée s'il le faut), en chiffres ou en binaire
// sur `octets` octets chacun (8 par octet pour le noir et blanc binaire : `n` octets au hasard).
QByteArray pnm(const QByteArray& entete, int n, int plafond, int octets, quint32 graine = 1) {
    QRandomGenerator hasard(graine);
    QByteArray o = entete;
    for (int i = 0; i < n; ++i) {
        const int v = int(hasard.bounded(quint32(plafond) + 1));
        if (octets == 0) {
            o += QByteArray::number(v) + (i % 17 == 16 ? "\n" : " ");
        } else if (octets == 1) {
            o += char(v);
        } else {
            o += char(v >> 8);
            o += char(v & 0xFF);
        }
    }
    return o;
}

// L'image que montrait le lecteur de Qt, réduite par blocs comme la nôtre.
QImage lue_par_qt(const QByteArray& octets, QSize voulue) {
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    const QImage entiere = lecteur.read().convertToFormat(QImage::Format_RGB32);
    if (entiere.isNull()) {
        return {};
    }
    ReducteurBlocs reducteur = ReducteurBlocs::vers(entiere.size(), voulue, false);
    for (int y = 0; y < entiere.height(); ++y) {
        reducteur.verser(0, y, entiere.width(), reinterpret_cast<const QRgb*>(entiere.constScanLine(y)));
    }
    return reducteur.terminer();
}

TEST(LecteurPnm, MemesPixelsQueLeLecteurDeQt) {
    struct Cas {
        const char* quoi;
        QByteArray octets;
        QSize taille;
        QSize voulue = {};  // vide : l'image entière
    };
    const Cas cas[] = {
        {"P1", pnm("P1 13 5\n", 65, 1, 0), {13, 5}},
        {"P4, lignes de 10 pixels", pnm("P4 10 6\n", 12, 255, 1), {10, 6}},
        {"P2 max 255", pnm("P2 9 4 255\n", 36, 255, 0), {9, 4}},
        {"P2 max 100, valeurs au-delà", pnm("P2 9 4 100\n", 36, 1000, 0), {9, 4}},
        {"P2 max 65535", pnm("P2 9 4 65535\n", 36, 65535, 0), {9, 4}},
        {"P2 valeurs au-delà de 16 bits", pnm("P2 9 4 100\n", 36, 200000, 0), {9, 4}},
        {"P5 max 255", pnm("P5 11 7 255\n", 77, 255, 1), {11, 7}},
        {"P5 max 7, valeurs au-delà", pnm("P5 11 7 7\n", 77, 255, 1), {11, 7}},
        {"P5 max 1", pnm("P5 11 7 1\n", 77, 3, 1), {11, 7}},
        {"P5 16 bits, max 1000", pnm("P5 11 7 1000\n", 77, 65535, 2), {11, 7}},
        {"P5 16 bits, max 65535", pnm("P5 11 7 65535\n", 77, 65535, 2), {11, 7}},
        {"P3 max 255, valeurs au-delà", pnm("P3 7 5 255\n", 105, 600, 0), {7, 5}},
        {"P3 max 100", pnm("P3 7 5 100\n", 105, 120, 0), {7, 5}},
        {"P3 max 1000", pnm("P3 7 5 1000\n", 105, 99999, 0), {7, 5}},
        {"P6 max 255", pnm("P6 12 9 255\n", 324, 255, 1), {12, 9}},
        {"P6 max 100, valeurs au-delà", pnm("P6 12 9 100\n", 324, 255, 1), {12, 9}},
        {"P6 max 1", pnm("P6 12 9 1\n", 324, 2, 1), {12, 9}},
        {"P6 16 bits, max 256", pnm("P6 12 9 256\n", 324, 65535, 2), {12, 9}},
        {"P6 16 bits, max 65535", pnm("P6 12 9 65535\n", 324, 65535, 2), {12, 9}},
        {"commentaires dans l'en-tête", pnm("P6\n# fait ici\n12 #largeur\n9\n255#c\n", 324, 255, 1), {12, 9}},
        {"tabulations, zéros en tête", pnm("P5\t011\t07\t0255\t", 77, 255, 1), {11, 7}},
        {"fin de ligne CR LF : le LF est une donnée", pnm("P5 11 7 255\r\n", 77, 255, 1), {11, 7}},
        {"données en trop", pnm("P6 12 9 255\n", 400, 255, 1), {12, 9}},
        {"P6 réduit par blocs", pnm("P6 301 203 255\n", 301 * 203 * 3, 255, 1), {301, 203}, {60, 40}},
        {"P5 16 bits réduit par blocs", pnm("P5 301 203 4000\n", 301 * 203, 4095, 2), {301, 203}, {60, 40}},
        {"P2 réduit par blocs", pnm("P2 130 70 255\n", 130 * 70, 255, 0), {130, 70}, {20, 10}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        const QSize voulue = c.voulue.isEmpty() ? c.taille : c.voulue;
        const QImage qt = lue_par_qt(c.octets, voulue);
        ASSERT_FALSE(qt.isNull()) << "Qt ne le lit pas";
        const Decodage d = decoder_pnm(SourceMemoire(c.octets), [&](QSize) { return Demande{voulue}; });
        ASSERT_TRUE(d.ok()) << "refusé";
        EXPECT_EQ(d.entiere, c.taille);
        ASSERT_EQ(d.image.size(), qt.size());
        const QImage nous = d.image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < qt.height(); ++y) {
            for (int x = 0; x < qt.width(); ++x) {
                ASSERT_EQ(nous.pixel(x, y), qt.pixel(x, y)) << x << ", " << y;
            }
        }
    }
}

// Un PBM en chiffres se lit chiffre à chiffre, comme netpbm le lit et l'écrit (les lecteurs de
// Qt 6.4 et 6.8 ne s'y accordent pas) : collés ou non, 1 est noir, 0 blanc.
TEST(LecteurPnm, PbmEnChiffresSeLitChiffreAChiffre) {
    struct Cas {
        const char* quoi;
        QByteArray octets;
        const char* pixels;  // l'image de 4 × 2 attendue, ligne à ligne ; vide pour un refus
        const char* motif = "";
    };
    const Cas cas[] = {
        {"chiffres collés, comme netpbm les écrit", "P1\n4 2\n1010\n0011\n", "10100011"},
        {"chiffres séparés", "P1 4 2\n1 0 1 0\n0 0 1 1\n", "10100011"},
        {"tout sur une ligne", "P1 4 2 10100011", "10100011"},
        {"lignes coupées ailleurs, un commentaire", "P1 4 2\n101#x\n00 0\n11", "10100011"},
        {"un 2", "P1 4 2\n1010\n0021\n", "", "endommagée (données illisibles)"},
        {"coupé", "P1 4 2\n1010\n00", "", "tronqué"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        const ImageChargee r = decoder_image(c.octets, QStringLiteral("essai.pbm"));
        if (*c.pixels == '\0') {
            EXPECT_FALSE(r.ok());
            EXPECT_TRUE(r.erreur.contains(QString::fromUtf8(c.motif))) << r.erreur.toStdString();
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        ASSERT_EQ(r.image.size(), QSize(4, 2));
        for (int i = 0; i < 8; ++i) {
            const QRgb attendu = c.pixels[i] == '1' ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            EXPECT_EQ(r.image.pixel(i % 4, i / 4), attendu) << "pixel " << i;
        }
    }
}

// Ce que le lecteur de Qt refusait l'est aussi ; un fichier coupé le dit.
TEST(LecteurPnm, FichiersCoupesOuAbimesSontRefuses) {
    const QByteArray p6 = pnm("P6 12 9 255\n", 324, 255, 1);
    const QByteArray p3 = pnm("P3 12 9 255\n", 324, 255, 0);
    struct Cas {
        const char* quoi;
        QByteArray octets;
        const char* motif;
    };
    const Cas cas[] = {
        {"P6 coupé dans les pixels", p6.left(p6.size() - 1), "tronqué"},
        {"P6 coupé après l'en-tête", p6.left(12), "tronqué"},
        {"P3 coupé dans les pixels", p3.left(p3.size() / 2), "tronqué"},
        {"P3 avec une lettre", QByteArray("P3 1 1 255\n1 x 3\n"), "endommagée (données illisibles)"},
        {"P3 avec un nombre négatif", QByteArray("P3 1 1 255\n-1 2 3\n"), "endommagée (données illisibles)"},
        {"largeur nulle", QByteArray("P6 0 1 255\n\1\2\3"), "endommagée (données illisibles)"},
        {"plus grande valeur nulle", QByteArray("P6 1 1 0\n\1\2\3"), "endommagée (données illisibles)"},
        {"plus grande valeur au-delà de 16 bits", QByteArray("P6 1 1 70000\n\1\2\3\4\5\6"),
         "endommagée (données illisibles)"},
        {"largeur au-delà d'INT_MAX", QByteArray("P6 2147483648 1 255\n\1\2\3"), "endommagée (données illisibles)"},
        {"sorte sans blanc après", QByteArray("P6#\n1 1 255\n\1\2\3"), "endommagée (données illisibles)"},
        {"en-tête coupé", QByteArray("P6 12 9"), "endommagée (données illisibles)"},
        {"image que les données ne peuvent pas contenir", QByteArray("P4 30000 30000\n\1"),
         "(30000 × 30000 pixels) sont impossibles"},
    };
    for (const Cas& c : cas) {
        const ImageChargee r = decoder_image(c.octets, nom);
        EXPECT_FALSE(r.ok()) << c.quoi;
        EXPECT_TRUE(r.erreur.contains(QString::fromUtf8(c.motif)))
            << c.quoi << " : « " << r.erreur.toStdString() << " »";
        EXPECT_TRUE(lue_par_qt(c.octets, {1, 1}).isNull()) << c.quoi << " : Qt le lisait";
    }
}

// Chaque coupure et chaque octet abîmé d'une petite image donne une image ou un refus (sous
// AddressSanitizer : ni lecture hors des tampons, ni fuite).
TEST(LecteurPnm, ToutFichierCoupeOuAbimeDonneUneImageOuUnRefus) {
    for (const QByteArray& octets :
         {pnm("P6 5 3 1000\n", 45, 1200, 2), pnm("P2 # c\n5 3 99\n", 15, 150, 0), pnm("P4 11 2\n", 4, 255, 1)}) {
        for (qsizetype n = 2; n <= octets.size(); ++n) {
            const ImageChargee r = decoder_image(octets.left(n), nom, [](QSize) { return Demande{QSize(2, 2)}; });
            EXPECT_NE(r.ok(), !r.erreur.isEmpty()) << n;
        }
        for (qsizetype i = 2; i < octets.size(); ++i) {
            QByteArray abime = octets;
            abime[i] = char(~abime[i]);
            const ImageChargee r = decoder_image(abime, nom);
            EXPECT_NE(r.ok(), !r.erreur.isEmpty()) << i;
        }
    }
}

}  // namespace
}  // namespace taquin::essai
