// Les profils ICC que Qt 6.4 ne sait pas lire, incorporés dans chaque format : un profil RGB fait de
// tables (A2B0), comme ceux des appareils photo, et les encres d'un TIFF en CMJN. Les couleurs
// montrées sont celles que tificc, l'outil de lcms2, donne des mêmes pixels : lcms2 des deux côtés,
// la même transformation, à 1 près (arrondis).
#include "chargeur/image.h"
#include "fabrique_cmjn.h"
#include "fabrique_heif.h"
#include "fabrique_photos.h"
#include "fabrique_tiff.h"
#include "fabrique_webp.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>
#include <QtEndian>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace taquin::essai {
namespace {

// Un appareil qui voit plus chaud qu'il ne l'est : ses tables disent les couleurs Lab de pixels en
// primaires d'Adobe RGB et gamma 1,8, l'axe a* étiré d'un cinquième, l'axe b* poussé vers le jaune.
// Aucune matrice ne le dit.
struct Appareil {
    cmsHTRANSFORM vers_lab;
    int version;
};

int echantillon(const cmsUInt16Number entree[], cmsUInt16Number sortie[], void* a) {
    const auto& appareil = *static_cast<const Appareil*>(a);
    const double rgb[3] = {entree[0] / 65535.0, entree[1] / 65535.0, entree[2] / 65535.0};
    cmsCIELab lab;
    cmsDoTransform(appareil.vers_lab, rgb, &lab, 1);
    lab.a *= 1.2;
    lab.b = lab.b * 1.1 + 8;
    if (appareil.version == 4) {
        cmsFloat2LabEncoded(sortie, &lab);
    } else {
        cmsFloat2LabEncodedV2(sortie, &lab);
    }
    return TRUE;
}

// Le profil de cet appareil, en version 2 (lut16Type) ou 4 (lutAtoBType) : une table A2B0 de 17
// points par canal entre deux jeux de courbes identités, sans les étiquettes rXYZ et rTRC que Qt
// exige.
QByteArray profil_a_tables(int version) {
    const cmsCIExyY blanc = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaires = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* courbes[3] = {gamma, gamma, gamma};
    cmsHPROFILE matrice = cmsCreateRGBProfile(&blanc, &primaires, courbes);
    cmsFreeToneCurve(gamma);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    Appareil appareil{cmsCreateTransform(matrice, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
                      version};
    cmsCloseProfile(matrice);
    cmsCloseProfile(lab);

    cmsHPROFILE profil = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profil, version == 4 ? 4.3 : 2.1);
    cmsSetDeviceClass(profil, cmsSigInputClass);
    cmsSetColorSpace(profil, cmsSigRgbData);
    cmsSetPCS(profil, cmsSigLabData);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* grille = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(grille, echantillon, &appareil, 0);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, grille);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profil, cmsSigAToB0Tag, table);
    cmsPipelineFree(table);
    cmsDeleteTransform(appareil.vers_lab);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "fr", "FR", "Appareil chaud du taquin");
    cmsWriteTag(profil, cmsSigProfileDescriptionTag, description);
    cmsWriteTag(profil, cmsSigCopyrightTag, description);
    cmsMLUfree(description);
    cmsWriteTag(profil, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsUInt32Number taille = 0;
    QByteArray octets;
    if (cmsSaveProfileToMem(profil, nullptr, &taille)) {
        octets.resize(qsizetype(taille));
        if (!cmsSaveProfileToMem(profil, octets.data(), &taille)) octets.clear();
    }
    cmsCloseProfile(profil);
    return octets;
}

// Des dégradés sur chaque axe, une diagonale vers le bleu ; l'alpha de 40 à 255 de gauche à droite.
QImage motif(bool alpha) {
    QImage image(48, 32, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(
                x, y, qRgba(255 * x / 47, 255 * y / 31, 255 - 255 * (x + y) / 78, alpha ? 40 + 215 * x / 47 : 255));
        }
    }
    return image;
}

