// La table des formats d'image contre ce que le jeu lit vraiment et ce que son installation demande.
#include "chargeur/formats.h"
#include "chargeur/image.h"

#include <QFile>
#include <QMimeDatabase>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace taquin::essai {
namespace {

QByteArray octets(std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

// Chaque extension de la table se charge, quel que soit son lecteur : une image écrite par Qt
// sous ce nom revient avec ses pixels.
TEST(TableDesFormats, ChaqueExtensionSeCharge) {
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    for (const FormatImage& f : formats_image) {
        pour_chaque_mot(f.extensions, [&](std::string_view e) {
            const QByteArray extension = octets(e);
            SCOPED_TRACE(extension.toStdString());
            if (!QImageWriter::supportedImageFormats().contains(extension)) {
                return;
            }
            // Une couleur que le format garde : un PBM n'a que le noir et le blanc, un PGM que des gris.
            const QRgb couleur = e == "pbm" ? qRgb(0, 0, 0) : e == "pgm" ? qRgb(120, 120, 120) : qRgb(200, 40, 90);
            QImage source(24, 16, QImage::Format_RGB32);
            source.fill(couleur);
            const QString chemin = dossier.filePath(QStringLiteral("image.") + QString::fromLatin1(extension));
            ASSERT_TRUE(source.save(chemin, extension.constData(), 100));
            const ImageChargee r = charger_image(chemin);
            ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
            EXPECT_EQ(r.image.size(), source.size());
            const QRgb lu = r.image.pixel(12, 8);
            EXPECT_NEAR(qRed(lu), qRed(couleur), 8);
            EXPECT_NEAR(qGreen(lu), qGreen(couleur), 8);
            EXPECT_NEAR(qBlue(lu), qBlue(couleur), 8);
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

// Les types MIME de la table sont ceux que le système donne à ses extensions : l'entrée de bureau
// les annonce, et le gestionnaire de fichiers propose le jeu d'après eux.
TEST(TableDesFormats, LesTypesMimeSontCeuxDesExtensions) {
    const QMimeDatabase base;
    for (const FormatImage& f : formats_image) {
        pour_chaque_mot(f.extensions, [&](std::string_view e) {
            const QString type = base.mimeTypeForFile(QStringLiteral("image.") + QString::fromLatin1(octets(e)),
                                                      QMimeDatabase::MatchExtension)
                                     .name();
            bool dans_la_ligne = false;
            pour_chaque_mot(f.types_mime, [&](std::string_view t) { dans_la_ligne |= type == QLatin1String(octets(t)); });
            EXPECT_TRUE(dans_la_ligne) << e << " : " << type.toStdString();
        });
    }
}

}  // namespace
}  // namespace taquin::essai
