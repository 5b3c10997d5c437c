/*
 * Turns JPEG coefficient blocks into 8-bit samples with integer arithmetic that mirrors libjpeg,
 * then upsamples chroma rows and converts YCbCr to RGB. `idct` multiplies each coefficient by its
 * quantizer entry and dispatches on the output side n to a full 8×8 transform, a reduced 4×4 or
 * 2×2 transform, or a DC-only result. Each transform runs a column pass into a workspace that
 * keeps 2 extra fractional bits, then a row pass that ends in the shared 10-bit clamp table. The
 * upsamplers weight the nearest input 3/4 and its neighbour 1/4. The lookup tables are built once,
 * during static initialization.
 */
#include "chargeur/formats/jpeg/pixels.h"

#include <array>

namespace taquin::jpeg {
namespace {

// Arithmétique en virgule fixe de la transformée « islow » de libjpeg : 13 bits de constantes,
// 2 bits de plus gardés entre les deux passes.
constexpr int bits_c = 13;
// The column pass leaves its results scaled by 2^bits_p1 = 4, and the row pass removes that scale
// along with the 1/8 DCT normalization.
constexpr int bits_p1 = 2;

// Rounds to the nearest multiple of 1/8192; for example fix(0.541196100) = int(4433.48 + 0.5) =
// 4433.
constexpr int32_t fix(double x) { return int32_t(x * (1 << bits_c) + 0.5); }

// Rounds half up by adding 2^(n-1) before shifting, so n must be at least 1; for example
// arrondir(20, 3) = (20 + 4) >> 3 = 3.
inline int32_t arrondir(int64_t x, int n) { return int32_t((x + (int64_t(1) << (n - 1))) >> n); }
// The shift is done on the unsigned value, so a negative input is scaled as two's complement.
inline int32_t decaler(int32_t x, int n) { return int32_t(uint32_t(x) << n); }

// La table de bornes de libjpeg après la transformée : l'indice est la valeur masquée sur
// 10 bits ; une donnée folle y boucle comme dans libjpeg au lieu de sortir du tableau.
const std::array<uint8_t, 1024> bornes_idct = [] {
    std::array<uint8_t, 1024> t{};
    for (int i = 0; i < 1024; ++i) {
        // Indices 512 to 1023 stand for -512 to -1, because borne keeps only the low 10 bits of a
        // signed value.
        const int v = i < 512 ? i : i - 1024;  // valeur signée
        t[std::size_t(i)] = uint8_t(v + 128 < 0 ? 0 : v + 128 > 255 ? 255 : v + 128);
    }
    // libjpeg : de 384 à 511 et de 512 à 639, les valeurs sont saturées, comme ci-dessus.
    return t;
}();

// For example borne(-5) reads index 1019, which holds -5 + 128 = 123.
inline uint8_t borne(int32_t v) { return bornes_idct[std::size_t(v & 1023)]; }

// Une passe 1-D de la transformée « islow » sur x[0..7] (fréquences 0 à 7) : les huit sorties,
// dans l'ordre, avant l'arrondi que chaque passe fait à sa façon.
std::array<int64_t, 8> passe_islow(const int64_t x[8]) {
    int64_t z2 = x[2];
    int64_t z3 = x[6];
    int64_t z1 = (z2 + z3) * fix(0.541196100);
    int64_t t2 = z1 + z3 * -fix(1.847759065);
    int64_t t3 = z1 + z2 * fix(0.765366865);
    int64_t t0 = (x[0] + x[4]) * (1 << bits_c);
    int64_t t1 = (x[0] - x[4]) * (1 << bits_c);
    const int64_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    t0 = x[7];
    t1 = x[5];
    t2 = x[3];
    t3 = x[1];
    z1 = t0 + t3;
    z2 = t1 + t2;
    z3 = t0 + t2;
    int64_t z4 = t1 + t3;
    const int64_t z5 = (z3 + z4) * fix(1.175875602);
    t0 *= fix(0.298631336);
    t1 *= fix(2.053119869);
    t2 *= fix(3.072711026);
    t3 *= fix(1.501321110);
    z1 *= -fix(0.899976223);
    z2 *= -fix(2.562915447);
    z3 = z3 * -fix(1.961570560) + z5;
    z4 = z4 * -fix(0.390180644) + z5;
    t0 += z1 + z3;
    t1 += z2 + z4;
    t2 += z2 + z3;
    t3 += z1 + z4;
    return {t10 + t3, t11 + t2, t12 + t1, t13 + t0, t13 - t0, t12 - t1, t11 - t2, t10 - t3};
}

// Worked case: only DC = 10 with quantizer 16 gives a column value of 160 << 2 = 640; the row
// value is (640 + 16) >> 5 = 20, and borne gives 148 for the whole block.
void idct_8(const int16_t* in, const uint16_t* q, uint8_t* sortie, int pas) {
    int32_t ws[64];
    for (int c = 0; c < 8; ++c) {
        const int16_t* e = in + c;
        const uint16_t* qq = q + c;
        int32_t* w = ws + c;
        // When a column has no AC terms, the transform of that column is constant, so it is filled
        // with its scaled DC and the multiplies are skipped.
        if (e[8] == 0 && e[16] == 0 && e[24] == 0 && e[32] == 0 && e[40] == 0 && e[48] == 0 && e[56] == 0) {
            const int32_t dc = decaler(int32_t(e[0]) * qq[0], bits_p1);
            for (int r = 0; r < 8; ++r) {
                w[8 * r] = dc;
            }
            continue;
        }
        int64_t x[8];
        for (int k = 0; k < 8; ++k) {
            x[k] = int32_t(e[8 * k]) * qq[8 * k];
        }
        const std::array<int64_t, 8> y = passe_islow(x);
        for (int r = 0; r < 8; ++r) {
            // Drops 11 of the 13 constant bits, which keeps the 2 extra bits for the row pass.
            w[8 * r] = arrondir(y[std::size_t(r)], bits_c - bits_p1);
        }
    }
    for (int r = 0; r < 8; ++r) {
        const int32_t* w = ws + 8 * r;
        uint8_t* o = sortie + r * pas;
        // The same shortcut for rows: zero row AC terms produce 8 equal samples.
        if (w[1] == 0 && w[2] == 0 && w[3] == 0 && w[4] == 0 && w[5] == 0 && w[6] == 0 && w[7] == 0) {
            const uint8_t dc = borne(arrondir(w[0], bits_p1 + 3));
            for (int i = 0; i < 8; ++i) {
                o[i] = dc;
            }
            continue;
        }
        int64_t x[8];
        for (int k = 0; k < 8; ++k) {
            x[k] = w[k];
        }
        const std::array<int64_t, 8> y = passe_islow(x);
        for (int i = 0; i < 8; ++i) {
            // The shift of 18 = 13 + 2 + 3 removes the constant scale, the kept bits and the
            // factor of 8.
            o[i] = borne(arrondir(y[std::size_t(i)], bits_c + bits_p1 + 3));
        }
    }
}

// jidctred : 4 × 4 échantillons, des coefficients de rang 0 à 3 et 5 à 7 de chaque sens.
void idct_4(const int16_t* in, const uint16_t* q, uint8_t* sortie, int pas) {
    // Column 4 and row entry w[4] are neither written nor read, because the reduced formula never
    // uses frequency 4.
    int32_t ws[32];  // 8 colonnes de 4
    for (int c = 0; c < 8; ++c) {
        if (c == 4) {
            continue;
        }
        const int16_t* e = in + c;
        const uint16_t* qq = q + c;
        int32_t* w = ws + c;
        if (e[8] == 0 && e[16] == 0 && e[24] == 0 && e[40] == 0 && e[48] == 0 && e[56] == 0) {
            const int32_t dc = decaler(int32_t(e[0]) * qq[0], bits_p1);
            w[0] = w[8] = w[16] = w[24] = dc;
            continue;
        }
        // The extra bit in the DC scale matches the extra bit in d, so the shift is 12 here and 19
        // in the row pass.
        const int64_t t0 = int64_t(int32_t(e[0]) * qq[0]) * (1 << (bits_c + 1));
        const int64_t z2 = int32_t(e[16]) * qq[16];
        const int64_t z3 = int32_t(e[48]) * qq[48];
        const int64_t t2 = z2 * fix(1.847759065) + z3 * -fix(0.765366865);
        const int64_t t10 = t0 + t2, t12 = t0 - t2;
        const int64_t a = int32_t(e[56]) * qq[56];
        const int64_t b = int32_t(e[40]) * qq[40];
        const int64_t cc = int32_t(e[24]) * qq[24];
        const int64_t dd = int32_t(e[8]) * qq[8];
        const int64_t u0 =
            a * -fix(0.211164243) + b * fix(1.451774981) + cc * -fix(2.172734803) + dd * fix(1.061594337);
        const int64_t u2 =
            a * -fix(0.509795579) + b * -fix(0.601344887) + cc * fix(0.899976223) + dd * fix(2.562915447);
        constexpr int d = bits_c - bits_p1 + 1;
        w[0] = arrondir(t10 + u2, d);
        w[24] = arrondir(t10 - u2, d);
        w[8] = arrondir(t12 + u0, d);
        w[16] = arrondir(t12 - u0, d);
    }
    for (int r = 0; r < 4; ++r) {
        const int32_t* w = ws + 8 * r;
        uint8_t* o = sortie + r * pas;
        if (w[1] == 0 && w[2] == 0 && w[3] == 0 && w[5] == 0 && w[6] == 0 && w[7] == 0) {
            const uint8_t dc = borne(arrondir(w[0], bits_p1 + 3));
            o[0] = o[1] = o[2] = o[3] = dc;
            continue;
        }
        const int64_t t0 = int64_t(w[0]) * (1 << (bits_c + 1));
        const int64_t t2 = int64_t(w[2]) * fix(1.847759065) + int64_t(w[6]) * -fix(0.765366865);
        const int64_t t10 = t0 + t2, t12 = t0 - t2;
        const int64_t a = w[7], b = w[5], cc = w[3], dd = w[1];
        const int64_t u0 =
            a * -fix(0.211164243) + b * fix(1.451774981) + cc * -fix(2.172734803) + dd * fix(1.061594337);
        const int64_t u2 =
            a * -fix(0.509795579) + b * -fix(0.601344887) + cc * fix(0.899976223) + dd * fix(2.562915447);
        constexpr int d = bits_c + bits_p1 + 3 + 1;
        o[0] = borne(arrondir(t10 + u2, d));
        o[3] = borne(arrondir(t10 - u2, d));
        o[1] = borne(arrondir(t12 + u0, d));
        o[2] = borne(arrondir(t12 - u0, d));
    }
}

// jidctred : 2 × 2 échantillons, des coefficients de rang 0, 1, 3, 5 et 7 de chaque sens.
void idct_2(const int16_t* in, const uint16_t* q, uint8_t* sortie, int pas) {
    // The column pass uses only columns 0, 1, 3, 5 and 7, and the row pass reads only those
    // workspace entries.
    int32_t ws[16];  // 8 colonnes de 2
    for (int c = 0; c < 8; ++c) {
        if (c == 2 || c == 4 || c == 6) {
            continue;
        }
        const int16_t* e = in + c;
        const uint16_t* qq = q + c;
        int32_t* w = ws + c;
        if (e[8] == 0 && e[24] == 0 && e[40] == 0 && e[56] == 0) {
            const int32_t dc = decaler(int32_t(e[0]) * qq[0], bits_p1);
            w[0] = w[8] = dc;
            continue;
        }
        // DC is scaled by 2^(bits_c + 2) against the shift d = 13, so the column results still
        // carry their 2 extra bits.
        const int64_t t10 = int64_t(int32_t(e[0]) * qq[0]) * (1 << (bits_c + 2));
        const int64_t t0 =
            int64_t(int32_t(e[56]) * qq[56]) * -fix(0.720959822) + int64_t(int32_t(e[40]) * qq[40]) * fix(0.850430095) +
            int64_t(int32_t(e[24]) * qq[24]) * -fix(1.272758580) + int64_t(int32_t(e[8]) * qq[8]) * fix(3.624509785);
        constexpr int d = bits_c - bits_p1 + 2;
        w[0] = arrondir(t10 + t0, d);
        w[8] = arrondir(t10 - t0, d);
    }
    // The row pass has no all-zero shortcut; each of the two rows always runs the odd-term sum.
    for (int r = 0; r < 2; ++r) {
        const int32_t* w = ws + 8 * r;
        uint8_t* o = sortie + r * pas;
        const int64_t t10 = int64_t(w[0]) * (1 << (bits_c + 2));
        const int64_t t0 = int64_t(w[7]) * -fix(0.720959822) + int64_t(w[5]) * fix(0.850430095) +
                           int64_t(w[3]) * -fix(1.272758580) + int64_t(w[1]) * fix(3.624509785);
        constexpr int d = bits_c + bits_p1 + 3 + 2;
        o[0] = borne(arrondir(t10 + t0, d));
        o[1] = borne(arrondir(t10 - t0, d));
    }
}

}  // namespace

// `sortie` must hold n rows spaced `pas` bytes apart.
void idct(int n, const int16_t* coefs, const uint16_t* quant, uint8_t* sortie, int pas) {
    switch (n) {
        case 8:
            idct_8(coefs, quant, sortie, pas);
            break;
        case 4:
            idct_4(coefs, quant, sortie, pas);
            break;
        case 2:
            idct_2(coefs, quant, sortie, pas);
            break;
        default:
            *sortie = borne(arrondir(int32_t(coefs[0]) * quant[0], 3));
            break;
    }
}

// Writes 2n bytes. Interior outputs blend 3/4 of their own input with 1/4 of a neighbour, using
// bias 1 for even outputs and 2 for odd ones; the two end samples are copied unchanged. For e =
// {0, 100, …}, s[1] = (0 + 100 + 2) >> 2 = 25.
void doubler_ligne(const uint8_t* e, int n, uint8_t* s) {
    if (n <= 2) {  // libjpeg répète alors simplement les échantillons
        for (int i = 0; i < n; ++i) {
            s[2 * i] = s[2 * i + 1] = e[i];
        }
        return;
    }
    s[0] = e[0];
    s[1] = uint8_t((e[0] * 3 + e[1] + 2) >> 2);
    for (int i = 1; i < n - 1; ++i) {
        const int v = e[i] * 3;
        s[2 * i] = uint8_t((v + e[i - 1] + 1) >> 2);
        s[2 * i + 1] = uint8_t((v + e[i + 1] + 2) >> 2);
    }
    s[2 * n - 2] = uint8_t((e[n - 1] * 3 + e[n - 2] + 1) >> 2);
    s[2 * n - 1] = e[n - 1];
}

// The caller picks `v` as the row above or below the output row, which is why `dessous` is not
// read here.
void doubler_ligne_2d(const uint8_t* p, const uint8_t* v, int n, bool dessous, uint8_t* s) {
    (void)dessous;  // h2v2 de libjpeg : même arrondi pour les deux lignes de la paire
    if (n <= 2) {
        for (int i = 0; i < n; ++i) {
            s[2 * i] = s[2 * i + 1] = p[i];
        }
        return;
    }
    // Each column is first blended vertically into a value scaled by 4, then horizontally, with a
    // total division by 16. For p = {100, …} and v = {0, …}, ici = 300 and s[0] = (1200 + 8) >> 4
    // = 75.
    int ici = p[0] * 3 + v[0];
    int suivante = p[1] * 3 + v[1];
    s[0] = uint8_t((ici * 4 + 8) >> 4);
    s[1] = uint8_t((ici * 3 + suivante + 7) >> 4);
    int avant = ici;
    ici = suivante;
    for (int i = 1; i < n - 1; ++i) {
        suivante = p[i + 1] * 3 + v[i + 1];
        s[2 * i] = uint8_t((ici * 3 + avant + 8) >> 4);
        s[2 * i + 1] = uint8_t((ici * 3 + suivante + 7) >> 4);
        avant = ici;
        ici = suivante;
    }
    s[2 * n - 2] = uint8_t((ici * 3 + avant + 8) >> 4);
    s[2 * n - 1] = uint8_t((ici * 4 + 7) >> 4);
}

void doubler_ligne_verticale(const uint8_t* p, const uint8_t* v, int n, bool dessous, uint8_t* s) {
    // The upper output row rounds with bias 1 and the lower one with bias 2. For p = 100 and v =
    // 0, the results are 301 >> 2 = 75 and 302 >> 2 = 75.
    const int biais = dessous ? 2 : 1;
    for (int i = 0; i < n; ++i) {
        s[i] = uint8_t((p[i] * 3 + v[i] + biais) >> 2);
    }
}

namespace {

// Colour conversion uses 16 fractional bits.
constexpr int bits_ycc = 16;
constexpr int32_t fix16(double x) { return int32_t(x * (1 << bits_ycc) + 0.5); }

// Each table is indexed by the raw chroma byte, and its entries are computed for that byte minus
// 128.
struct TablesYcc {
    int32_t cr_r[256], cb_b[256], cr_g[256], cb_g[256];
};

const TablesYcc tables_ycc = [] {
    TablesYcc t{};
    constexpr int32_t moitie = 1 << (bits_ycc - 1);
    for (int i = 0; i < 256; ++i) {
        const int32_t x = i - 128;
        // The red and blue terms are rounded to whole units here. For Cr = 228, (91881 × 100 +
        // 32768) >> 16 = 140 is added to Y.
        t.cr_r[i] = (fix16(1.40200) * x + moitie) >> bits_ycc;
        t.cb_b[i] = (fix16(1.77200) * x + moitie) >> bits_ycc;
        // The two green terms stay scaled by 2^16, and the half is added only in cb_g, so their
        // sum is rounded once, in ycc_vers_rgb.
        t.cr_g[i] = -fix16(0.71414) * x;
        t.cb_g[i] = -fix16(0.34414) * x + moitie;
    }
    return t;
}();

inline uint8_t sature(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

// `rgb` must hold 3n bytes. Each channel is Y plus a table term, clamped to the range 0 to 255.
void ycc_vers_rgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n, uint8_t* rgb) {
    const TablesYcc& t = tables_ycc;
    for (int i = 0; i < n; ++i) {
        const int l = y[i];
        const int b = cb[i];
        const int r = cr[i];
        rgb[3 * i] = sature(l + t.cr_r[r]);
        rgb[3 * i + 1] = sature(l + ((t.cb_g[b] + t.cr_g[r]) >> bits_ycc));
        rgb[3 * i + 2] = sature(l + t.cb_b[b]);
    }
}

}  // namespace taquin::jpeg
