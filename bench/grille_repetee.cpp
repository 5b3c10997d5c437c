// Une grille HEIF de 255 × 256 cases qui répètent toutes une tuile de 42 × 42 pixels (115 Mpx
// dans un fichier de 131 Ko), en HEIC et en AVIF, chargée comme le jeu la charge (ajustée à
// 1150 × 850) : le temps de chaque chargement, le meilleur de trois (ou du nombre d'essais donné en
// argument), et leur rapport. Rapporté, jamais jugé.
#include "chargeur/image.h"
#include "fabrique_heif.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

QImage degrade(int cote) {
    QImage image(cote, cote, QImage::Format_RGB32);
    for (int y = 0; y < cote; ++y)
        for (int x = 0; x < cote; ++x)
            image.setPixel(x, y, qRgb(x * 255 / cote, y * 255 / cote, 128));
    return image;
}

double secondes(const QByteArray& fichier, const QString& nom, int essais) {
    const taquin::Politique ajustee = [](QSize entiere) {
        return taquin::Demande{entiere.scaled(1150, 850, Qt::KeepAspectRatio), taquin::Filtre::lisse, 1};
    };
    double meilleur = 1e9;
    for (int essai = 0; essai < essais; ++essai) {
        const auto debut = std::chrono::steady_clock::now();
        const taquin::ImageChargee r = taquin::decoder_image(fichier, nom, ajustee);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
        if (!r.ok()) {
            std::printf("%s : %s\n", qPrintable(nom), qPrintable(r.erreur));
            return -1;
        }
        meilleur = std::min(meilleur, s);
    }
    return meilleur;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int essais = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QImage tuile = degrade(42);
    taquin::essai::PhotoHeif seule;
    seule.tuile = -1;
    const QByteArray heic = taquin::essai::grille_repetee(taquin::essai::heif_de(tuile, seule), 255, 256);
    const QByteArray avif = taquin::essai::grille_repetee(
        taquin::essai::avif_par_avifenc(tuile, {QStringLiteral("-d"), QStringLiteral("8")}), 255, 256);
    if (heic.isEmpty() || avif.isEmpty()) {
        std::printf("grille répétée : fabrication impossible (libheif, avifenc)\n");
        return 1;
    }
    const double s_heic = secondes(heic, QStringLiteral("grille.heic"), essais);
    const double s_avif = secondes(avif, QStringLiteral("grille.avif"), essais);
    if (s_heic < 0 || s_avif < 0) return 1;
    std::printf("grille de 255 × 256 cases d'une tuile de 42 × 42 (10752 × 10710)\n");
    std::printf("  HEIC : %6.2f s (%lld octets)\n", s_heic, static_cast<long long>(heic.size()));
    std::printf("  AVIF : %6.2f s (%lld octets), %.2f fois le HEIC\n", s_avif, static_cast<long long>(avif.size()),
                s_avif / s_heic);
    return 0;
}
