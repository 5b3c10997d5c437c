/*
 * Writes a TIFF through libtiff into a temporary file and returns its bytes. tiff_de sets the tags
 * from PhotoTiff. It then builds every scan line or tile row by turning each pixel into 16-bit
 * samples with echantillons and packing them to the file's depth with ranger. With separate
 * planes, the plane loop is outermost. The temporary directory disappears when tiff_de returns,
 * after the file has been read back.
 */
#include "fabrique_tiff.h"

#include <QFile>
#include <QFloat16>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace taquin::essai {
namespace {

// Les échantillons d'un pixel, dans l'ordre du fichier, sur 16 bits (ramenés à `bits` ensuite).
std::vector<quint16> echantillons(QRgb c, const PhotoTiff& p) {
    // Scales 8 bits to 16 by × 257, so 255 becomes 65535 and 0 stays 0.
    const auto v = [](int x) { return quint16(x * 257); };
    int r = qRed(c), g = qGreen(c), b = qBlue(c);
    const int a = qAlpha(c);
    // Associated alpha stores premultiplied colour, rounded: r = 200, a = 128 gives (25600 + 127)
    // / 255 = 100.
    if (p.alpha == EXTRASAMPLE_ASSOCALPHA) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
    }
    std::vector<quint16> e;
    switch (p.photometrie) {
        case PHOTOMETRIC_MINISBLACK:
            e = {v(qGray(r, g, b))};
            break;
        case PHOTOMETRIC_MINISWHITE:
            e = {v(255 - qGray(r, g, b))};
            break;
        case PHOTOMETRIC_PALETTE:  // un cube de 6 × 6 × 6 couleurs
            // Each channel is rounded to one of six levels and combined into an index. White gives
            // 5·36 + 5·6 + 5 = 215, matching the colormap built in tiff_de. This index is not
            // scaled by 257.
            e = {quint16(((r * 5 + 127) / 255) * 36 + ((g * 5 + 127) / 255) * 6 + (b * 5 + 127) / 255)};
            break;
        case PHOTOMETRIC_SEPARATED:
            e = {v(255 - r), v(255 - g), v(255 - b), 0};
            break;
        default:
            e = {v(r), v(g), v(b)};
            break;
    }
    // The alpha sample always comes after the colour samples.
    if (p.alpha >= 0) e.push_back(v(a));
    return e;
}

// Une ligne de `l` pixels (ou un plan de la ligne), rangée à la profondeur du fichier.
void ranger(const std::vector<std::vector<quint16>>& pixels, const PhotoTiff& p, int plan, std::vector<uchar>& sortie) {
    const int n = int(pixels.size());
    // With separate planes, only sample `plan` of each pixel is packed; otherwise all samples are
    // interleaved.
    const int par_pixel = plan >= 0 ? 1 : int(pixels[0].size());
    // Cleared first because the 1-bit case only ORs set bits into the bytes.
    std::fill(sortie.begin(), sortie.end(), 0);
    int k = 0;
    for (int x = 0; x < n; ++x) {
        for (int s = 0; s < par_pixel; ++s, ++k) {
            const quint16 e = pixels[size_t(x)][size_t(plan >= 0 ? plan : s)];
            if (p.photometrie == PHOTOMETRIC_PALETTE) {
                sortie[size_t(k)] = uchar(e);
            } else if (p.bits == 1) {
                // A sample counts as set from half range upward, packed most significant bit
                // first: k = 9 sets 0x40 in byte 1.
                if (e >= 32768) sortie[size_t(k / 8)] |= uchar(0x80 >> (k % 8));
            } else if (p.bits == 8) {
                // Keeps the high byte, which returns the original 8-bit value: 200 × 257 = 51400,
                // and 51400 >> 8 = 200.
                sortie[size_t(k)] = uchar(e >> 8);
            } else if (p.bits == 16 && p.demi) {
                const qfloat16 f(float(e) / 65535.0f);
                std::memcpy(&sortie[size_t(k) * 2], &f, 2);
            } else if (p.bits == 16) {
                std::memcpy(&sortie[size_t(k) * 2], &e, 2);
            } else {
                const float f = float(e) / 65535.0f;
                std::memcpy(&sortie[size_t(k) * 4], &f, 4);
            }
        }
    }
}

}  // namespace

