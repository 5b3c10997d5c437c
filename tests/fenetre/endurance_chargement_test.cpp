// Deux cents changements de photo, grandes photos et fichiers refusés en alternance :
// la mémoire résidente ne grandit pas du 20e au 200e, et la partie suit chaque photo.
#include <QFile>
#include <QTemporaryDir>

#include "fenetre_essai.h"

using namespace taquin;
using namespace taquin::essai;

namespace {

long memoire_residente_kio() {
    QFile statut(QStringLiteral("/proc/self/status"));
    if (!statut.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    for (QByteArray ligne = statut.readLine(); !ligne.isEmpty(); ligne = statut.readLine())
        if (ligne.startsWith("VmRSS:")) return std::atol(ligne.constData() + 6);
    return -1;
}

// Une photo de 12 mégapixels aux pixels tous différents de leurs voisins.
QImage grande_photo(int teinte) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* ligne = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ligne[x] = qRgb((x + teinte) & 255, (y * 3) & 255, (x ^ y) & 255);
    }
    return image;
}

}  // namespace

TEST_F(Fenetre, DeuxCentsChargementsNeFontPasGrandirLaMemoire) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer garde la mémoire libérée en quarantaine";
#endif
    QTemporaryDir dossier;
    const QString jpeg = dossier.filePath(QStringLiteral("photo.jpg"));
    const QString bmp = dossier.filePath(QStringLiteral("photo.bmp"));
    ASSERT_TRUE(grande_photo(0).save(jpeg, "JPEG", 90));
    ASSERT_TRUE(grande_photo(90).save(bmp, "BMP"));
    // Refusés : un BMP coupé au milieu de ses pixels, et des octets qui ne sont pas une image.
    const QString tronque = dossier.filePath(QStringLiteral("tronquée.bmp"));
    const QString bruit = dossier.filePath(QStringLiteral("bruit.jpg"));
    {
        QFile source(bmp), coupe(tronque), autre(bruit);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly) && coupe.open(QIODevice::WriteOnly) &&
                    autre.open(QIODevice::WriteOnly));
        coupe.write(source.read(source.size() / 2));
        autre.write(QByteArray(4096, '\x5a'));
    }
    const QString suite[] = {jpeg, tronque, bmp, bruit};

    long au_vingtieme = 0;
    std::size_t refus = 0;
    for (int n = 1; n <= 200; ++n) {
        const QString& chemin = suite[(n - 1) % 4];
        const bool bonne = chemin == jpeg || chemin == bmp;
        ASSERT_EQ(f->changer_photo(chemin), bonne) << n << " : " << chemin.toStdString();
        refus += bonne ? 0 : 1;
        ASSERT_EQ(interactions.messages.size(), refus) << n;
        if (n == 20) au_vingtieme = memoire_residente_kio();
    }
    const long au_deux_centieme = memoire_residente_kio();
    ASSERT_GT(au_vingtieme, 0);
    EXPECT_LT(au_deux_centieme - au_vingtieme, 8 * 1024)
        << "du 20e au 200e chargement : " << au_vingtieme << " kio, puis " << au_deux_centieme << " kio";
    EXPECT_EQ(plateau(), (std::vector<int>{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}