quint32 crc_png(const QByteArray& octets) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : octets) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// `png` (écrit par Qt, sans bloc de couleur) avec un bloc iCCP de `icc` juste après l'IHDR.
QByteArray png_avec_profil(QByteArray png, const QByteArray& icc) {
    if (icc.isEmpty()) return png;
    // Le nom, la compression (deflate), puis le flux zlib, sans la taille que qCompress met devant.
    const QByteArray bloc = QByteArray("iCCP") + QByteArray("profil\0\0", 8) + qCompress(icc).mid(4);
    QByteArray entier(4, '\0');
    qToBigEndian(quint32(bloc.size() - 4), entier.data());
    entier += bloc;
    QByteArray crc(4, '\0');
    qToBigEndian(crc_png(bloc), crc.data());
    entier += crc;
    return png.insert(8 + 25, entier);  // signature, IHDR
}

// Un TIFF lu par Qt tel qu'il est rangé, sans conversion ni orientation.
QImage lue(const QString& chemin) {
    QImageReader lecteur(chemin);
    lecteur.setAutoTransform(false);
    return lecteur.read().convertToFormat(QImage::Format_RGB32);
}

// Le TIFF `fichier` mis en sRGB par tificc (intention perceptuelle, son défaut), lu tel quel.
QImage par_tificc(const QByteArray& fichier) {
    QTemporaryDir dossier;
    const QString entree = dossier.filePath(QStringLiteral("entree.tif"));
    const QString sortie = dossier.filePath(QStringLiteral("sortie.tif"));
    QFile f(entree);
    if (!f.open(QIODevice::WriteOnly) || f.write(fichier) != fichier.size()) return {};
    f.close();
    QProcess tificc;
    tificc.start(QStringLiteral("tificc"), {QStringLiteral("-t0"), entree, sortie});
    if (!tificc.waitForFinished(60000) || tificc.exitStatus() != QProcess::NormalExit || tificc.exitCode() != 0) {
        return {};
    }
    return lue(sortie);
}

// Les pixels `bruts`, dans l'espace du profil `icc`, mis en sRGB par tificc.
QImage par_tificc(const QImage& bruts, const QByteArray& icc) {
    return par_tificc(
        tiff_de(bruts.convertToFormat(QImage::Format_RGB32), {.espace = QColorSpace::fromIccProfile(icc)}));
}

struct Ecarts {
    int couleur = 0;  // plus grand écart d'un canal de couleur
    int alpha = 0;
};

Ecarts ecarts(const QImage& a, const QImage& b) {
    Ecarts e;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            e.couleur = std::max({e.couleur, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
            e.alpha = std::max(e.alpha, std::abs(qAlpha(p) - qAlpha(q)));
        }
    }
    return e;
}

using Fabrique = std::function<QByteArray(const QImage&, const QColorSpace&)>;

struct CasFormat {
    const char* quoi;
    Fabrique fabrique;
    const char* nom;
    bool alpha = false;
};