QByteArray tiff_de(const QImage& source, const PhotoTiff& p) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("photo.tif"));
    TIFF* tiff = TIFFOpen(QFile::encodeName(chemin).constData(), "w");
    if (tiff == nullptr) return {};
    const int l = image.width(), h = image.height();
    // The sample count comes from a dummy pixel: SEPARATED with alpha gives 5 samples, 4 of them
    // colour.
    const int couleurs = int(echantillons(0, p).size()) - (p.alpha >= 0 ? 1 : 0);
    const int par_pixel = couleurs + (p.alpha >= 0 ? 1 : 0);
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, l) && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, par_pixel) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, p.plans_separes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.compression);
    // Half floats and 32-bit samples are tagged IEEE floating point.
    if (p.bits == 32 || p.demi) ok = ok && TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    if (p.compression == COMPRESSION_JPEG && p.photometrie == PHOTOMETRIC_RGB) {
        // Comme les appareils : YCbCr sous-échantillonné, converti par libjpeg à l'écriture.
        ok = ok && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR) &&
             TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) &&
             TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
    } else {
        ok = ok && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometrie);
    }
    if (p.alpha >= 0) {
        const uint16_t sorte = uint16_t(p.alpha);
        ok = ok && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &sorte);
    }
    // 216 entries form a 6-level cube, level i mapping to i × 51 × 257, so level 5 gives 65535;
    // the other 40 entries stay black.
    if (p.photometrie == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> r(256, 0), g(256, 0), b(256, 0);
        for (int i = 0; i < 216; ++i) {
            r[size_t(i)] = uint16_t((i / 36) * 51 * 257);
            g[size_t(i)] = uint16_t((i / 6 % 6) * 51 * 257);
            b[size_t(i)] = uint16_t((i % 6) * 51 * 257);
        }
        ok = ok && TIFFSetField(tiff, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    if (p.orientation > 0) ok = ok && TIFFSetField(tiff, TIFFTAG_ORIENTATION, p.orientation);
    if (!p.espace.iccProfile().isEmpty()) {
        const QByteArray icc = p.espace.iccProfile();
        ok = ok && TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    }
    if (p.tuile > 0) {
        ok = ok && TIFFSetField(tiff, TIFFTAG_TILEWIDTH, p.tuile) && TIFFSetField(tiff, TIFFTAG_TILELENGTH, p.tuile);
    } else {
        ok = ok && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, p.lignes_par_bande > 0 ? p.lignes_par_bande : h);
    }
    const int plans = p.plans_separes ? par_pixel : 1;
    // Builds n pixels of row y from x0; pixels past the image in edge tiles are zero samples.
    const auto ligne = [&](int y, int x0, int n, int plan, std::vector<uchar>& sortie) {
        std::vector<std::vector<quint16>> pixels;
        for (int x = x0; x < x0 + n; ++x) {
            pixels.push_back(x < l && y < h ? echantillons(image.pixel(x, y), p)
                                            : std::vector<quint16>(size_t(par_pixel)));
        }
        ranger(pixels, p, p.plans_separes ? plan : -1, sortie);
    };
    if (ok && p.tuile > 0) {
        // A tile holds p.tuile rows of pas bytes; each tile row is packed into rangee, then copied
        // to row i.
        std::vector<uchar> tuile(size_t(TIFFTileSize(tiff)));
        const size_t pas = size_t(TIFFTileRowSize(tiff));
        std::vector<uchar> rangee(pas);
        for (int plan = 0; ok && plan < plans; ++plan)
            for (int y0 = 0; ok && y0 < h; y0 += p.tuile)
                for (int x0 = 0; ok && x0 < l; x0 += p.tuile) {
                    for (int i = 0; i < p.tuile; ++i) {
                        ligne(y0 + i, x0, p.tuile, plan, rangee);
                        std::memcpy(&tuile[size_t(i) * pas], rangee.data(), pas);
                    }
                    // TIFFWriteTile returns the byte count or -1, so any positive value counts as
                    // success.
                    ok = TIFFWriteTile(tiff, tuile.data(), uint32_t(x0), uint32_t(y0), 0, uint16_t(plan)) > 0;
                }
    } else if (ok) {
        std::vector<uchar> rangee(size_t(TIFFScanlineSize(tiff)));
        // All rows of one plane are written before the next plane, as libtiff requires for
        // separate planes.
        for (int plan = 0; ok && plan < plans; ++plan)
            for (int y = 0; ok && y < h; ++y) {
                ligne(y, 0, l, plan, rangee);
                ok = TIFFWriteScanline(tiff, rangee.data(), uint32_t(y), uint16_t(plan)) == 1;
            }
    }
    // Closing flushes the file before it is read back; any failed tag or write still yields an
    // empty result.
    TIFFClose(tiff);
    QFile fichier(chemin);
    if (!ok || !fichier.open(QIODevice::ReadOnly)) return {};
    return fichier.readAll();
}

}  // namespace taquin::essai
