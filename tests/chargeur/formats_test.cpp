// La table des formats d'image contre ce que le jeu lit vraiment et ce que son installation demande.
#include "chargeur/formats.h"
#include "chargeur/image.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

#include <string>

namespace taquin::essai {
namespace {

QByteArray octets(std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

// Chaque extension de la table se charge, quel que soit son lecteur : une image écrite par Qt
// sous ce nom revient avec ses pixels. Un format que Qt ne sait pas écrire doit au moins avoir
// son lecteur installé.
TEST(TableDesFormats, ChaqueExtensionSeCharge) {
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    QImage source(24, 16, QImage::Format_RGB32);
    source.fill(qRgb(200, 40, 90));
    for (const FormatImage& f : formats_image) {
        pour_chaque_mot(f.extensions, [&](std::string_view e) {
            const QByteArray extension = octets(e);
            SCOPED_TRACE(extension.toStdString());
            if (f.lecteur == Lecteur::qt) {
                EXPECT_TRUE(QImageReader::supportedImageFormats().contains(extension))
                    << "pas de lecteur de Qt ; paquet : " << f.paquet;
            }
            if (!QImageWriter::supportedImageFormats().contains(extension)) {
                return;
            }
            const QString chemin = dossier.filePath(QStringLiteral("image.") + QString::fromLatin1(extension));
            ASSERT_TRUE(source.save(chemin, extension.constData(), 100));
            const ImageChargee r = charger_image(chemin);
            ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
            EXPECT_EQ(r.image.size(), source.size());
            EXPECT_NEAR(qRed(r.image.pixel(12, 8)), 200, 8);
        });
    }
}

// Chaque format, chaque extension et chaque type MIME n'a qu'une ligne : deux lignes pour une
// même extension donneraient deux lecteurs, et le dialogue, l'aide et le paquet la diraient deux fois.
TEST(TableDesFormats, UneSeuleLigneParFormat) {
    std::set<std::string_view> noms, extensions, types;
    for (const FormatImage& f : formats_image) {
        EXPECT_TRUE(noms.insert(f.nom).second) << f.nom;
        pour_chaque_mot(f.extensions, [&](std::string_view e) { EXPECT_TRUE(extensions.insert(e).second) << e; });
        pour_chaque_mot(f.types_mime, [&](std::string_view t) { EXPECT_TRUE(types.insert(t).second) << t; });
    }
}

// Les types MIME de la table sont ceux que le système connaît pour ces extensions.
TEST(TableDesFormats, LesTypesMimeSontConnusDeQt) {
    const QList<QByteArray> connus = QImageReader::supportedMimeTypes();
    for (const FormatImage& f : formats_image) {
        if (f.lecteur != Lecteur::qt) continue;
        const QByteArray officiel = octets(f.types_mime.substr(0, f.types_mime.find(' ')));
        EXPECT_TRUE(connus.contains(officiel)) << officiel.toStdString();
    }
}

// Le paquet qui apporte un lecteur est demandé par la construction et par la mise en place.
TEST(TableDesFormats, LesPaquetsDesLecteursSontDemandes) {
    const auto lire = [](const char* chemin) {
        QFile f(QString::fromUtf8(chemin));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << chemin;
        return f.readAll();
    };
    const QByteArray controle = lire(TAQUIN_SOURCES "/debian/control");
    const QByteArray construction = controle.left(controle.indexOf("\nPackage:"));
    const QByteArray mise_en_place = lire(TAQUIN_SOURCES "/tools/paquets-debian.txt");
    for (const FormatImage& f : formats_image) {
        if (f.paquet.empty()) continue;
        const QByteArray paquet = octets(f.paquet);
        EXPECT_TRUE(construction.contains(" " + paquet + ",")) << "Build-Depends sans " << f.paquet;
        EXPECT_TRUE(mise_en_place.contains("\n" + paquet + "\n")) << "tools/paquets-debian.txt sans " << f.paquet;
    }
}

}  // namespace
}  // namespace taquin::essai
