// Les noms de fichiers tels que le système les donne : lus pour les messages, tirés d'une
// adresse déposée ou de la ligne de commande sans perdre un octet.
#include "chargeur/chemin_natif.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace taquin::essai {
namespace {

TEST(CheminNatif, LesOctetsQuiNeSontPasDeLUtf8SeLisentEnLatin1) {
    struct Cas {
        QByteArray octets;
        QString lu;
    };
    for (const Cas& c : {
             Cas{"\xE9t\xE9.jpg", QStringLiteral("été.jpg")},                         // Latin-1
             Cas{"\xC3\xA9t\xC3\xA9.jpg", QStringLiteral("été.jpg")},                 // UTF-8
             Cas{"caf\xC3\xA9 \xE0 Arles", QStringLiteral("café à Arles")},           // les deux à la fois
             Cas{"\xF0\x9F\x98\x80.png", QString::fromUtf8("\xF0\x9F\x98\x80.png")},  // hors du plan de base
             Cas{"\x80\x9F-x", QStringLiteral("\uFFFD\uFFFD-x")},                     // octets de commande
             Cas{"\xC0\xAF", QStringLiteral("À¯")},                                   // séquence trop longue
             Cas{"\xED\xA0\x80", QStringLiteral("í\u00A0\uFFFD")},                    // moitié de paire UTF-16
             Cas{"\xF4\x90\x80\x80", QStringLiteral("ô\uFFFD\uFFFD\uFFFD")},          // au-delà de U+10FFFF
             Cas{"fin \xC3", QStringLiteral("fin Ã")},                                // séquence coupée
         }) {
        EXPECT_EQ(CheminNatif::nom_lisible(c.octets), c.lu) << c.octets.toHex().toStdString();
    }
    EXPECT_EQ(CheminNatif(QByteArray("/photos/\xE9t\xE9/")).nom_du_fichier(), QStringLiteral("/photos/été/"));
    EXPECT_EQ(CheminNatif(QByteArray("/photos/vieilles/\xE9t\xE9.jpg")).nom_du_fichier(), QStringLiteral("été.jpg"));
}

TEST(CheminNatif, UneAdresseDeposeeGardeSesOctets) {
    struct Cas {
        QUrl adresse;
        QByteArray chemin;  // vide : pas un fichier local
    };
    for (const Cas& c : {
             Cas{QUrl(QStringLiteral("file:///tmp/%E9t%E9.jpg")), "/tmp/\xE9t\xE9.jpg"},
             Cas{QUrl::fromLocalFile(QStringLiteral("/tmp/Photos d'été/vue du pré.bmp")),
                 "/tmp/Photos d'\xC3\xA9t\xC3\xA9/vue du pr\xC3\xA9.bmp"},
             Cas{QUrl(QStringLiteral("file:///tmp/50%25%20de%20r%C3%A9duction.png")),
                 "/tmp/50% de r\xC3\xA9"
                 "duction.png"},
             Cas{QUrl(QStringLiteral("file://serveur/partage/a.jpg")), "//serveur/partage/a.jpg"},
             Cas{QUrl(QStringLiteral("https://exemple.fr/photo.jpg")), ""},
         }) {
        EXPECT_EQ(CheminNatif::depuis_url(c.adresse).octets(), c.chemin) << c.adresse.toString().toStdString();
        // Pour un nom que Qt sait lire, le même chemin que toLocalFile.
        if (!c.chemin.isEmpty() && !c.chemin.contains('\xE9')) {
            EXPECT_EQ(CheminNatif::depuis_url(c.adresse), CheminNatif(c.adresse.toLocalFile()));
        }
    }
}

TEST(CheminNatif, UnArgumentGardeLesOctetsDeLaLigneDeCommande) {
    const char* const argv[] = {"taquin", "--", "/tmp/\xE9t\xE9.jpg"};
    const QString lu = QString::fromLocal8Bit(argv[2]);
    EXPECT_EQ(CheminNatif::depuis_argument(3, argv, lu).octets(), QByteArray("/tmp/\xE9t\xE9.jpg"));
    // « -- » comme nom de fichier, après le séparateur : le dernier argument qui se lit ainsi.
    const char* const double_tiret[] = {"taquin", "--", "--"};
    EXPECT_EQ(CheminNatif::depuis_argument(3, double_tiret, QStringLiteral("--")).octets(), QByteArray("--"));
}

}  // namespace
}  // namespace taquin::essai
