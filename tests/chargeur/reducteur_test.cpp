// La réduction au fil du décodage : le même résultat quel que soit l'ordre dans lequel un lecteur
// verse ses pixels (lignes, tuiles, passes d'entrelacement), et des moyennes justes au bord et
// sous l'alpha.
#include "chargeur/reducteur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace taquin {
namespace {

QImage bruit(int largeur, int hauteur, bool alpha, unsigned graine) {
    std::mt19937 hasard(graine);
    QImage image(largeur, hauteur, QImage::Format_ARGB32);
    for (int y = 0; y < hauteur; ++y) {
        auto* px = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < largeur; ++x) {
            const quint32 v = hasard();
            px[x] = alpha ? v : (v | 0xff000000u);
        }
    }
    return image;
}

// La moyenne de chaque bloc, calculée directement (alpha compris, couleurs pondérées par lui).
QImage moyennes(const QImage& image, int kx, int ky, bool alpha) {
    const int l = (image.width() + kx - 1) / kx;
    const int h = (image.height() + ky - 1) / ky;
    QImage r(l, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int by = 0; by < h; ++by) {
        for (int bx = 0; bx < l; ++bx) {
            double a = 0, rr = 0, g = 0, b = 0;
            int n = 0;
            for (int y = by * ky; y < std::min(image.height(), (by + 1) * ky); ++y) {
                for (int x = bx * kx; x < std::min(image.width(), (bx + 1) * kx); ++x, ++n) {
                    const QRgb p = image.pixel(x, y);
                    const double w = alpha ? qAlpha(p) / 255.0 : 1;
                    a += qAlpha(p);
                    rr += qRed(p) * w;
                    g += qGreen(p) * w;
                    b += qBlue(p) * w;
                }
            }
            r.setPixel(bx, by,
                       qRgba(int(rr / n + 0.5), int(g / n + 0.5), int(b / n + 0.5), alpha ? int(a / n + 0.5) : 255));
        }
    }
    return r;
}

// Écart le plus grand entre deux images de même taille, sur un canal.
int ecart(const QImage& a, const QImage& b) {
    int e = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            e = std::max({e, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                          std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return e;
}

enum class Ordre { lignes, tuiles, quelconque };

struct Cas {
    const char* nom;
    Ordre ordre;
    bool alpha;
};

class Reduction : public testing::TestWithParam<Cas> {};

// 37 × 23 par blocs de 5 × 4 : la dernière colonne et la dernière rangée de blocs sont partielles.
TEST_P(Reduction, DonneLaMoyenneDeChaqueBlocQuelQueSoitLOrdre) {
    const Cas c = GetParam();
    const QImage image = bruit(37, 23, c.alpha, 7);
    const int kx = 5, ky = 4, tuile = 8;
    const int en_vol = c.ordre == Ordre::lignes ? 1 : c.ordre == Ordre::tuiles ? tuile : image.height();
    ReducteurBlocs r(image.size(), kx, ky, c.alpha, en_vol);
    ASSERT_TRUE(r.pret());
    const auto ligne = [&](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
    switch (c.ordre) {
        case Ordre::lignes:
            for (int y = 0; y < image.height(); ++y)
                r.verser(0, y, image.width(), ligne(y));
            break;
        case Ordre::tuiles:  // rangée de tuiles par rangée, chaque tuile de haut en bas
            for (int ty = 0; ty < image.height(); ty += tuile)
                for (int tx = 0; tx < image.width(); tx += tuile)
                    for (int y = ty; y < std::min(image.height(), ty + tuile); ++y)
                        r.verser(tx, y, std::min(tuile, image.width() - tx), ligne(y) + tx);
            break;
        case Ordre::quelconque: {  // les lignes paires, puis les impaires à rebours
            for (int y = 0; y < image.height(); y += 2)
                r.verser(0, y, image.width(), ligne(y));
            for (int y = image.height() - 1 - (image.height() % 2 == 0 ? 0 : 1); y > 0; y -= 2)
                r.verser(0, y, image.width(), ligne(y));
            break;
        }
    }
    const QImage reduite = r.terminer();
    ASSERT_EQ(reduite.size(), QSize(8, 6));
    EXPECT_LE(ecart(reduite, moyennes(image, kx, ky, c.alpha)), 1);
}

INSTANTIATE_TEST_SUITE_P(Ordres, Reduction,
                         testing::Values(Cas{"lignes", Ordre::lignes, false}, Cas{"tuiles", Ordre::tuiles, false},
                                         Cas{"quelconque", Ordre::quelconque, false},
                                         Cas{"lignes_alpha", Ordre::lignes, true},
                                         Cas{"tuiles_alpha", Ordre::tuiles, true}),
                         [](const auto& info) { return std::string(info.param.nom); });

// Un pixel transparent ne donne pas sa couleur au bloc : rouge invisible et bleu opaque font du
// bleu à moitié couvrant, pas du violet.
TEST(Reduction, UnPixelTransparentNeColorePasSonBloc) {
    const QRgb pixels[2] = {qRgba(255, 0, 0, 0), qRgba(0, 0, 255, 255)};
    ReducteurBlocs r(QSize(2, 1), 2, 1, true);
    r.verser(0, 0, 2, pixels);
    const QImage reduite = r.terminer();
    EXPECT_EQ(reduite.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qUnpremultiply(reduite.pixel(0, 0)), qRgba(0, 0, 255, 128));
}

// Des pixels de 3 octets donnent la même réduction que les mêmes en ARGB ; ce qui déborde de
// l'image est ignoré.
TEST(Reduction, LesPixelsDeTroisOctetsEtLesBordsDebordants) {
    const QImage image = bruit(10, 3, false, 3);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    ReducteurBlocs a(image.size(), 3, 2, false), b(image.size(), 3, 2, false);
    for (int y = 0; y < 3; ++y) {
        a.verser(-2, y, 14, reinterpret_cast<const QRgb*>(image.constScanLine(y)) - 2);
        b.verser_rgb(0, y, 10, rgb.constScanLine(y));
    }
    a.verser(0, 5, 10, reinterpret_cast<const QRgb*>(image.constScanLine(0)));  // sous l'image
    const QImage ra = a.terminer();
    EXPECT_EQ(ra, b.terminer());
    EXPECT_LE(ecart(ra, moyennes(image, 3, 2, false)), 1);
}

}  // namespace
}  // namespace taquin
