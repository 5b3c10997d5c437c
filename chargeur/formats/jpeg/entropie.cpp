/*
 * Decodes the Huffman-coded data of progressive JPEG scans into each component's Coefficients.
 * Flux reads the source through a 64 KiB buffer and feeds a 64-bit, left-aligned bit reservoir;
 * that reservoir stops at the first marker and pads with zero bytes, counted in faux_.
 * TableHuffman turns those bits into symbols. decoder_balayage clears the reservoir, then
 * parcourir walks the scan's blocks and hands each one to one of four routines chosen by ss and
 * ah. For sides 2 and 4, verrouiller must run before any scan touches the component, because
 * accumuler reads the poids it fills.
 */
#include "chargeur/formats/jpeg/entropie.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace taquin::jpeg {

// Ranks 64 to 79 all map to place 63, so a rank pushed past the block by a long run still lands
// inside it.
const uint8_t ordre_naturel[80] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
                                   40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
                                   29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
                                   47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

template <class T>
Tableau<T>::Tableau(std::size_t n) {
    // A size of zero maps nothing and leaves the empty state that liberer also produces.
    if (n == 0) {
        return;
    }
    // Without this check, n * sizeof(T) could wrap and map a smaller region than the indices
    // expect.
    if (n > SIZE_MAX / sizeof(T)) {
        throw std::bad_alloc();
    }
    // An anonymous private mapping starts zero-filled, which accumuler relies on, since it adds
    // onto whatever a block already holds.
    void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    p_ = static_cast<T*>(p);
    n_ = n;
}

template <class T>
void Tableau<T>::liberer() {
    // munmap gets the same length that mmap got. The reset makes a second call, or the destructor
    // after a move, do nothing.
    if (p_ != nullptr) {
        munmap(p_, n_ * sizeof(T));
    }
    p_ = nullptr;
    n_ = 0;
}

// The member definitions live in this file, so only these two element types can be used.
template class Tableau<int16_t>;
template class Tableau<uint64_t>;

// Returns at once if enough bytes are already unread. Otherwise it moves the unread tail to the
// start and advances position_ so it stays the source offset of tampon_[0], then reads until
// `voulus` bytes are there or the source ends. Example: i_ = 65530, n_ = 65536, voulus = 2: six
// bytes move to the front, position_ grows by 65530, and the next read starts at position_ + 6.
bool Flux::recharger(int voulus) {
    if (n_ - i_ >= voulus) {
        return true;
    }
    if (fin_) {
        return false;
    }
    const int restants = n_ - i_;
    std::memmove(tampon_, tampon_ + i_, std::size_t(restants));
    position_ += i_;
    i_ = 0;
    n_ = restants;
    while (n_ < voulus && !fin_) {
        const qint64 lus =
            source_.lire(position_ + n_, qint64(sizeof tampon_) - n_, reinterpret_cast<char*>(tampon_ + n_));
        // A zero-length read ends the data. A negative one also records an error.
        if (lus <= 0) {
            erreur_ = erreur_ || lus < 0;
            fin_ = true;
        } else {
            n_ += int(lus);
        }
    }
    return n_ - i_ >= voulus;
}

int Flux::octet() {
    if (i_ == n_ && !recharger(1)) {
        return -1;
    }
    return tampon_[i_++];
}

// Both bytes are read even when the first is missing.
int Flux::mot() {
    const int a = octet();
    const int b = octet();
    return a < 0 || b < 0 ? -1 : (a << 8) | b;
}

// Advances through the buffer in chunks without copying. Returns false if the data ends before `n`
// bytes are passed.
bool Flux::sauter(qint64 n) {
    while (n > 0) {
        if (i_ == n_ && !recharger(1)) {
            return false;
        }
        const int pas = int(std::min<qint64>(n, n_ - i_));
        i_ += pas;
        n -= pas;
    }
    return true;
}

