// Chargement depuis le disque (charger_image) : noms, types de fichiers, refus du système.
#include "fabrique_bmp.h"

#include "chargeur/image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace taquin::essai {
namespace {

class ChargementFichier : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dossier_.isValid()); }

    QString chemin(const QString& nom) const { return dossier_.filePath(nom); }

    QString ecrire(const QString& nom, const QByteArray& octets) const {
        QFile f(chemin(nom));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(octets);
        return f.fileName();
    }

    QTemporaryDir dossier_;
    const QImage image_ = image_degradee(7, 5);
};

QByteArray bmp_de(const QImage& image) {
    Bmp b;
    b.largeur = image.width();
    b.hauteur = image.height();
    b.pixels = lignes_24_bits(image);
    return b.octets();
}

TEST_F(ChargementFichier, NomsAvecEspacesAccentsEtMajusculesSeChargent) {
    for (const QString& nom :
         {QStringLiteral("Été à Cassis.bmp"), QStringLiteral("PHOTO.BMP"), QStringLiteral("sans extension")}) {
        const ImageChargee r = charger_image(ecrire(nom, bmp_de(image_)));
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        EXPECT_TRUE(r.erreur.isEmpty());
        EXPECT_EQ(r.image.convertToFormat(QImage::Format_RGB32), image_) << nom.toStdString();
    }
}

TEST_F(ChargementFichier, PngEtJpegSontLusParQt) {
    struct Cas {
        const char* nom;
        const char* format;
        int tolerance;  // le JPEG et le WebP perdent un peu
    };
    // WebP et TIFF : lecteurs du paquet qt6-image-formats-plugins.
    for (const Cas& c : {Cas{"photo.png", "PNG", 0}, Cas{"photo.jpg", "JPEG", 12}, Cas{"photo.jpeg", "JPEG", 12},
                         Cas{"vraiment un png.jpg", "PNG", 0}, Cas{"photo.webp", "WEBP", 12},
                         Cas{"photo.tif", "TIFF", 0}, Cas{"photo.tiff", "TIFF", 0}}) {
        QImage source(40, 30, QImage::Format_RGB32);
        source.fill(qRgb(30, 120, 200));
        ASSERT_TRUE(source.save(chemin(QString::fromUtf8(c.nom)), c.format, 95));
        const ImageChargee r = charger_image(chemin(QString::fromUtf8(c.nom)));
        ASSERT_TRUE(r.ok()) << c.nom << " : " << r.erreur.toStdString();
        EXPECT_EQ(r.image.size(), source.size()) << c.nom;
        EXPECT_TRUE(r.image.format() == QImage::Format_RGB32 || r.image.format() == QImage::Format_ARGB32);
        const QRgb milieu = r.image.pixel(20, 15);
        EXPECT_NEAR(qRed(milieu), 30, c.tolerance) << c.nom;
        EXPECT_NEAR(qGreen(milieu), 120, c.tolerance) << c.nom;
        EXPECT_NEAR(qBlue(milieu), 200, c.tolerance) << c.nom;
    }
}

TEST_F(ChargementFichier, LeMessageNommeLeFichierSansSonDossier) {
    const ImageChargee r = charger_image(chemin(QStringLiteral("Été.bmp")));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.erreur, QStringLiteral("Impossible d'ouvrir «\u00A0Été.bmp\u00A0»\u00A0: le fichier n'existe pas."));
}

TEST_F(ChargementFichier, CeQueLeSystemeEmpecheEstRefuseAvecSaRaison) {
    ASSERT_TRUE(QDir(dossier_.path()).mkdir(QStringLiteral("Vacances.bmp")));
    ecrire(QStringLiteral("vide.bmp"), {});
    ASSERT_EQ(::mkfifo(chemin(QStringLiteral("tube.bmp")).toLocal8Bit().constData(), 0600), 0);
    {
        // Creux : ne prend pas de place sur le disque.
        QFile gros(chemin(QStringLiteral("énorme.bmp")));
        ASSERT_TRUE(gros.open(QIODevice::WriteOnly));
        ASSERT_TRUE(gros.resize((qint64(1) << 30) + 1));
    }
    struct Cas {
        const char* nom;
        const char* raison;
    };
    for (const Cas& c :
         {Cas{"absent.bmp", "le fichier n'existe pas."}, Cas{"Vacances.bmp", "c'est un dossier, pas un fichier."},
          Cas{"vide.bmp", "le fichier est vide."}, Cas{"tube.bmp", "ce n'est pas un fichier ordinaire."},
          Cas{"énorme.bmp", "le fichier est trop volumineux (1025 Mo ; 1024 Mo au plus)."}}) {
        const QString nom = QString::fromUtf8(c.nom);
        const ImageChargee r = charger_image(chemin(nom));
        EXPECT_FALSE(r.ok()) << c.nom;
        EXPECT_TRUE(r.erreur.contains(u'«' + QString(QChar(0x00A0)) + nom)) << r.erreur.toStdString();
        EXPECT_TRUE(r.erreur.endsWith(QString::fromUtf8(c.raison))) << r.erreur.toStdString();
    }
}

TEST_F(ChargementFichier, FichierIllisibleEstRefuse) {
    const QString fichier = ecrire(QStringLiteral("secret.bmp"), bmp_de(image_));
    ASSERT_TRUE(QFile::setPermissions(fichier, QFileDevice::Permissions()));
    if (QFile f(fichier); f.open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "lancé en root : les droits du fichier n'empêchent pas de le lire";
    }
    const ImageChargee r = charger_image(fichier);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.erreur.endsWith(QStringLiteral(": accès refusé."))) << r.erreur.toStdString();
}

TEST_F(ChargementFichier, FichierCoupeEstDitTronque) {
    const QByteArray entier = bmp_de(image_);
    const ImageChargee r = charger_image(ecrire(QStringLiteral("coupé.bmp"), entier.left(entier.size() / 2)));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.erreur.endsWith(QStringLiteral(": le fichier est tronqué."))) << r.erreur.toStdString();
}

}  // namespace
}  // namespace taquin::essai
