// Chargement depuis le disque (charger_image) : noms, types de fichiers, refus du système.
#include "fabrique_bmp.h"

#include "chargeur/chemin_natif.h"
#include "chargeur/image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace taquin::essai {
namespace {

// Each test gets its own temporary directory, removed when the fixture is destroyed.
class ChargementFichier : public testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running when the directory could not be
    // created.
    void SetUp() override { ASSERT_TRUE(dossier_.isValid()); }

    QString chemin(const QString& nom) const { return dossier_.filePath(nom); }

    // Overwrites any existing file and returns its full path. A failed open is only an EXPECT, so
    // the test goes on and the later load reports the trouble. The file is closed when f is
    // destroyed, so its bytes are on disk before charger_image reads them.
    QString ecrire(const QString& nom, const QByteArray& octets) const {
        QFile f(chemin(nom));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(octets);
        return f.fileName();
    }

    QTemporaryDir dossier_;
    // A width of 7 gives 21 bytes of BGR per row, padded to 24, so the row padding is exercised.
    const QImage image_ = image_degradee(7, 5);
};

// A bottom-up 24-bit file with a 40-byte header: for image_, 54 + 5 × 24 = 174 bytes.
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
        // The loader may return ARGB32, so the result is converted before the exact comparison.
        EXPECT_EQ(r.image.convertToFormat(QImage::Format_RGB32), image_) << nom.toStdString();
    }
}

// Each case writes a plain 40 × 30 image with Qt at quality 95 and checks only the size, the
// format and the centre pixel (20, 15). "vraiment un png.jpg" holds PNG data under a JPEG
// extension and must still load.
TEST_F(ChargementFichier, PngEtJpegSontLusParQt) {
    struct Cas {
        const char* nom;
        const char* format;
        int tolerance;  // le JPEG et le WebP perdent un peu
    };
    // WebP : lu par libwebp, écrit ici par Qt ; TIFF : lecteur du paquet qt6-image-formats-plugins.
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
    // The file is never created. The name appears without its directory, between guillemets with
    // no-break spaces, and a no-break space precedes the colon.
    EXPECT_EQ(r.erreur, QStringLiteral("Impossible d'ouvrir «\u00A0Été.bmp\u00A0»\u00A0: le fichier n'existe pas."));
}

