// Le lecteur des JPEG en CMJN face au lecteur de Qt qu'il remplace pour eux : même orientation
// lue dans l'EXIF, mêmes refus pour un fichier tronqué, abîmé ou trop grand, mêmes pixels quand il
// n'y a pas de profil. Les couleurs avec profil sont jugées dans couleurs_test.cpp.
#include "chargeur/formats/jpeg/cmjn.h"
#include "chargeur/image.h"
#include "chargeur/formats/qt/qt.h"
#include "chargeur/livraison.h"
#include "chargeur/orientation.h"
#include "fabrique_cmjn.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace taquin::essai {
namespace {

void mot16(QByteArray& o, bool gros, quint32 v) {
    if (gros) {
        o.append(char(v >> 8)).append(char(v & 0xFF));
    } else {
        o.append(char(v & 0xFF)).append(char(v >> 8));
    }
}
void mot32(QByteArray& o, bool gros, quint32 v) {
    mot16(o, gros, gros ? v >> 16 : v & 0xFFFF);
    mot16(o, gros, gros ? v & 0xFFFF : v >> 16);
}

// Une entrée d'IFD : étiquette, type, nombre de valeurs, première valeur courte.
struct Entree {
    quint16 etiquette;
    quint16 type;
    quint32 nombre;
    quint16 valeur;
};

// Le contenu d'un segment APP1 Exif : un IFD0 de `ifd0`, et un IFD1 de `ifd1` s'il y en a ;
// `premier` déplace le premier IFD (8 : juste après l'en-tête TIFF).
QByteArray exif(bool gros, std::initializer_list<Entree> ifd0, std::initializer_list<Entree> ifd1 = {},
                quint32 premier = 8) {
    QByteArray o("Exif\0\0", 6);
    o.append(gros ? "MM" : "II");
    mot16(o, gros, 42);
    mot32(o, gros, premier);
    const auto ifd = [&](std::initializer_list<Entree> entrees, quint32 suivant) {
        mot16(o, gros, quint32(entrees.size()));
        for (const Entree& e : entrees) {
            mot16(o, gros, e.etiquette);
            mot16(o, gros, e.type);
            mot32(o, gros, e.nombre);
            mot16(o, gros, e.valeur);
            mot16(o, gros, 0);
        }
        mot32(o, gros, suivant);
    };
    const quint32 apres_ifd0 = 8 + 2 + 12 * quint32(ifd0.size()) + 4;
    ifd(ifd0, ifd1.size() > 0 ? apres_ifd0 : 0);
    if (ifd1.size() > 0) ifd(ifd1, 0);
    return o;
}

QByteArray segment_app1(const QByteArray& contenu) {
    QByteArray s("\xFF\xE1", 2);
    const int longueur = 2 + int(contenu.size());
    s.append(char(longueur >> 8)).append(char(longueur & 0xFF));
    return s + contenu;
}

// L'orientation lue par le lecteur des JPEG en CMJN est celle que le lecteur JPEG de Qt lit dans
// les mêmes segments, jusque dans ses refus.
TEST(JpegCmjn, LOrientationEstCelleQueLitQt) {
    QByteArray jpeg;
    {
        QBuffer tampon(&jpeg);
        tampon.open(QIODevice::WriteOnly);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        ASSERT_TRUE(image.save(&tampon, "JPEG"));
    }
    const Entree modele{0x010F, 2, 4, 0};
    const QByteArray xmp("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
    struct Cas {
        const char* quoi;
        std::vector<QByteArray> segments;
    };
    const Cas cas[] = {
        {"petit-boutiste, 6", {exif(false, {{0x0112, 3, 1, 6}})}},
        {"gros-boutiste, 8", {exif(true, {{0x0112, 3, 1, 8}})}},
        {"gros-boutiste, 5", {exif(true, {modele, {0x0112, 3, 1, 5}})}},
        {"petit-boutiste, 7", {exif(false, {{0x0112, 3, 1, 7}})}},
        {"3", {exif(false, {{0x0112, 3, 1, 3}})}},
        {"2", {exif(true, {{0x0112, 3, 1, 2}})}},
        {"4", {exif(false, {{0x0112, 3, 1, 4}})}},
        {"dans l'IFD1", {exif(false, {modele}, {{0x0112, 3, 1, 6}})}},
        {"la première des deux", {exif(false, {{0x0112, 3, 1, 8}, {0x0112, 3, 1, 6}})}},
        {"en LONG", {exif(false, {{0x0112, 4, 1, 6}})}},
        {"deux valeurs", {exif(false, {{0x0112, 3, 2, 6}})}},
        {"valeur 9", {exif(false, {{0x0112, 3, 1, 9}})}},
        {"valeur 0", {exif(false, {{0x0112, 3, 1, 0}})}},
        {"IFD au-delà des données", {exif(false, {{0x0112, 3, 1, 6}}, {}, 4000)}},
        {"IFD en arrière", {exif(false, {{0x0112, 3, 1, 6}}, {}, 4)}},
        {"XMP d'abord", {xmp, exif(false, {{0x0112, 3, 1, 6}})}},
        {"XMP ensuite", {exif(false, {{0x0112, 3, 1, 6}}), xmp}},
        {"ordre des octets inconnu", {QByteArray("Exif\0\0XX\0\x2A\0\0\0\x08", 14)}},
        {"segment coupé dans l'IFD", {exif(false, {{0x0112, 3, 1, 6}}).left(20)}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        QByteArray fichier = jpeg;
        QByteArray app1;
        qsizetype position = 2;
        for (const QByteArray& s : c.segments) {
            fichier.insert(position, segment_app1(s));
            position += 4 + s.size();
            app1 += s;
        }
        QBuffer tampon(&fichier);
        tampon.open(QIODevice::ReadOnly);
        QImageReader lecteur(&tampon);
        EXPECT_EQ(int(transformations_exif(orientation_exif_jpeg(app1))), int(lecteur.transformation()));
    }
}

// Ce qu'en dit le joueur, selon ce qu'a rendu le lecteur de Qt.
std::string phrase_de(const Decodage& d) {
    switch (d.echec) {
        case Echec::endommagee:
            return "l'image est endommagée";
        case Echec::tronquee:
            return "tronqué";
        case Echec::trop_grande:
            return "l'image est trop grande";
        case Echec::impossible:
            return "sont impossibles";
        default:
            return "ce n'est pas une image reconnue";
    }
}

int ecart_max(const QImage& a, const QImage& b) {
    int ecart = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            ecart = std::max(
                {ecart, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return ecart;
}

QByteArray avec_dimensions(QByteArray jpeg, quint16 largeur, quint16 hauteur) {
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    if (sof < 0) return {};
    jpeg[sof + 5] = char(hauteur >> 8);
    jpeg[sof + 6] = char(hauteur & 0xFF);
    jpeg[sof + 7] = char(largeur >> 8);
    jpeg[sof + 8] = char(largeur & 0xFF);
    return jpeg;
}

// Un fichier tronqué, abîmé ou trop grand : le même refus que le lecteur de Qt, ou, quand Qt en
// montrait ce qui restait, une image (la même, sans profil), jamais un plantage.
TEST(JpegCmjn, FichiersAbimesCommeLeLecteurDeQt) {
    QImage photo(256, 192, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x, y, (x * y) % 256));
    for (const bool profil : {true, false}) {
        for (const bool ycck : {false, true}) {
            const QByteArray fichier = jpeg_cmjn(photo, {.profil = profil, .ycck = ycck});
            ASSERT_FALSE(fichier.isEmpty());
            const qsizetype sos = fichier.indexOf("\xFF\xDA");
            QByteArray abime = fichier;
            for (qsizetype i = sos + 200; i < sos + 260; ++i)
                abime[i] = char(i * 37);
            QByteArray sof_abime = fichier;
            sof_abime[fichier.indexOf("\xFF\xC0") + 9] = 7;  // sept composantes
            const std::pair<std::string, QByteArray> cas[] = {
                {"coupé dans le profil", fichier.left(400)},
                {"coupé avant les données", fichier.left(sos)},
                {"coupé au début des données", fichier.left(sos + 40)},
                {"coupé au milieu", fichier.left(sos + (fichier.size() - sos) / 2)},
                {"coupé avant la fin", fichier.left(fichier.size() - 10)},
                {"données abîmées", abime},
                {"trame de sept composantes", sof_abime},
                {"40000 × 192 pixels", avec_dimensions(fichier, 40000, 192)},
                {"30000 × 30000 pixels", avec_dimensions(fichier, 30000, 30000)},
            };
            for (const auto& [quoi, octets] : cas) {
                SCOPED_TRACE(quoi + (profil ? " avec profil" : " sans profil") + (ycck ? ", YCCK" : ""));
                ASSERT_FALSE(octets.isEmpty());
                const ImageChargee r = decoder_image(octets, QStringLiteral("coupée.jpg"));
                Decodage qt = decoder_avec_qt(octets, LectureQt{"jpeg", true});
                ASSERT_EQ(r.ok(), qt.ok()) << r.erreur.toStdString();
                if (!qt.ok()) {
                    // Coupé avant les données de l'image, il est dit tronqué (Qt : « données illisibles »).
                    const std::string phrase = octets.size() <= sos ? "le fichier est tronqué" : phrase_de(qt);
                    EXPECT_NE(r.erreur.toStdString().find(phrase), std::string::npos) << r.erreur.toStdString();
                    EXPECT_TRUE(r.erreur.contains(QStringLiteral("coupée.jpg")));
                    continue;
                }
                const QImage montree_par_qt = livrer(std::move(qt.image), qt.demande);
                ASSERT_EQ(r.image.size(), montree_par_qt.size());
                if (!profil) {
                    EXPECT_LE(ecart_max(r.image, montree_par_qt), 2);
                }
            }
        }
    }
}

}  // namespace
}  // namespace taquin::essai