const CasFormat formats[] = {
    {"TIFF", [](const QImage& i, const QColorSpace& e) { return tiff_de(i, {.espace = e}); }, "photo.tif"},
    {"TIFF en tuiles, alpha",
     [](const QImage& i, const QColorSpace& e) {
         return tiff_de(i, {.alpha = EXTRASAMPLE_UNASSALPHA, .tuile = 16, .espace = e});
     },
     "photo.tif", true},
    {"PNG", [](const QImage& i, const QColorSpace& e) { return png_avec_profil(photo_qt(i, "PNG"), e.iccProfile()); },
     "photo.png"},
    {"PNG alpha",
     [](const QImage& i, const QColorSpace& e) { return png_avec_profil(photo_qt(i, "PNG"), e.iccProfile()); },
     "photo.png", true},
    {"WebP sans pertes, alpha",
     [](const QImage& i, const QColorSpace& e) {
         return webp_de(i, {.sans_pertes = true, .alpha = true, .exact = true, .espace = e});
     },
     "photo.webp", true},
    {"WebP avec pertes", [](const QImage& i, const QColorSpace& e) { return webp_de(i, {.espace = e}); }, "photo.webp"},
    {"JPEG", [](const QImage& i, const QColorSpace& e) { return photo_qt(i, "JPEG", e); }, "photo.jpg"},
    {"JPEG tourné (6)", [](const QImage& i, const QColorSpace& e) { return photo_qt(i, "JPEG", e, 6); }, "photo.jpg"},
    {"JPEG progressif", [](const QImage& i, const QColorSpace& e) { return photo_qt(i, "JPEG progressif", e); },
     "photo.jpg"},
    {"JPEG progressif tourné (8)",
     [](const QImage& i, const QColorSpace& e) { return photo_qt(i, "JPEG progressif", e, 8); }, "photo.jpg"},
    {"HEIC", [](const QImage& i, const QColorSpace& e) { return heif_de(i, {.espace = e}); }, "photo.heic"},
};

// Chaque format, avec le profil à tables en version 2 et 4, montré entier puis réduit : les
// couleurs de tificc sur les pixels que montre le même fichier sans profil (même codeur, mêmes
// octets d'image), l'alpha intact. Sans conversion, l'écart passerait 20.
TEST(ProfilsIcc, ProfilATablesDansChaqueFormatCommeParTificc) {
    for (const int version : {2, 4}) {
        const QByteArray icc = profil_a_tables(version);
        ASSERT_FALSE(icc.isEmpty());
        // Qt 6.4 ne sait pas en faire un espace de couleur valide (Qt 6.8, si) ; il en garde les
        // octets, et la conversion ne dépend que de lcms2.
        const QColorSpace espace = QColorSpace::fromIccProfile(icc);
        ASSERT_EQ(espace.iccProfile(), icc);
        for (const CasFormat& c : formats) {
            SCOPED_TRACE(std::string(c.quoi) + ", profil en version " + std::to_string(version));
            const QImage image = motif(c.alpha);
            const QByteArray avec = c.fabrique(image, espace);
            const QByteArray sans = c.fabrique(image, {});
            ASSERT_FALSE(avec.isEmpty());
            ASSERT_FALSE(sans.isEmpty());
            ASSERT_GT(avec.size(), sans.size() + icc.size() / 2) << "profil non écrit";
            for (const QSize voulue : {QSize(), QSize(24, 16)}) {
                SCOPED_TRACE(voulue.isEmpty() ? "entière" : "réduite");
                const Politique politique = [&](QSize entiere) {
                    return Demande{voulue.isEmpty() ? entiere : voulue, Filtre::lisse, 1};
                };
                const ImageChargee montree = decoder_image(avec, QString::fromLatin1(c.nom), politique);
                const ImageChargee brute = decoder_image(sans, QString::fromLatin1(c.nom), politique);
                ASSERT_TRUE(montree.ok()) << montree.erreur.toStdString();
                ASSERT_TRUE(brute.ok()) << brute.erreur.toStdString();
                ASSERT_EQ(montree.image.size(), brute.image.size());
                EXPECT_EQ(montree.image.hasAlphaChannel(), c.alpha);
                const QImage reference = par_tificc(brute.image, icc);
                ASSERT_EQ(reference.size(), brute.image.size()) << "tificc (liblcms2-utils) n'a pas pu la convertir";
                const Ecarts e = ecarts(montree.image, reference);
                EXPECT_LE(e.couleur, 1) << "écart à tificc";
                EXPECT_EQ(ecarts(montree.image, brute.image).alpha, 0) << "alpha touché";
                EXPECT_GT(ecarts(brute.image, reference).couleur, 20) << "un profil qui ne change presque rien";
            }
        }
    }
}