TEST_F(ChargementFichier, CeQueLeSystemeEmpecheEstRefuseAvecSaRaison) {
    ASSERT_TRUE(QDir(dossier_.path()).mkdir(QStringLiteral("Vacances.bmp")));
    ecrire(QStringLiteral("vide.bmp"), {});
    // A FIFO opened for reading would block until a writer appears, so the loader must refuse it
    // as not a regular file.
    ASSERT_EQ(::mkfifo(chemin(QStringLiteral("tube.bmp")).toLocal8Bit().constData(), 0600), 0);
    {
        // Creux : ne prend pas de place sur le disque.
        QFile gros(chemin(QStringLiteral("énorme.bmp")));
        ASSERT_TRUE(gros.open(QIODevice::WriteOnly));
        // Extends the file to 2^30 + 1 bytes, one byte over the limit; the expected message shows
        // it as 1025 Mo against 1024 Mo.
        ASSERT_TRUE(gros.resize((qint64(1) << 30) + 1));
    }
    // Deux liens qui se désignent l'un l'autre, un lien vers lui-même, un lien vers rien.
    ASSERT_TRUE(QFile::link(QStringLiteral("aller.bmp"), chemin(QStringLiteral("retour.bmp"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("retour.bmp"), chemin(QStringLiteral("aller.bmp"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("miroir.bmp"), chemin(QStringLiteral("miroir.bmp"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("parti.bmp"), chemin(QStringLiteral("lien mort.bmp"))));
    struct Cas {
        const char* nom;
        const char* raison;
    };
    for (const Cas& c :
         {Cas{"absent.bmp", "le fichier n'existe pas."}, Cas{"Vacances.bmp", "c'est un dossier, pas un fichier."},
          Cas{"vide.bmp", "le fichier est vide."}, Cas{"tube.bmp", "ce n'est pas un fichier ordinaire."},
          Cas{"énorme.bmp", "le fichier est trop volumineux (1025 Mo ; 1024 Mo au plus)."},
          Cas{"aller.bmp", "les liens symboliques tournent en rond."},
          Cas{"miroir.bmp", "les liens symboliques tournent en rond."},
          Cas{"lien mort.bmp", "le fichier n'existe pas."}}) {
        const QString nom = QString::fromUtf8(c.nom);
        const ImageChargee r = charger_image(chemin(nom));
        EXPECT_FALSE(r.ok()) << c.nom;
        // Checks that only the bare name follows the opening guillemet and no-break space, and
        // that the message ends with the expected reason.
        EXPECT_TRUE(r.erreur.contains(u'«' + QString(QChar(0x00A0)) + nom)) << r.erreur.toStdString();
        EXPECT_TRUE(r.erreur.endsWith(QString::fromUtf8(c.raison))) << r.erreur.toStdString();
    }
}

// Un nom en Latin-1 (« été » d'une vieille archive), qu'une QString ne garde pas : le
// fichier est ouvert par ses octets, et les messages le nomment lisiblement.
TEST_F(ChargementFichier, UnNomQuiNEstPasDeLUtf8SOuvreParSesOctets) {
    // The directory's path as bytes, so that raw Latin-1 names can be appended to it.
    const QByteArray dossier = QFile::encodeName(dossier_.path()) + '/';
    // Qt ne voit pas ces noms : QTemporaryDir ne saurait pas les effacer.
    struct Effaces {
        std::vector<QByteArray> chemins;
        ~Effaces() {
            for (const QByteArray& c : chemins)
                ::unlink(c.constData());
        }
    } effaces{{dossier + "\xE9t\xE9.bmp", dossier + "notes d'\xE9t\xE9.bmp", dossier + "\xE9t\xE9 2.bmp"}};
    const auto creer = [&](const QByteArray& nom, const QByteArray& octets) {
        QFile f;
        // O_EXCL makes creation fail if the name already exists. The QFile takes the descriptor
        // with AutoCloseHandle and closes it when f is destroyed at the end of the lambda.
        const int fd = ::open((dossier + nom).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0) << nom.toStdString();
        EXPECT_TRUE(f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        f.write(octets);
        return CheminNatif(dossier + nom);
    };
    const CheminNatif photo = creer("\xE9t\xE9.bmp", bmp_de(image_));
    const ImageChargee r = charger_image(photo);
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    EXPECT_EQ(r.image.convertToFormat(QImage::Format_RGB32), image_);
    // Lu par Qt, le nom ne désigne plus le fichier.
    EXPECT_FALSE(charger_image(QFile::decodeName(photo.octets())).ok());

    // The refusal message still shows the name readably, with é, although the file's bytes are not
    // UTF-8.
    const ImageChargee texte = charger_image(creer("notes d'\xE9t\xE9.bmp", "pas une image"));
    EXPECT_EQ(
        texte.erreur,
        QStringLiteral("Impossible d'ouvrir «\u00A0notes d'été.bmp\u00A0»\u00A0: ce n'est pas une image reconnue."));
    // A symlink whose target is its own non-UTF-8 name must report the loop, with the name shown
    // readably.
    ASSERT_EQ(::symlink("\xE9t\xE9 2.bmp", (dossier + "\xE9t\xE9 2.bmp").constData()), 0);
    EXPECT_EQ(
        charger_image(CheminNatif(dossier + "\xE9t\xE9 2.bmp")).erreur,
        QStringLiteral("Impossible d'ouvrir «\u00A0été 2.bmp\u00A0»\u00A0: les liens symboliques tournent en rond."));
}

TEST_F(ChargementFichier, FichierIllisibleEstRefuse) {
    const QString fichier = ecrire(QStringLiteral("secret.bmp"), bmp_de(image_));
    // Removes every permission bit. The check below skips the test when the process can still open
    // the file, as root can.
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
    // Half of the 174 bytes keeps the 54-byte header whole but cuts the pixel rows short.
    const ImageChargee r = charger_image(ecrire(QStringLiteral("coupé.bmp"), entier.left(entier.size() / 2)));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.erreur.endsWith(QStringLiteral(": le fichier est tronqué."))) << r.erreur.toStdString();
}

}  // namespace
}  // namespace taquin::essai