int Flux::marqueur() {
    for (;;) {
        int c = octet();
        if (c < 0) {
            return 0xD9;
        }
        if (c != 0xFF) {
            continue;  // octets étrangers, sautés
        }
        // Repeated FF bytes are fill bytes. FF 00 is a stuffed data byte, not a marker, so the
        // search goes on.
        do {
            c = octet();
        } while (c == 0xFF);
        if (c < 0) {
            return 0xD9;
        }
        if (c != 0) {
            return c;
        }
    }
}

// Clearing au_marqueur_ lets remplir_bits read real bytes again after a marker that stopped the
// previous scan.
void Flux::remise_a_zero_des_bits() {
    bits_ = 0;
    nb_ = 0;
    faux_ = 0;
    au_marqueur_ = false;
}

void Flux::reprise() {
    remise_a_zero_des_bits();
    // Les octets jusqu'au marqueur attendu ; un marqueur qui n'est pas une reprise reste à lire.
    for (;;) {
        if (!recharger(2)) {
            au_marqueur_ = true;
            return;
        }
        // A lone FF at the end of the buffer is never examined here, because recharger(2)
        // guarantees a following byte.
        if (tampon_[i_] != 0xFF) {
            ++i_;
            continue;
        }
        const int c = tampon_[i_ + 1];
        // FF 00 is skipped as a whole. For FF FF, only the first byte is skipped, so the second
        // can still start a marker.
        if (c == 0 || c == 0xFF) {
            i_ += c == 0 ? 2 : 1;
            continue;
        }
        if (c >= 0xD0 && c <= 0xD7) {
            i_ += 2;
        } else {
            au_marqueur_ = true;
        }
        return;
    }
}

void Flux::remplir_bits() {
    // Appends whole bytes until more than 56 bits are held, so nb_ ends between 57 and 64 and a
    // later bits(16) always has data. Example: with nb_ = 64 and faux_ = 16, consuming 49 bits
    // leaves nb_ = 15 < 16, and epuise() turns true.
    while (nb_ <= 56) {
        int c = 0;
        if (!au_marqueur_) {
            // The data has ended only if no byte at all can be obtained. A single last byte that
            // is not FF is still used.
            if (n_ - i_ < 2 && !recharger(2) && n_ == i_) {
                au_marqueur_ = true;  // fin du fichier : comme un marqueur de fin
            } else {
                c = tampon_[i_];
                if (c != 0xFF) {
                    ++i_;
                } else if (n_ - i_ >= 2 && tampon_[i_ + 1] == 0) {
                    i_ += 2;
                } else {
                    au_marqueur_ = true;  // un marqueur : il reste à lire, la suite est faite de zéros
                    c = 0;
                }
            }
        }
        if (au_marqueur_) {
            faux_ += 8;
        }
        bits_ |= uint64_t(c) << (56 - nb_);
        nb_ += 8;
    }
}

// Builds canonical JPEG codes: the codes of each length are consecutive, and the first code of a
// length is the next free code of the previous length, shifted left by one.
bool TableHuffman::construire(const uint8_t comptes[16], const uint8_t* valeurs, int nombre) {
    definie = false;
    if (nombre > 256) {
        return false;
    }
    std::memset(rapide, 0, sizeof rapide);
    std::copy(valeurs, valeurs + nombre, symboles);
    int32_t code = 0;
    int k = 0;
    for (int l = 1; l <= 16; ++l) {
        const int n = comptes[l - 1];
        // Example: length 1 with two codes: 0 + 2 >= 2, so the table is rejected.
        if (n > 0 && code + n >= (1 << l)) {
            return false;  // codes trop nombreux pour leur longueur (aucun n'est fait que de 1)
        }
        // With this offset, symboles[decalage[l] + code] is the symbol of any code of length l.
        decalage[l] = k - code;
        for (int i = 0; i < n; ++i, ++k, ++code) {
            if (l <= 9) {
                // Every 9-bit prefix starting with the code gets the entry. Example: length 2,
                // code 01 fills entries 128 to 255. An entry is never zero, because its length
                // byte is at least 1.
                const int premier = code << (9 - l);
                for (int j = 0; j < (1 << (9 - l)); ++j) {
                    rapide[premier + j] = uint16_t((l << 8) | symboles[k]);
                }
            }
        }
        // After the inner loop, code is one past the last code of this length.
        code_max[l] = n > 0 ? code - 1 : -1;
        code <<= 1;
    }
    // Les codes longs ne sont cherchés qu'au-delà de 9 bits.
    for (int l = 1; l <= 9; ++l) {
        code_max[l] = -1;
    }
    // Acts as a sentinel above any 16-bit code.
    code_max[17] = 0x7FFFFFFF;
    definie = true;
    return true;
}

