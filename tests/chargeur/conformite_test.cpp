// Toute la suite de conformité BMP passe par charger_image, comparée à ses références.
// Sans la suite, ces cas sont sautés, sauf là où elle est exigée : ils y échouent.
#include "bmpsuite.h"

#include "chargeur/formats/bmp/bmp.h"
#include "chargeur/image.h"
#include "fabrique_bmp.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace taquin::essai {
namespace {

QString chemin(const EntreeManifeste& e) { return dossier_suite() + QLatin1Char('/') + e.fichier; }

std::string nom_parametre(const testing::TestParamInfo<EntreeManifeste>& info) {
    return nom_de_test(info.param.fichier);
}

bool format_rendu(const QImage& image) {
    return image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
}

// Les cas qui lisent la suite entière : sautés (ou en échec, si elle est exigée) quand elle manque.
class AvecSuiteBmp : public testing::Test {
protected:
    void SetUp() override {
        const std::string absente = suite_absente();
        if (absente.empty()) return;
        if (suite_exigee) FAIL() << absente;
        GTEST_SKIP() << absente;
    }
};
using SuiteBmp = AvecSuiteBmp;
using FichiersDouteux = AvecSuiteBmp;

TEST_F(SuiteBmp, EstCompleteSurLeDisque) {
    EXPECT_EQ(entrees(QStringLiteral("g")).size(), 27);
    EXPECT_EQ(entrees(QStringLiteral("q")).size(), 43);
    EXPECT_EQ(entrees(QStringLiteral("b")).size(), 20);
    for (const QString& dossier : {QStringLiteral("g"), QStringLiteral("q"), QStringLiteral("b")}) {
        for (const EntreeManifeste& e : entrees(dossier)) {
            EXPECT_TRUE(QFileInfo::exists(chemin(e))) << e.fichier.toStdString();
        }
    }
}

// Les BMP compressés par plages, réduits à mesure (à la moitié, au tiers) : l'image entière
// réduite par les mêmes blocs, ou le même refus.
TEST_F(SuiteBmp, RleReduitDonneLaLectureEntiereReduite) {
    int reduits = 0;
    for (const QString& dossier : {QStringLiteral("g"), QStringLiteral("q"), QStringLiteral("b")}) {
        for (const EntreeManifeste& e : entrees(dossier)) {
            if (!e.fichier.contains(QLatin1String("rle"))) {
                continue;
            }
            const std::string nom = e.fichier.toStdString();
            QFile fichier(chemin(e));
            ASSERT_TRUE(fichier.open(QIODevice::ReadOnly)) << nom;
            const SourceFichier source(fichier);
            const Decodage entiere = decoder_bmp(source);
            for (const int facteur : {2, 3}) {
                QSize voulue;
                const Decodage reduite = decoder_bmp(source, [&](QSize t) {
                    voulue = QSize(std::max(1, t.width() / facteur), std::max(1, t.height() / facteur));
                    return Demande{voulue};
                });
                EXPECT_EQ(reduite.echec, entiere.echec) << nom;
                EXPECT_EQ(reduite.detail, entiere.detail) << nom;
                if (!entiere.ok() || !reduite.ok()) {
                    continue;
                }
                const QImage reference = reduite_par_blocs(entiere.image, voulue);
                EXPECT_EQ(reduite.image.format(), reference.format()) << nom;
                EXPECT_EQ(reduite.image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                          reference.convertToFormat(QImage::Format_ARGB32_Premultiplied))
                    << nom << ", au 1/" << facteur;
                ++reduits;
            }
        }
    }
    EXPECT_GE(reduits, 14);  // sept fichiers lisibles, deux fois chacun
}

// g/ : chaque fichier doit se charger et ressembler à sa référence.
class FichierBon : public testing::TestWithParam<EntreeManifeste> {};

TEST_P(FichierBon, SeChargeCommeSaReference) {
    const Jugement j = juger(GetParam());
    EXPECT_EQ(j.verdict, Verdict::juste) << j.precision.toStdString();
    if (!j.image.isNull()) {
        EXPECT_TRUE(format_rendu(j.image)) << j.image.format();
    }
}

INSTANTIATE_TEST_SUITE_P(g, FichierBon, testing::ValuesIn(entrees(QStringLiteral("g"))), nom_parametre);
// Sans la suite, aucun fichier : SuiteBmp.EstCompleteSurLeDisque dit pourquoi.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FichierBon);

// b/ : rien ne plante ; chaque fichier donne une image ou un refus motivé, en français.
class FichierMauvais : public testing::TestWithParam<EntreeManifeste> {};

TEST_P(FichierMauvais, DonneUneImageOuUnRefusMotive) {
    const EntreeManifeste& e = GetParam();
    const ImageChargee r = charger_image(chemin(e));
    if (!r.ok()) {
        EXPECT_TRUE(r.erreur.startsWith(QStringLiteral("Impossible d'ouvrir"))) << r.erreur.toStdString();
        EXPECT_TRUE(r.erreur.contains(QFileInfo(e.fichier).fileName())) << r.erreur.toStdString();
        return;
    }
    EXPECT_TRUE(r.erreur.isEmpty());
    EXPECT_TRUE(format_rendu(r.image));
    // Jamais plus de pixels que le fichier ne peut en porter.
    EXPECT_LE(qint64(r.image.width()) * r.image.height(), 256 * QFileInfo(chemin(e)).size());
    if (!e.references.isEmpty()) {
        const Jugement j = juger(e);
        EXPECT_EQ(j.verdict, Verdict::juste) << j.precision.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(b, FichierMauvais, testing::ValuesIn(entrees(QStringLiteral("b"))), nom_parametre);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FichierMauvais);

// q/ (et x/ s'il existe) : fichiers douteux, lus si leur sens est clair, refusés sinon,
// jamais montrés faux.
TEST_F(FichiersDouteux, AucunNEstMontreFaux) {
    // Refus voulus : compression Huffman d'OS/2 (format de télécopie, jamais vu hors OS/2).
    const QSet<QString> refus_voulus = {QStringLiteral("q/pal1huffmsb.bmp")};

    QList<EntreeManifeste> liste = entrees(QStringLiteral("q"));
    for (const EntreeManifeste& e : entrees(QStringLiteral("x"))) {
        if (QFileInfo::exists(chemin(e))) {
            liste.append(e);
        }
    }
    int justes = 0;
    int faux = 0;
    int refuses = 0;
    std::cout << "\n  fichier                   verdict  précision\n";
    for (const EntreeManifeste& e : liste) {
        const Jugement j = juger(e);
        (j.verdict == Verdict::juste ? justes : j.verdict == Verdict::faux ? faux : refuses) += 1;
        std::cout << "  " << e.fichier.leftJustified(25).toStdString() << " "
                  << QString::fromUtf8(nom_verdict(j.verdict)).leftJustified(6).toStdString() << "   "
                  << j.precision.toStdString() << "\n";
        EXPECT_NE(j.verdict, Verdict::faux) << e.fichier.toStdString() << " : " << j.precision.toStdString();
        if (!j.image.isNull()) {
            EXPECT_TRUE(format_rendu(j.image)) << e.fichier.toStdString();
        }
        if (!refus_voulus.contains(e.fichier)) {
            EXPECT_EQ(j.verdict, Verdict::juste) << e.fichier.toStdString() << " : " << j.precision.toStdString();
        }
    }
    std::cout << "  " << liste.size() << " fichiers : " << justes << " justes, " << faux << " faux, " << refuses
              << " refusés\n\n";
    EXPECT_EQ(faux, 0);
    EXPECT_GE(justes, 26);
}

}  // namespace
}  // namespace taquin::essai
