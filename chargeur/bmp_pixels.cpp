/*
 * Fills a 32-bit QImage from uncompressed BMP rows. Rows are padded to four bytes and stored
 * bottom-up unless de_haut_en_bas is set. Four paths exist: palette indices, 24-bit BGR, 64-bit
 * s2.13 linear, and 16- or 32-bit bitfields. Canal and Tables64 build lookup tables once, so each
 * pixel costs only a mask, a shift and an index.
 */
#include "bmp_pixels.h"

#include "octets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace taquin {
namespace {

// Conversion d'un canal masqué en valeur sur 8 bits, par table. Les canaux de plus de
// 16 bits perdent d'abord leurs bits de poids faible, sans effet visible sur 8 bits.
class Canal {
public:
    Canal(const MasqueCanal& m, quint8 si_absent) {
        // With no mask, the table has one entry, and masque_ and decalage_ stay 0, so every pixel
        // yields `si_absent`.
        if (m.largeur == 0) {
            table_.assign(1, si_absent);
            return;
        }
        const int utiles = std::min(m.largeur, 16);
        masque_ = m.bits;
        // For a 24-bit channel, utiles is 16, so the shift drops its 8 low bits.
        decalage_ = m.decalage + (m.largeur - utiles);
        const quint32 maximum = (quint32(1) << utiles) - 1;
        table_.resize(size_t(maximum) + 1);
        for (quint32 x = 0; x <= maximum; ++x) {
            // Rounded rescale to 0–255. For a 5-bit channel (maximum 31): x=16 gives (4080+15)/31
            // = 132, and x=31 gives 255.
            table_[x] = quint8((quint64(x) * 255 + maximum / 2) / maximum);
        }
    }

    quint8 operator()(quint32 pixel) const { return table_[(pixel & masque_) >> decalage_]; }

private:
    quint32 masque_ = 0;
    int decalage_ = 0;
    std::vector<quint8> table_;
};

// 64 bits : quatre entiers signés 16 bits en virgule fixe s2.13 (8192 vaut 1), couleurs en
// lumière linéaire. Le rendu se fait en sRGB, valeurs hors de [0, 1] ramenées aux bornes.
struct Tables64 {
    std::vector<quint8> couleur = std::vector<quint8>(65536);
    std::vector<quint8> alpha = std::vector<quint8>(65536);

    Tables64() {
        for (int brut = 0; brut < 65536; ++brut) {
            // The raw word is read as signed. For example, 8192 gives 1.0, negatives clamp to 0,
            // and 4096 gives 0.5.
            const double v = std::clamp(double(qint16(quint16(brut))) / 8192.0, 0.0, 1.0);
            // Standard linear-to-sRGB transfer. 0.5 becomes 0.7354, and then 188 after scaling.
            const double srgb = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
            couleur[size_t(brut)] = quint8(std::lround(std::clamp(srgb, 0.0, 1.0) * 255.0));
            // Alpha stays linear: 0.5 gives 128.
            alpha[size_t(brut)] = quint8(std::lround(v * 255.0));
        }
    }
};

}  // namespace

Decodage decoder_pixels_bmp(const QByteArray& tampon, const EnteteBmp& e) {
    const Octets o(tampon);
    const int bpp = e.bits_par_pixel;
    // 64-bit pixels always carry alpha. For the other depths, a non-empty fourth mask enables it.
    const bool alpha = bpp == 64 || e.masques[3].largeur > 0;
    QImage image(int(e.largeur), int(e.hauteur), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }

    const int largeur = int(e.largeur);
    const int hauteur = int(e.hauteur);
    // Row stride rounded up to whole 32-bit words. For example, 3 pixels at 24 bpp gives
    // (72+31)/32*4 = 12 bytes.
    const qint64 pas = (qint64(largeur) * bpp + 31) / 32 * 4;
    const uchar* const donnees = o.a(e.debut_pixels);

    // Palette complétée : les indices au-delà de la palette réelle sont refusés.
    QRgb palette[256] = {};
    const int couleurs = int(e.palette.size());
    for (int i = 0; i < couleurs; ++i) {
        palette[i] = e.palette[i];
    }

    if (bpp <= 8) {
        const int masque = (1 << bpp) - 1;
        for (int r = 0; r < hauteur; ++r) {
            const uchar* s = donnees + r * pas;
            auto* d = reinterpret_cast<QRgb*>(image.scanLine(e.de_haut_en_bas ? r : hauteur - 1 - r));
            for (int x = 0; x < largeur; ++x) {
                const qint64 bit = qint64(x) * bpp;
                // Pixels are packed most significant bits first. At 4 bpp, x=0 shifts by 4 (high
                // nibble) and x=1 shifts by 0 (low nibble).
                const int indice = (s[bit / 8] >> (8 - bpp - int(bit % 8))) & masque;
                if (indice >= couleurs) {
                    return Decodage::refus(Echec::endommagee, QStringLiteral("couleur absente de la palette"));
                }
                d[x] = palette[indice];
            }
        }
    } else if (bpp == 24) {
        for (int r = 0; r < hauteur; ++r) {
            const uchar* s = donnees + r * pas;
            auto* d = reinterpret_cast<QRgb*>(image.scanLine(e.de_haut_en_bas ? r : hauteur - 1 - r));
            for (int x = 0; x < largeur; ++x, s += 3) {
                // Bytes are stored blue, green, red.
                d[x] = qRgb(s[2], s[1], s[0]);
            }
        }
    } else if (bpp == 64) {
        const Tables64 t;
        for (int r = 0; r < hauteur; ++r) {
            const uchar* s = donnees + r * pas;
            auto* d = reinterpret_cast<QRgb*>(image.scanLine(e.de_haut_en_bas ? r : hauteur - 1 - r));
            for (int x = 0; x < largeur; ++x, s += 8) {
                // Little-endian 16-bit words in order blue, green, red, alpha.
                const auto mot = [s](int i) { return size_t(s[2 * i] | (s[2 * i + 1] << 8)); };
                d[x] = qRgba(t.couleur[mot(2)], t.couleur[mot(1)], t.couleur[mot(0)], t.alpha[mot(3)]);
            }
        }
    } else {
        const Canal rouge(e.masques[0], 0);
        const Canal vert(e.masques[1], 0);
        const Canal bleu(e.masques[2], 0);
        const Canal opacite(e.masques[3], 255);
        const int octets = bpp / 8;
        for (int r = 0; r < hauteur; ++r) {
            const uchar* s = donnees + r * pas;
            auto* d = reinterpret_cast<QRgb*>(image.scanLine(e.de_haut_en_bas ? r : hauteur - 1 - r));
            for (int x = 0; x < largeur; ++x, s += octets) {
                // Little-endian pixel word: two bytes at 16 bpp, four at 32.
                quint32 v = quint32(s[0]) | (quint32(s[1]) << 8);
                if (octets == 4) {
                    v |= (quint32(s[2]) << 16) | (quint32(s[3]) << 24);
                }
                d[x] = qRgba(rouge(v), vert(v), bleu(v), alpha ? opacite(v) : 255);
            }
        }
    }
    return Decodage::reussite(std::move(image));
}

}  // namespace taquin