// Un profil que ni Qt ni lcms2 ne savent lire (ses tables coupées) : les pixels tels quels.
TEST(ProfilsIcc, ProfilIllisibleLaisseLesPixels) {
    const QByteArray icc = profil_a_tables(4);
    const QColorSpace coupe = QColorSpace::fromIccProfile(icc.left(icc.size() - 600));
    ASSERT_FALSE(coupe.isValid());
    for (const CasFormat& c : formats) {
        SCOPED_TRACE(c.quoi);
        const QImage image = motif(c.alpha);
        const ImageChargee montree = decoder_image(c.fabrique(image, coupe), QString::fromLatin1(c.nom));
        const ImageChargee brute = decoder_image(c.fabrique(image, {}), QString::fromLatin1(c.nom));
        ASSERT_TRUE(montree.ok()) << montree.erreur.toStdString();
        ASSERT_TRUE(brute.ok()) << brute.erreur.toStdString();
        const Ecarts e = ecarts(montree.image, brute.image);
        EXPECT_EQ(e.couleur, 0);
        EXPECT_EQ(e.alpha, 0);
    }
}

// Les TIFF en CMJN avec un profil CMJN : les encres par le profil, comme tificc les convertit, et
// non par la formule de libtiff (que le même fichier sans profil montre), qui s'en écarte de plus
// de 20 dans les tons moyens.
TEST(ProfilsIcc, TiffEnCmjnCommeParTificc) {
    // Un espace que Qt 6.4 ne sait pas lire (Qt 6.8, si) : il ne sert qu'à porter le profil.
    const QColorSpace cmjn = QColorSpace::fromIccProfile(profil_cmjn(17));
    struct CasCmjn {
        const char* quoi;
        PhotoTiff photo;
    };
    const CasCmjn cas[] = {
        {"en bandes", {.photometrie = PHOTOMETRIC_SEPARATED}},
        {"en bandes de 5 lignes, LZW",
         {.compression = COMPRESSION_LZW, .photometrie = PHOTOMETRIC_SEPARATED, .lignes_par_bande = 5}},
        {"en tuiles", {.photometrie = PHOTOMETRIC_SEPARATED, .tuile = 16}},
        {"en plans séparés", {.photometrie = PHOTOMETRIC_SEPARATED, .plans_separes = true}},
        {"tourné (6)", {.photometrie = PHOTOMETRIC_SEPARATED, .orientation = 6}},
    };
    for (const CasCmjn& c : cas) {
        SCOPED_TRACE(c.quoi);
        const QImage image = motif(false);
        PhotoTiff avec = c.photo;
        avec.espace = cmjn;
        const QByteArray fichier = tiff_de(image, avec);
        ASSERT_FALSE(fichier.isEmpty());
        const ImageChargee montree = decoder_image(fichier, QStringLiteral("encres.tif"));
        const ImageChargee par_libtiff = decoder_image(tiff_de(image, c.photo), QStringLiteral("encres.tif"));
        ASSERT_TRUE(montree.ok()) << montree.erreur.toStdString();
        ASSERT_TRUE(par_libtiff.ok()) << par_libtiff.erreur.toStdString();
        EXPECT_FALSE(montree.image.hasAlphaChannel());
        // Les mêmes encres rangées en bandes, que tificc sait lire (ni tuiles ni plans séparés),
        // tournées comme le lecteur les montre.
        QImage reference = par_tificc(tiff_de(image, {.photometrie = PHOTOMETRIC_SEPARATED, .espace = cmjn}));
        ASSERT_FALSE(reference.isNull()) << "tificc (liblcms2-utils) n'a pas pu la convertir";
        if (c.photo.orientation == 6) reference = reference.transformed(QTransform().rotate(90));
        ASSERT_EQ(reference.size(), montree.image.size());
        EXPECT_LE(ecarts(montree.image, reference).couleur, 1) << "écart à tificc";
        EXPECT_GT(ecarts(par_libtiff.image, reference).couleur, 20) << "la formule de libtiff serait aussi bien";
    }
}

}  // namespace
}  // namespace taquin::essai