namespace {

// Les poids de la transformée réduite de libjpeg (jidctred), pour un sens : coefficient de rang
// u (0 à 7) → échantillon i. Le produit de deux poids se divise par 2^33 (2 × 2) ou 2^31 (4 × 4).
constexpr int32_t poids_2[8][2] = {{32768, 32768}, {29692, -29692}, {0, 0}, {-10426, 10426},
                                   {0, 0},         {6967, -6967},   {0, 0}, {-5906, 5906}};
constexpr int32_t poids_4[8][4] = {{16384, 16384, 16384, 16384},
                                   {20995, 8697, -8697, -20995},
                                   {15137, -15137, -15137, 15137},
                                   {7373, -17799, 17799, -7373},
                                   {0, 0, 0, 0},
                                   {-4926, 11893, -11893, 4926},
                                   {-6270, 6270, 6270, -6270},
                                   {-4176, -1730, 1730, 4176}};

// Les échantillons accumulés gardent 4 bits après la virgule.
constexpr int bits_fraction = 4;

// The weight products are scaled by 2^33 or 2^31. Shifting by 29 or 27 instead keeps the 4
// fraction bits.
int decalage_de(int cote) { return (cote == 2 ? 33 : 31) - bits_fraction; }

}  // namespace

void Coefficients::preparer(int c, std::size_t blocs) {
    cote = c;
    // At side 8, whether a coefficient is non-zero is read from its stored value, so no mask is
    // needed. Signs are needed only where values hold samples.
    places = c == 8 ? 64 : c == 1 ? 1 : c * c;
    avec_masque = c < 8;
    valeurs = Tableau<int16_t>(blocs * std::size_t(places));
    if (avec_masque) {
        non_nuls = Tableau<uint64_t>(blocs);
    }
    if (c == 2 || c == 4) {
        negatifs = Tableau<uint64_t>(blocs);
    }
}

// Only the first call has any effect.
void Coefficients::verrouiller(const uint16_t table[64]) {
    if (verrouillee) {
        return;
    }
    verrouillee = true;
    std::copy(table, table + 64, quant);
    if (cote != 2 && cote != 4) {
        return;
    }
    // Each entry is quant × vertical weight of row frequency p/8 × horizontal weight of column
    // frequency p%8. Example: rank 1 is place 1, so at side 2 it gives 32768 for rows and ±29692
    // for columns. With delta in int16 range, delta × entry stays below about 2.3e18 and fits in
    // int64.
    poids.assign(64 * std::size_t(places), 0);
    for (int k = 0; k < 64; ++k) {
        const int p = ordre_naturel[k];
        for (int i = 0; i < cote; ++i) {
            for (int j = 0; j < cote; ++j) {
                const int64_t wv = cote == 2 ? poids_2[p / 8][i] : poids_4[p / 8][i];
                const int64_t wu = cote == 2 ? poids_2[p % 8][j] : poids_4[p % 8][j];
                poids[std::size_t(k) * places + std::size_t(i * cote + j)] = int64_t(quant[p]) * wv * wu;
            }
        }
    }
}

