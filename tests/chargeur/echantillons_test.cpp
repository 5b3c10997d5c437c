// Un seul essai de lecture pour tous les formats : chaque dossier chargeur/formats/<famille>/ a ses
// échantillons (echantillons/), de petits fichiers faits par les codeurs de référence (cjpeg, cwebp,
// heif-enc, netpbm…), chacun avec l'image que son décodeur de référence en donne (djpeg, dwebp,
// heif-convert…, jamais notre chargeur), ou le refus qu'il doit valoir. Chacun est lu par
// charger_image, comme le jeu le lit. Le test d'un nouveau format, ce sont ses échantillons.
//
// echantillons/liste.txt, une ligne par lecture (les lignes vides et celles qui commencent par #
// sont ignorées ; les champs sont séparés par des espaces) :
//
//     photo.webp    photo.webp.attendu.png   0  0              l'image entière
//     photo.webp    photo.webp.attendu.png   12 1.5  24x16     lue réduite à 24 × 16
//     tronque.png   refus le fichier est tronqué
//
// Une image : le fichier, l'image attendue (un PNG du même dossier, à la taille entière, orientée),
// le plus grand écart permis sur un canal et l'écart moyen permis (couleurs prémultipliées, de 0 à
// 255), puis, pour une lecture réduite, la taille demandée au chargeur (Demande, filtre lisse) :
// l'image attendue est alors réduite à cette taille par la réduction lisse de Qt, qui n'arrondit pas
// comme la moyenne par blocs du chargeur (un niveau d'écart au plus). Un refus : le fichier,
// « refus », puis la raison telle que le joueur la lit après « Impossible d'ouvrir « fichier » : ».
// Chaque dossier de chargeur/formats/ a sa liste, chaque format de la table (formats.h) au moins un
// échantillon lu à l'une de ses extensions, et chaque fichier d'un dossier d'échantillons sert à sa
// liste. tests/chargeur/fabriquer_echantillons.sh les refait tous.
#include "chargeur/formats.h"
#include "chargeur/image.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace taquin::essai {
namespace {

struct Echantillon {
    QString famille;         // le dossier du format sous chargeur/formats/
    QString dossier;         // son dossier d'échantillons
    int ligne = 0;           // dans liste.txt
    QString fichier;         // l'échantillon
    QString attendu;         // l'image qu'il doit donner ; vide pour un refus
    int ecart_max = 0;       // le plus grand écart permis sur un canal
    double ecart_moyen = 0;  // l'écart moyen permis
    QSize taille;            // la taille demandée ; vide : l'image entière
    QString refus;           // la raison du refus attendu
    QString defaut;          // ce qui ne va pas dans la ligne de la liste
    std::string nom;         // le nom du cas
};

// Le nom du cas : la famille, le fichier, la taille demandée ; en lettres, chiffres et « _ ».
std::string nom_du_cas(const Echantillon& e) {
    QString nom = e.famille + QLatin1Char('_') + e.fichier;
    if (!e.taille.isEmpty()) {
        nom += QStringLiteral("_en_%1x%2").arg(e.taille.width()).arg(e.taille.height());
    }
    std::string s = nom.toStdString();
    for (char& c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return s;
}

std::ostream& operator<<(std::ostream& os, const Echantillon& e) {
    return os << (e.dossier + QStringLiteral("/liste.txt:%1").arg(e.ligne)).toStdString();
}

QString dossier_des_formats() { return QString::fromUtf8(TAQUIN_SOURCES) + QStringLiteral("/chargeur/formats"); }

// Les lignes de la liste d'un dossier d'échantillons.
std::vector<Echantillon> lire_la_liste(const QString& famille, const QString& dossier) {
    std::vector<Echantillon> lus;
    QFile liste(dossier + QStringLiteral("/liste.txt"));
    if (!liste.open(QIODevice::ReadOnly)) {
        Echantillon e;
        e.famille = famille;
        e.dossier = dossier;
        e.fichier = QStringLiteral("liste.txt");
        e.defaut = QStringLiteral("liste illisible");
        return {e};
    }
    static const QRegularExpression espaces(QStringLiteral("\\s+"));
    static const QRegularExpression taille(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QStringList lignes = QString::fromUtf8(liste.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lignes.size(); ++i) {
        const QString ligne = lignes[i].trimmed();
        if (ligne.isEmpty() || ligne.startsWith(QLatin1Char('#'))) continue;
        Echantillon e;
        e.famille = famille;
        e.dossier = dossier;
        e.ligne = i + 1;
        const QStringList champs = ligne.split(espaces);
        e.fichier = champs[0];
        if (champs.size() >= 3 && champs[1] == QLatin1String("refus")) {
            e.refus = champs.mid(2).join(QLatin1Char(' '));
        } else if (champs.size() == 4 || champs.size() == 5) {
            bool max_lu = false, moyen_lu = false;
            e.attendu = champs[1];
            e.ecart_max = champs[2].toInt(&max_lu);
            e.ecart_moyen = champs[3].toDouble(&moyen_lu);
            if (!max_lu || !moyen_lu) e.defaut = QStringLiteral("écarts illisibles");
            if (champs.size() == 5) {
                const QRegularExpressionMatch t = taille.match(champs[4]);
                if (t.hasMatch()) {
                    e.taille = QSize(t.captured(1).toInt(), t.captured(2).toInt());
                } else {
                    e.defaut = QStringLiteral("taille illisible : ") + champs[4];
                }
            }
        } else {
            e.defaut = QStringLiteral("ligne illisible : ") + ligne;
        }
        lus.push_back(e);
    }
    return lus;
}

// Tous les échantillons, dossier par dossier.
const std::vector<Echantillon>& echantillons() {
    static const std::vector<Echantillon> tous = [] {
        std::vector<Echantillon> v;
        const QDir formats(dossier_des_formats());
        for (const QString& famille : formats.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString dossier = formats.filePath(famille + QStringLiteral("/echantillons"));
            if (!QFileInfo::exists(dossier + QStringLiteral("/liste.txt"))) continue;
            for (Echantillon& e : lire_la_liste(famille, dossier)) {
                v.push_back(std::move(e));
            }
        }
        // Deux lignes de même nom (la même lecture redite) : la seconde est nommée par sa ligne.
        std::set<std::string> noms;
        for (Echantillon& e : v) {
            e.nom = nom_du_cas(e);
            if (!noms.insert(e.nom).second) e.nom += "_ligne_" + std::to_string(e.ligne);
        }
        return v;
    }();
    return tous;
}

struct Ecarts {
    int max = 0;
    double moyen = 0;
    QPoint ou;  // le pixel du plus grand écart
};

// Les écarts canal par canal de deux images de même taille, couleurs prémultipliées.
Ecarts ecarts(const QImage& a, const QImage& b) {
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Ecarts e;
    qint64 somme = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const auto* u = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
        const auto* v = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x) {
            for (const int d : {std::abs(qRed(u[x]) - qRed(v[x])), std::abs(qGreen(u[x]) - qGreen(v[x])),
                                std::abs(qBlue(u[x]) - qBlue(v[x])), std::abs(qAlpha(u[x]) - qAlpha(v[x]))}) {
                somme += d;
                if (d > e.max) {
                    e.max = d;
                    e.ou = QPoint(x, y);
                }
            }
        }
    }
    e.moyen = pa.isNull() ? 0 : double(somme) / (4.0 * pa.width() * pa.height());
    return e;
}

class LectureDUnEchantillon : public testing::TestWithParam<Echantillon> {};

TEST_P(LectureDUnEchantillon, DonneSonImageOuSonRefus) {
    const Echantillon& e = GetParam();
    ASSERT_TRUE(e.defaut.isEmpty()) << e << " : " << e.defaut.toStdString();
    Politique politique;
    if (!e.taille.isEmpty()) {
        politique = [t = e.taille](QSize) { return Demande{t, Filtre::lisse}; };
    }
    const ImageChargee r = charger_image(e.dossier + QLatin1Char('/') + e.fichier, politique);

    if (!e.refus.isEmpty()) {
        EXPECT_FALSE(r.ok()) << e;
        EXPECT_EQ(
            r.erreur.toStdString(),
            QStringLiteral("Impossible d'ouvrir «\u00A0%1\u00A0»\u00A0: %2.").arg(e.fichier, e.refus).toStdString())
            << e;
        return;
    }
    ASSERT_TRUE(r.ok()) << e << " : " << r.erreur.toStdString();
    const QImage attendue(e.dossier + QLatin1Char('/') + e.attendu);
    ASSERT_FALSE(attendue.isNull()) << e << " : image attendue illisible";
    EXPECT_EQ(r.entiere, attendue.size()) << e;
    const QImage voulue = e.taille.isEmpty() ? attendue
                                             : attendue.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                                   .scaled(e.taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_EQ(r.image.size(), voulue.size()) << e;
    const Ecarts d = ecarts(r.image, voulue);
    EXPECT_LE(d.max, e.ecart_max) << e << " : au pixel (" << d.ou.x() << ", " << d.ou.y() << ")";
    EXPECT_LE(d.moyen, e.ecart_moyen) << e;
}

INSTANTIATE_TEST_SUITE_P(Formats, LectureDUnEchantillon, testing::ValuesIn(echantillons()),
                         [](const testing::TestParamInfo<Echantillon>& info) { return info.param.nom; });
// Sans aucune liste, aucun cas : EchantillonsDesFormats.ChaqueFormatDeLaTableEnALesSiens le dit.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LectureDUnEchantillon);

TEST(EchantillonsDesFormats, ChaqueFormatDeLaTableEnALesSiens) {
    const QDir formats(dossier_des_formats());
    for (const QString& famille : formats.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        EXPECT_TRUE(QFileInfo::exists(formats.filePath(famille + QStringLiteral("/echantillons/liste.txt"))))
            << "chargeur/formats/" << famille.toStdString() << " n'a pas d'échantillons";
    }
    QSet<QString> extensions_lues;
    for (const Echantillon& e : echantillons()) {
        if (e.refus.isEmpty()) extensions_lues.insert(QFileInfo(e.fichier).suffix().toLower());
    }
    for (const FormatImage& f : formats_image) {
        bool couvert = false;
        pour_chaque_mot(f.extensions, [&](std::string_view ext) {
            couvert = couvert || extensions_lues.contains(QString::fromUtf8(ext.data(), qsizetype(ext.size())));
        });
        EXPECT_TRUE(couvert) << "aucun échantillon lu pour le format " << f.nom << " (" << f.extensions << ")";
    }
}

TEST(EchantillonsDesFormats, ChaqueFichierSertASaListe) {
    QSet<QString> dossiers;
    QSet<QString> cites;
    for (const Echantillon& e : echantillons()) {
        dossiers.insert(e.dossier);
        cites.insert(e.dossier + QLatin1Char('/') + e.fichier);
        if (!e.attendu.isEmpty()) cites.insert(e.dossier + QLatin1Char('/') + e.attendu);
    }
    for (const QString& dossier : dossiers) {
        for (const QString& nom : QDir(dossier).entryList(QDir::Files)) {
            if (nom == QLatin1String("liste.txt")) continue;
            EXPECT_TRUE(cites.contains(dossier + QLatin1Char('/') + nom))
                << (dossier + QLatin1Char('/') + nom).toStdString() << " n'est dans aucune ligne de liste.txt";
        }
    }
    for (const QString& cite : cites) {
        EXPECT_TRUE(QFileInfo::exists(cite)) << cite.toStdString() << " manque";
    }
}

}  // namespace
}  // namespace taquin::essai