namespace {

// Sign extension of an s-bit value: a value with a 0 high bit is negative. Example: s = 3, v = 2
// gives -5; v = 5 stays 5.
inline int etendre(int v, int s) { return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

// Keeps the low 16 bits, wrapping, as libjpeg does with out-of-range data.
inline int16_t en_coef(int v) { return int16_t(uint16_t(unsigned(v))); }

inline uint64_t bit(int k) { return uint64_t(1) << k; }

// Ajoute `delta` fois le coefficient de rang `k` aux échantillons accumulés d'un bloc.
inline void accumuler(Coefficients& c, int16_t* a, int k, int delta) {
    const int64_t* p = &c.poids[std::size_t(k) * c.places];
    const int d = decalage_de(c.cote);
    const int64_t demi = int64_t(1) << (d - 1);
    for (int i = 0; i < c.places; ++i) {
        // Adds half a unit before the arithmetic shift to round to nearest. Clamping makes bad
        // data saturate instead of wrapping.
        const int64_t v = a[i] + ((int64_t(delta) * p[i] + demi) >> d);
        a[i] = int16_t(std::clamp<int64_t>(v, -32768, 32767));
    }
}

// Un coefficient reçu pour la première fois (premier balayage, ou nouveau coefficient non nul
// d'un raffinement) : il valait 0.
inline void poser(Coefficients& c, std::size_t bloc, int k, int v) {
    // Ranks pushed past 63 by a long run are clamped.
    k = std::min(k, 63);
    int16_t* a = &c.valeurs[bloc * std::size_t(c.places)];
    switch (c.cote) {
        case 8:
            a[ordre_naturel[k]] = en_coef(v);
            return;
        case 1:
            // At side 1, the value of an AC coefficient is dropped, but its bit is still set in
            // the mask so refinement scans can be read.
            if (k == 0) {
                a[0] = en_coef(v);
            }
            break;
        default:
            accumuler(c, a, k, v);
            if (v < 0) {
                c.negatifs[bloc] |= bit(k);
            }
            break;
    }
    // Only AC ranks are masked; AC refinement never asks about rank 0.
    if (k > 0 && v != 0) {
        c.non_nuls[bloc] |= bit(k);
    }
}

inline bool non_nul(const Coefficients& c, std::size_t bloc, int k) {
    if (c.cote == 8) {
        return c.valeurs[bloc * 64 + ordre_naturel[k]] != 0;
    }
    return (c.non_nuls[bloc] >> k) & 1;
}

// Raffinement d'un coefficient déjà non nul : `p1` de plus vers son signe.
inline void corriger(Coefficients& c, std::size_t bloc, int k, int p1) {
    int16_t* a = &c.valeurs[bloc * std::size_t(c.places)];
    if (c.cote == 8) {
        int16_t& v = a[ordre_naturel[k]];
        // Like libjpeg, the refinement bit moves the value away from zero, and only if that bit is
        // not already set.
        if ((v & p1) == 0) {
            v = en_coef(v >= 0 ? v + p1 : v - p1);
        }
    } else if (c.cote != 1) {
        accumuler(c, a, k, (c.negatifs[bloc] >> k) & 1 ? -p1 : p1);
    }
}

// plage_fin carries an end-of-band run from one block to the next; parcourir clears it at each
// restart.
struct Etat {
    Flux& f;
    const Balayage& b;
    int plage_fin = 0;  // blocs de fin de bande encore à passer
};

void dc_premier(Etat& e, PartBalayage& p, std::size_t bloc) {
    int s = p.dc->decoder(e.f);
    int diff = 0;
    // s is the bit count of the DC difference, capped at 16.
    if (s != 0) {
        s = std::min(s, 16);
        diff = etendre(e.f.bits(s), s);
    }
    p.predicteur = int(unsigned(p.predicteur) + unsigned(diff));  // des données folles bouclent
    Coefficients& c = *p.coefs;
    // The predictor wraps in unsigned arithmetic. Shifting by al places the value at its
    // successive-approximation bit.
    const int v = int(unsigned(p.predicteur) << e.b.al);
    if (c.cote == 2 || c.cote == 4) {
        accumuler(c, &c.valeurs[bloc * std::size_t(c.places)], 0, int(int16_t(en_coef(v))));
    } else {
        c.valeurs[bloc * std::size_t(c.places)] = en_coef(v);
    }
}

void dc_raffinement(Etat& e, PartBalayage& p, std::size_t bloc) {
    // A DC refinement has no Huffman code: one raw bit per block.
    e.f.assurer_bits();
    if (e.f.bits(1)) {
        Coefficients& c = *p.coefs;
        int16_t* a = &c.valeurs[bloc * std::size_t(c.places)];
        if (c.cote == 2 || c.cote == 4) {
            // At sides 2 and 4 the stored values are samples, so setting bit al becomes adding
            // 2^al times the DC contribution.
            accumuler(c, a, 0, 1 << e.b.al);
        } else {
            a[0] = en_coef(a[0] | (1 << e.b.al));
        }
    }
}

void ac_premier(Etat& e, PartBalayage& p, std::size_t bloc) {
    if (e.plage_fin > 0) {
        --e.plage_fin;
        return;
    }
    Coefficients& c = *p.coefs;
    const int al = e.b.al;
    for (int k = e.b.ss; k <= e.b.se; ++k) {
        const int rs = p.ac->decoder(e.f);
        const int r = rs >> 4;
        const int s = rs & 15;
        // rs packs a run r of zero coefficients and a size s. When s is non-zero, r zeros are
        // skipped, then one coefficient is read.
        if (s != 0) {
            k += r;
            const int v = etendre(e.f.bits(s), s);
            poser(c, bloc, k, int(int16_t(en_coef(int(unsigned(v) << al)))));
        } else if (r == 15) {
            // ZRL: together with the loop's ++k, sixteen zeros.
            k += 15;
        } else {
            // End of band: the run is 2^r plus r extra bits, and the current block is one of them.
            // Example: r = 2 with extra bits 01 gives 5, so four more blocks are skipped.
            int plage = 1 << r;
            if (r != 0) {
                plage += e.f.bits(r);
            }
            e.plage_fin = plage - 1;
            break;
        }
    }
}

void ac_raffinement(Etat& e, PartBalayage& p, std::size_t bloc) {
    Coefficients& c = *p.coefs;
    const int p1 = 1 << e.b.al;
    const int se = e.b.se;
    const auto raffiner = [&](int k) {
        e.f.assurer_bits();
        if (e.f.bits(1)) {
            corriger(c, bloc, k, p1);
        }
    };
    int k = e.b.ss;
    if (e.plage_fin == 0) {
        for (; k <= se; ++k) {
            const int rs = p.ac->decoder(e.f);
            int r = rs >> 4;
            int s = rs & 15;
            if (s != 0) {
                // The sign bit comes before the correction bits of the coefficients that get
                // skipped.
                s = e.f.bits(1) ? p1 : -p1;  // s vaut 1 dans un fichier correct
            } else if (r != 15) {
                // This run counts the current block. The rest of this block's band still needs
                // correction bits, read below, before plage_fin is decremented.
                e.plage_fin = 1 << r;
                if (r != 0) {
                    e.plage_fin += e.f.bits(r);
                }
                break;
            }
            // Coefficients that are already non-zero get a correction bit and do not count toward
            // r. The loop stops on the (r+1)-th zero coefficient, where the new ±p1 value is
            // placed.
            do {
                if (non_nul(c, bloc, k)) {
                    raffiner(k);
                } else if (--r < 0) {
                    break;
                }
                ++k;
            } while (k <= se);
            if (s != 0) {
                poser(c, bloc, k, s);
            }
        }
    }
    if (e.plage_fin > 0) {
        for (; k <= se; ++k) {
            if (non_nul(c, bloc, k)) {
                raffiner(k);
            }
        }
        --e.plage_fin;
    }
}

template <class Fonction>
void parcourir(Etat& e, Balayage& b, Fonction bloc_decode) {
    Flux& f = e.f;
    // avant_reprise counts the MCUs left before the next RST marker. At zero, the marker is
    // consumed, and the predictors and end-of-band run are reset as each restart requires.
    int avant_reprise = b.intervalle_reprise;
    const auto reprendre = [&] {
        if (b.intervalle_reprise == 0) {
            return;
        }
        if (avant_reprise == 0) {
            f.reprise();
            for (PartBalayage& p : b.parts) {
                p.predicteur = 0;
            }
            e.plage_fin = 0;
            avant_reprise = b.intervalle_reprise;
        }
        --avant_reprise;
    };
    if (b.parts.size() == 1) {
        // Balayage d'une seule composante : ses blocs ligne par ligne, un par MCU.
        PartBalayage& p = b.parts[0];
        // A single-component scan covers only the blocks within the component's size, stored with
        // a stride of blocs_ligne.
        for (int y = 0; y < p.utiles_h; ++y) {
            for (int x = 0; x < p.utiles_l; ++x) {
                reprendre();
                if (f.epuise()) {
                    if (b.intervalle_reprise == 0) {
                        return;
                    }
                    // With restarts, the next restart clears faux_ through reprise, so decoding
                    // can pick up again there.
                    continue;  // comme libjpeg : plus rien n'est décodé jusqu'à la reprise suivante
                }
                bloc_decode(p, std::size_t(y) * std::size_t(p.blocs_ligne) + std::size_t(x));
            }
        }
        return;
    }
    for (int my = 0; my < b.mcu_h; ++my) {
        for (int mx = 0; mx < b.mcu_l; ++mx) {
            reprendre();
            if (f.epuise()) {
                if (b.intervalle_reprise == 0) {
                    return;
                }
                continue;
            }
            for (PartBalayage& p : b.parts) {
                for (int by = 0; by < p.v; ++by) {
                    for (int bx = 0; bx < p.h; ++bx) {
                        // Example: h = v = 2, mx = 3, my = 1, by = 1, bx = 0: row 3, block 3 ×
                        // blocs_ligne + 6.
                        const std::size_t ligne = std::size_t(my) * std::size_t(p.v) + std::size_t(by);
                        bloc_decode(p, ligne * std::size_t(p.blocs_ligne) + std::size_t(mx) * std::size_t(p.h) +
                                           std::size_t(bx));
                    }
                }
            }
        }
    }
}

}  // namespace

void decoder_balayage(Flux& flux, Balayage& b) {
    // Clearing the reservoir stops the previous scan's leftover or padding bits from being read as
    // this scan's data.
    flux.remise_a_zero_des_bits();
    Etat e{flux, b};
    // ss = 0 means a DC scan; ah = 0 means a first pass rather than a refinement. Each lambda lets
    // parcourir be instantiated once per case, with no per-block test.
    if (b.ss == 0) {
        if (b.ah == 0) {
            parcourir(e, b, [&](PartBalayage& p, std::size_t bloc) { dc_premier(e, p, bloc); });
        } else {
            parcourir(e, b, [&](PartBalayage& p, std::size_t bloc) { dc_raffinement(e, p, bloc); });
        }
    } else if (b.ah == 0) {
        parcourir(e, b, [&](PartBalayage& p, std::size_t bloc) { ac_premier(e, p, bloc); });
    } else {
        parcourir(e, b, [&](PartBalayage& p, std::size_t bloc) { ac_raffinement(e, p, bloc); });
    }
}

}  // namespace taquin::jpeg
