#include "chargeur/formats/webp/vp8l.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace taquin::vp8l {
namespace {

// Les octets compressés sont lus par morceaux de cette taille.
constexpr qint64 taille_tampon = 128 << 10;

// Les tables de décodage d'un flux ne dépassent pas cette taille ; au-delà (des milliers de groupes
// de codes aux codes longs, que nul encodeur n'écrit), le flux est refusé faute de mémoire.
constexpr std::size_t tables_max = std::size_t(48) << 20;

// Lecture des bits, du poids faible au poids fort, dans une fenêtre de 64 bits rechargée depuis un
// tampon, lui-même rechargé depuis la source. Au-delà de la fin, les bits lus sont nuls et le
// dépassement est noté : comme libwebp, un flux est tronqué s'il demande plus de bits qu'il n'en a
// (ou, plus court que 8 octets, plus de 64).
class LecteurBits {
public:
    LecteurBits(const SourceOctets& source, qint64 debut, qint64 longueur)
        : source_(source), debut_(debut), longueur_(longueur), bits_max_(std::max<qint64>(longueur, 8) * 8) {
        tampon_.resize(std::size_t(taille_tampon));
        pos_ = fin_ = tampon_.data();
    }

    uint32_t lire(int n) {
        remplir();
        const uint32_t v = uint32_t(val_) & ((uint32_t(1) << n) - 1);
        avancer(n);
        return v;
    }
    // Assure au moins 32 bits dans la fenêtre.
    void remplir() {
        if (nbits_ < 32) recharger();
    }
    uint64_t voir() const { return val_; }
    void avancer(int n) {
        val_ >>= n;
        nbits_ -= n;
        consommes_ += n;
    }
    // Vrai si le flux a demandé plus de bits qu'il n'en contient.
    bool depasse() const { return consommes_ > bits_max_; }
    bool erreur_de_lecture() const { return erreur_; }

private:
    void recharger() {
        if (fin_ - pos_ < 8) charger();
        if (fin_ - pos_ >= 8) {
            // Les octets au-delà de ceux comptés sont déjà les bons : les y réécrire ne change rien.
            val_ |= qFromLittleEndian<quint64>(pos_) << nbits_;
            const int pris = (63 - nbits_) >> 3;
            pos_ += pris;
            nbits_ += pris * 8;
            return;
        }
        while (nbits_ <= 56) {
            const uint64_t octet = pos_ < fin_ ? *pos_++ : 0;
            val_ |= octet << nbits_;
            nbits_ += 8;
        }
    }
    void charger() {
        const std::size_t reste = std::size_t(fin_ - pos_);
        std::memmove(tampon_.data(), pos_, reste);
        pos_ = tampon_.data();
        fin_ = pos_ + reste;
        const qint64 voulus = std::min<qint64>(taille_tampon - qint64(reste), longueur_ - lus_);
        if (voulus <= 0) return;
        qint64 n = source_.lire(debut_ + lus_, voulus, reinterpret_cast<char*>(tampon_.data() + reste));
        if (n < 0) {
            erreur_ = true;
            n = 0;
        }
        if (n == 0) longueur_ = lus_;  // le fichier a raccourci
        lus_ += n;
        fin_ += n;
    }

    const SourceOctets& source_;
    qint64 debut_;
    qint64 longueur_;
    qint64 lus_ = 0;
    qint64 bits_max_;
    qint64 consommes_ = 0;
    std::vector<unsigned char> tampon_;
    const unsigned char* pos_;
    const unsigned char* fin_;
    uint64_t val_ = 0;
    int nbits_ = 0;
    bool erreur_ = false;
};

// Un code préfixe décodé par table : une table racine de 2^racine entrées, et des sous-tables pour
// les codes plus longs. Une entrée : le symbole (ou le début de la sous-table) sur 16 bits, les
// bits à consommer sur 8, la taille en bits de la sous-table sur les 8 derniers (0 : un symbole).
struct Code {
    const uint32_t* table = nullptr;
    int racine = 0;
};

inline int lire_symbole(LecteurBits& b, const Code& c) {
    uint64_t v = b.voir();
    uint32_t e = c.table[v & ((uint32_t(1) << c.racine) - 1)];
    if (e >> 24) {
        b.avancer(c.racine);
        v >>= c.racine;
        e = c.table[(e & 0xFFFF) + (v & ((uint32_t(1) << (e >> 24)) - 1))];
    }
    b.avancer(int((e >> 16) & 0xFF));
    return int(e & 0xFFFF);
}

uint32_t renverser(uint32_t code, int longueur) {
    uint32_t r = 0;
    for (int i = 0; i < longueur; ++i, code >>= 1)
        r = (r << 1) | (code & 1);
    return r;
}

// Construit dans `tables` (à sa fin) le code des longueurs `longueurs[0, n)` ; rend le début de sa
// table et sa racine. Faux si le code est vide, sur-souscrit ou incomplet ; un seul symbole, quelle
// que soit sa longueur, se lit sans bit (comme libwebp).
bool construire(const uint8_t* longueurs, int n, std::vector<uint32_t>& tables, std::size_t& debut, int& racine,
                std::vector<uint16_t>& codes) {
    int compte[16] = {};
    int utiles = 0;
    int seul = 0;
    for (int s = 0; s < n; ++s) {
        ++compte[longueurs[s]];
        if (longueurs[s] != 0) {
            ++utiles;
            seul = s;
        }
    }
    debut = tables.size();
    if (utiles == 0) return false;
    if (utiles == 1) {
        racine = 0;
        tables.push_back(uint32_t(seul));
        return true;
    }
    int ouverts = 1;
    int plus_longue = 0;
    for (int l = 1; l < 16; ++l) {
        ouverts = ouverts * 2 - compte[l];
        if (ouverts < 0) return false;
        if (compte[l] != 0) plus_longue = l;
    }
    if (ouverts != 0) return false;
    racine = std::min(plus_longue, 8);
    uint32_t suivant[16];
    uint32_t code = 0;
    compte[0] = 0;
    for (int l = 1; l < 16; ++l) {
        code = (code + uint32_t(compte[l - 1])) << 1;
        suivant[l] = code;
    }
    codes.resize(std::size_t(n));
    const uint32_t masque = (uint32_t(1) << racine) - 1;
    uint8_t sous[256] = {};
    for (int s = 0; s < n; ++s) {
        const int l = longueurs[s];
        if (l == 0) continue;
        codes[std::size_t(s)] = uint16_t(renverser(suivant[l]++, l));
        if (l > racine) {
            const uint32_t i = codes[std::size_t(s)] & masque;
            sous[i] = std::max(sous[i], uint8_t(l - racine));
        }
    }
    tables.resize(debut + (std::size_t(1) << racine), 0);
    for (uint32_t i = 0; i <= masque; ++i) {
        if (sous[i] == 0) continue;
        const std::size_t decalage = tables.size() - debut;
        tables[debut + i] = uint32_t(decalage) | (uint32_t(sous[i]) << 24);
        tables.resize(tables.size() + (std::size_t(1) << sous[i]), 0);
    }
    uint32_t* t = tables.data() + debut;
    for (int s = 0; s < n; ++s) {
        const int l = longueurs[s];
        if (l == 0) continue;
        const uint32_t r = codes[std::size_t(s)];
        if (l <= racine) {
            for (uint32_t k = r; k <= masque; k += uint32_t(1) << l)
                t[k] = uint32_t(s) | (uint32_t(l) << 16);
        } else {
            const uint32_t e = t[r & masque];
            const uint32_t taille = uint32_t(1) << (e >> 24);
            uint32_t* st = t + (e & 0xFFFF);
            for (uint32_t k = r >> racine; k < taille; k += uint32_t(1) << (l - racine))
                st[k] = uint32_t(s) | (uint32_t(l - racine) << 16);
        }
    }
    return true;
}

constexpr int nb_litteraux = 256;
constexpr int nb_longueurs = 24;
constexpr int alphabet_distances = 40;
constexpr int cache_max = 11;

// Les distances des 120 premiers codes : (colonnes, lignes) autour du pixel courant.
constexpr int8_t voisins[120][2] = {
    {0, 1},  {1, 0},  {1, 1},  {-1, 1}, {0, 2},  {2, 0},  {1, 2},  {-1, 2}, {2, 1},  {-2, 1}, {2, 2}, {-2, 2},
    {0, 3},  {3, 0},  {1, 3},  {-1, 3}, {3, 1},  {-3, 1}, {2, 3},  {-2, 3}, {3, 2},  {-3, 2}, {0, 4}, {4, 0},
    {1, 4},  {-1, 4}, {4, 1},  {-4, 1}, {3, 3},  {-3, 3}, {2, 4},  {-2, 4}, {4, 2},  {-4, 2}, {0, 5}, {3, 4},
    {-3, 4}, {4, 3},  {-4, 3}, {5, 0},  {1, 5},  {-1, 5}, {5, 1},  {-5, 1}, {2, 5},  {-2, 5}, {5, 2}, {-5, 2},
    {4, 4},  {-4, 4}, {3, 5},  {-3, 5}, {5, 3},  {-5, 3}, {0, 6},  {6, 0},  {1, 6},  {-1, 6}, {6, 1}, {-6, 1},
    {2, 6},  {-2, 6}, {6, 2},  {-6, 2}, {4, 5},  {-4, 5}, {5, 4},  {-5, 4}, {3, 6},  {-3, 6}, {6, 3}, {-6, 3},
    {0, 7},  {7, 0},  {1, 7},  {-1, 7}, {5, 5},  {-5, 5}, {7, 1},  {-7, 1}, {4, 6},  {-4, 6}, {6, 4}, {-6, 4},
    {2, 7},  {-2, 7}, {7, 2},  {-7, 2}, {3, 7},  {-3, 7}, {7, 3},  {-7, 3}, {5, 6},  {-5, 6}, {6, 5}, {-6, 5},
    {8, 0},  {4, 7},  {-4, 7}, {7, 4},  {-7, 4}, {8, 1},  {8, 2},  {6, 6},  {-6, 6}, {8, 3},  {5, 7}, {-5, 7},
    {7, 5},  {-7, 5}, {8, 4},  {6, 7},  {-6, 7}, {7, 6},  {-7, 6}, {8, 5},  {7, 7},  {-7, 7}, {8, 6}, {8, 7},
};

// La valeur d'un symbole de longueur ou de distance, avec ses bits supplémentaires.
inline uint32_t valeur_prefixe(int symbole, LecteurBits& b) {
    if (symbole < 4) return uint32_t(symbole) + 1;
    const int extra = (symbole - 2) >> 1;
    const uint32_t base = uint32_t(2 + (symbole & 1)) << extra;
    return base + b.lire(extra) + 1;
}

// La plus grande valeur que `symbole` peut donner.
uint32_t valeur_prefixe_max(int symbole) {
    if (symbole < 4) return uint32_t(symbole) + 1;
    const int extra = (symbole - 2) >> 1;
    return (uint32_t(2 + (symbole & 1)) << extra) + (uint32_t(1) << extra);
}

inline uint64_t distance(uint32_t code, int largeur) {
    if (code > 120) return code - 120;
    const int64_t d = int64_t(voisins[code - 1][1]) * largeur + voisins[code - 1][0];
    return d >= 1 ? uint64_t(d) : 1;
}

// Les cinq codes d'un groupe : vert (et longueurs, cache), rouge, bleu, alpha, distances.
struct Groupe {
    Code codes[5];
};

// Les codes d'une image : ses groupes, et l'image d'entropie qui dit lequel sert où.
struct Codes {
    std::vector<uint32_t> tables;
    std::vector<Groupe> groupes;
    std::vector<uint16_t> carte;  // groupe de chaque bloc, vide s'il n'y en a qu'un
    int bits_carte = 0;
    int largeur_carte = 0;
    int bits_cache = 0;
    int distance_max_symbole = 0;  // le plus grand symbole de distance de longueur non nulle
};

struct Transformation {
    int type = 0;
    int largeur = 0;  // largeur de l'image qu'elle rend
    int bits = 0;
    int largeur_blocs = 0;
    std::vector<uint32_t> donnees;  // sous-image (prédicteurs, couleurs) ou palette
};

enum : int { predicteur = 0, couleur = 1, moins_vert = 2, palette = 3 };

inline uint32_t ajouter(uint32_t a, uint32_t b) {
    return (((a & 0xFF00FF00u) + (b & 0xFF00FF00u)) & 0xFF00FF00u) |
           (((a & 0x00FF00FFu) + (b & 0x00FF00FFu)) & 0x00FF00FFu);
}
inline uint32_t moyenne2(uint32_t a, uint32_t b) { return (((a ^ b) & 0xFEFEFEFEu) >> 1) + (a & b); }
inline int c8(uint32_t v, int d) { return int((v >> d) & 0xFF); }
inline int abs_(int v) { return v < 0 ? -v : v; }
inline uint32_t selection(uint32_t h, uint32_t g, uint32_t hg) {
    int ecart = 0;  // somme |g - hg| - somme |h - hg| sur les quatre canaux
    for (int d = 0; d < 32; d += 8)
        ecart += abs_(c8(g, d) - c8(hg, d)) - abs_(c8(h, d) - c8(hg, d));
    return ecart <= 0 ? h : g;
}
inline int borne(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline uint32_t somme_bornee(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t r = 0;
    for (int d = 0; d < 32; d += 8)
        r |= uint32_t(borne(c8(a, d) + c8(b, d) - c8(c, d))) << d;
    return r;
}
inline uint32_t demi_bornee(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int d = 0; d < 32; d += 8)
        r |= uint32_t(borne(c8(a, d) + (c8(a, d) - c8(b, d)) / 2)) << d;
    return r;
}

// Les pixels [x0, x1) d'une ligne `d` après la première, de prédicteur `mode` ; `h` est la ligne
// du dessus, prolongée d'un pixel (le premier de la ligne courante).
template <int mode>
void predire(uint32_t* d, const uint32_t* h, int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
        const uint32_t g = d[x - 1];
        uint32_t p;
        if constexpr (mode == 0)
            p = 0xFF000000u;
        else if constexpr (mode == 1)
            p = g;
        else if constexpr (mode == 2)
            p = h[x];
        else if constexpr (mode == 3)
            p = h[x + 1];
        else if constexpr (mode == 4)
            p = h[x - 1];
        else if constexpr (mode == 5)
            p = moyenne2(moyenne2(g, h[x + 1]), h[x]);
        else if constexpr (mode == 6)
            p = moyenne2(g, h[x - 1]);
        else if constexpr (mode == 7)
            p = moyenne2(g, h[x]);
        else if constexpr (mode == 8)
            p = moyenne2(h[x - 1], h[x]);
        else if constexpr (mode == 9)
            p = moyenne2(h[x], h[x + 1]);
        else if constexpr (mode == 10)
            p = moyenne2(moyenne2(g, h[x - 1]), moyenne2(h[x], h[x + 1]));
        else if constexpr (mode == 11)
            p = selection(h[x], g, h[x - 1]);
        else if constexpr (mode == 12)
            p = somme_bornee(g, h[x], h[x - 1]);
        else
            p = demi_bornee(moyenne2(g, h[x]), h[x - 1]);
        d[x] = ajouter(d[x], p);
    }
}

using Predire = void (*)(uint32_t*, const uint32_t*, int, int);
// Les modes 14 et 15, que l'encodeur n'écrit pas, prédisent du noir opaque, comme chez libwebp.
constexpr Predire predicteurs[16] = {predire<0>,  predire<1>,  predire<2>, predire<3>, predire<4>,  predire<5>,
                                     predire<6>,  predire<7>,  predire<8>, predire<9>, predire<10>, predire<11>,
                                     predire<12>, predire<13>, predire<0>, predire<0>};

inline int delta(int8_t m, int8_t c) { return (int(m) * int(c)) >> 5; }

class Decodeur {
public:
    Decodeur(const SourceOctets& source, qint64 debut, qint64 longueur) : b_(source, debut, longueur) {}

    Issue decoder(QSize attendue, Lignes& lignes);
    // Un flux sans en-tête (le plan alpha d'un WebP avec pertes) de `taille` pixels.
    Issue alpha(QSize taille, Lignes& lignes) {
        alpha_ = true;
        return corps(taille, lignes);
    }
    Issue corps(QSize taille, Lignes& lignes);

private:
    bool lire_code(int alphabet, std::vector<uint32_t>& tables, std::size_t& debut, int& racine, int* dernier);
    bool lire_codes(int largeur, int hauteur, bool principale, Codes& c);
    bool image_entiere(int largeur, int hauteur, std::vector<uint32_t>& pixels);
    bool lire_transformation(int& largeur, int hauteur);
    template <class Ligne>
    bool pixels(int largeur, int hauteur, const Codes& c, uint32_t* anneau, uint64_t masque, Ligne ligne_finie);
    void appliquer(int y, uint32_t* ligne, uint32_t* autre, Lignes& lignes);

    Issue echec() const {
        if (b_.erreur_de_lecture()) return Issue::lecture;
        return trop_de_tables_ ? Issue::memoire : Issue::invalide;
    }

    LecteurBits b_;
    int largeur_ = 0;
    int hauteur_ = 0;
    std::vector<Transformation> transformations_;
    unsigned vues_ = 0;
    std::vector<uint8_t> longueurs_;
    std::vector<uint16_t> codes_;
    std::vector<uint32_t> poubelle_;
    std::vector<uint32_t> haut_;  // la ligne précédente rendue par le prédicteur, prolongée d'un pixel
    std::size_t tables_ = 0;
    bool trop_de_tables_ = false;
    // Le plan alpha d'une seule palette, sans cache, aux codes rouge, bleu et alpha d'un symbole :
    // libwebp le lit octet par octet et n'y refuse des bits lus au-delà de la fin que s'il manque
    // encore des pixels (ces bits sont nuls ici ; libwebp y relit la fin du flux).
    bool alpha_ = false;
    bool tolere_ = false;
};

bool Decodeur::lire_code(int alphabet, std::vector<uint32_t>& tables, std::size_t& debut, int& racine, int* dernier) {
    longueurs_.assign(std::size_t(alphabet), 0);
    uint8_t* l = longueurs_.data();
    if (b_.lire(1)) {
        const int n = int(b_.lire(1)) + 1;
        const int premier = int(b_.lire(b_.lire(1) ? 8 : 1));
        if (premier < alphabet) l[premier] = 1;
        if (n == 2) {
            const int second = int(b_.lire(8));
            if (second < alphabet) l[second] = 1;
        }
    } else {
        static constexpr int ordre[19] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        uint8_t ll[19] = {};
        const int n = int(b_.lire(4)) + 4;
        for (int i = 0; i < n; ++i)
            ll[ordre[i]] = uint8_t(b_.lire(3));
        std::vector<uint32_t> t;
        std::size_t d0 = 0;
        int r0 = 0;
        if (!construire(ll, 19, t, d0, r0, codes_)) return false;
        const Code code{t.data(), r0};
        int reste = alphabet;
        if (b_.lire(1)) {
            const int nb = 2 + 2 * int(b_.lire(3));
            reste = 2 + int(b_.lire(nb));
            if (reste > alphabet) return false;
        }
        int s = 0;
        int precedente = 8;
        while (s < alphabet) {
            if (reste-- == 0) break;
            b_.remplir();
            const int v = lire_symbole(b_, code);
            if (v < 16) {
                l[s++] = uint8_t(v);
                if (v != 0) precedente = v;
            } else {
                static constexpr int extra[3] = {2, 3, 7};
                static constexpr int decalage[3] = {3, 3, 11};
                const int repete = int(b_.lire(extra[v - 16])) + decalage[v - 16];
                if (s + repete > alphabet) return false;
                std::fill(l + s, l + s + repete, uint8_t(v == 16 ? precedente : 0));
                s += repete;
            }
        }
    }
    if (b_.depasse()) return false;
    if (!construire(l, alphabet, tables, debut, racine, codes_)) return false;
    if (dernier != nullptr) {
        for (int s = alphabet - 1; s >= 0; --s) {
            if (l[s] != 0) {
                *dernier = std::max(*dernier, s);
                break;
            }
        }
    }
    return true;
}

bool Decodeur::lire_codes(int largeur, int hauteur, bool principale, Codes& c) {
    if (b_.lire(1)) {
        c.bits_cache = int(b_.lire(4));
        if (c.bits_cache < 1 || c.bits_cache > cache_max) return false;
    }
    int nb_groupes = 1;
    std::vector<int> place;  // la place dans c.groupes du groupe de chaque numéro, -1 s'il ne sert pas
    if (principale && b_.lire(1)) {
        c.bits_carte = int(b_.lire(3)) + 2;
        c.largeur_carte = (largeur + (1 << c.bits_carte) - 1) >> c.bits_carte;
        const int hc = (hauteur + (1 << c.bits_carte) - 1) >> c.bits_carte;
        std::vector<uint32_t> carte;
        if (!image_entiere(c.largeur_carte, hc, carte)) return false;
        c.carte.resize(carte.size());
        int plus_grand = 0;
        for (std::size_t i = 0; i < carte.size(); ++i) {
            c.carte[i] = uint16_t((carte[i] >> 8) & 0xFFFF);
            plus_grand = std::max(plus_grand, int(c.carte[i]));
        }
        nb_groupes = plus_grand + 1;
        // Les groupes qui servent, numérotés dans l'ordre du flux, qui les écrit tous.
        place.assign(std::size_t(nb_groupes), -1);
        for (const uint16_t g : c.carte)
            place[g] = 0;
        int utiles = 0;
        for (int& p : place) {
            if (p == 0) p = utiles++;
        }
        for (uint16_t& g : c.carte)
            g = uint16_t(place[g]);
    }
    const int taille_cache = c.bits_cache > 0 ? 1 << c.bits_cache : 0;
    const int alphabets[5] = {nb_litteraux + nb_longueurs + taille_cache, 256, 256, 256, alphabet_distances};
    std::vector<std::array<std::pair<std::size_t, int>, 5>> places;
    for (int g = 0; g < nb_groupes; ++g) {
        const bool utile = place.empty() || place[std::size_t(g)] >= 0;
        std::array<std::pair<std::size_t, int>, 5> p{};
        for (int j = 0; j < 5; ++j) {
            std::vector<uint32_t>& t = utile ? c.tables : poubelle_;
            if (!utile) t.clear();
            const std::size_t avant = t.size();
            if (!lire_code(alphabets[j], t, p[std::size_t(j)].first, p[std::size_t(j)].second,
                           utile && j == 4 ? &c.distance_max_symbole : nullptr)) {
                return false;
            }
            if (utile) {
                tables_ += (t.size() - avant) * sizeof(uint32_t);
                if (tables_ > tables_max) {
                    trop_de_tables_ = true;
                    return false;
                }
            }
        }
        if (utile) places.push_back(p);
    }
    c.groupes.resize(places.size());
    for (std::size_t g = 0; g < places.size(); ++g) {
        for (int j = 0; j < 5; ++j) {
            c.groupes[g].codes[j] =
                Code{c.tables.data() + places[g][std::size_t(j)].first, places[g][std::size_t(j)].second};
        }
    }
    return true;
}

// Décode `largeur` × `hauteur` pixels dans l'anneau (indices pris modulo `masque` + 1) et appelle
// `ligne_finie(y)` dès que la ligne `y` est complète.
template <class Ligne>
bool Decodeur::pixels(int largeur, int hauteur, const Codes& c, uint32_t* anneau, uint64_t masque, Ligne ligne_finie) {
    const uint64_t total = uint64_t(largeur) * uint64_t(hauteur);
    std::vector<uint32_t> cache(c.bits_cache > 0 ? std::size_t(1) << c.bits_cache : 0);
    const int decalage_cache = 32 - c.bits_cache;
    const int limite_cache = nb_litteraux + nb_longueurs + int(cache.size());
    const uint32_t masque_carte = c.carte.empty() ? ~0u : (uint32_t(1) << c.bits_carte) - 1;
    const auto groupe = [&](int x, int y) -> const Groupe& {
        if (c.carte.empty()) return c.groupes[0];
        return c.groupes[c.carte[std::size_t(y >> c.bits_carte) * std::size_t(c.largeur_carte) +
                                 std::size_t(x >> c.bits_carte)]];
    };
    uint64_t pos = 0;
    int x = 0;
    int y = 0;
    const Groupe* g = &groupe(0, 0);
    LecteurBits& b = b_;
    while (pos < total) {
        if ((uint32_t(x) & masque_carte) == 0) g = &groupe(x, y);
        b.remplir();
        const int vert = lire_symbole(b, g->codes[0]);
        if (vert < nb_litteraux) {
            const uint32_t rouge = uint32_t(lire_symbole(b, g->codes[1]));
            b.remplir();
            const uint32_t bleu = uint32_t(lire_symbole(b, g->codes[2]));
            const uint32_t alpha = uint32_t(lire_symbole(b, g->codes[3]));
            const uint32_t p = (alpha << 24) | (rouge << 16) | (uint32_t(vert) << 8) | bleu;
            anneau[pos & masque] = p;
            if (!cache.empty()) cache[(0x1E35A7BDu * p) >> decalage_cache] = p;
            ++pos;
            if (b.depasse() && (!tolere_ || pos < total)) return false;
            if (++x == largeur) {
                x = 0;
                ligne_finie(y++);
            }
        } else if (vert < nb_litteraux + nb_longueurs) {
            const uint32_t longueur = valeur_prefixe(vert - nb_litteraux, b);
            b.remplir();
            const int symbole = lire_symbole(b, g->codes[4]);
            b.remplir();
            const uint64_t d = distance(valeur_prefixe(symbole, b), largeur);
            if ((b.depasse() && !tolere_) || d > pos || total - pos < longueur) return false;
            if (cache.empty()) {
                for (uint32_t i = 0; i < longueur; ++i)
                    anneau[(pos + i) & masque] = anneau[(pos + i - d) & masque];
            } else {
                for (uint32_t i = 0; i < longueur; ++i) {
                    const uint32_t p = anneau[(pos + i - d) & masque];
                    anneau[(pos + i) & masque] = p;
                    cache[(0x1E35A7BDu * p) >> decalage_cache] = p;
                }
            }
            pos += longueur;
            if (b.depasse() && pos < total) return false;  // (sans tolérance, déjà refusé)
            x += int(longueur);
            while (x >= largeur) {
                x -= largeur;
                ligne_finie(y++);
            }
            if ((uint32_t(x) & masque_carte) != 0) g = &groupe(x, y);
        } else if (vert < limite_cache) {
            anneau[pos & masque] = cache[std::size_t(vert - nb_litteraux - nb_longueurs)];
            ++pos;
            if (b.depasse() && (!tolere_ || pos < total)) return false;
            if (++x == largeur) {
                x = 0;
                ligne_finie(y++);
            }
        } else {
            return false;
        }
    }
    return tolere_ || !b.depasse();
}

bool Decodeur::image_entiere(int largeur, int hauteur, std::vector<uint32_t>& pixels_) {
    Codes c;
    if (!lire_codes(largeur, hauteur, false, c)) return false;
    pixels_.assign(std::size_t(largeur) * std::size_t(hauteur), 0);
    return pixels(largeur, hauteur, c, pixels_.data(), ~uint64_t(0), [](int) {});
}

bool Decodeur::lire_transformation(int& largeur, int hauteur) {
    Transformation t;
    t.type = int(b_.lire(2));
    if (vues_ & (1u << t.type)) return false;  // une transformation ne vient qu'une fois
    vues_ |= 1u << t.type;
    t.largeur = largeur;
    switch (t.type) {
        case predicteur:
        case couleur: {
            t.bits = int(b_.lire(3)) + 2;
            t.largeur_blocs = (largeur + (1 << t.bits) - 1) >> t.bits;
            const int hb = (hauteur + (1 << t.bits) - 1) >> t.bits;
            if (!image_entiere(t.largeur_blocs, hb, t.donnees)) return false;
            break;
        }
        case palette: {
            const int n = int(b_.lire(8)) + 1;
            t.bits = n > 16 ? 0 : n > 4 ? 1 : n > 2 ? 2 : 3;
            largeur = (largeur + (1 << t.bits) - 1) >> t.bits;
            std::vector<uint32_t> couleurs;
            if (!image_entiere(n, 1, couleurs)) return false;
            t.donnees.assign(std::size_t(1) << (8 >> t.bits), 0);  // au-delà : noir transparent
            t.donnees[0] = couleurs[0];
            for (int i = 1; i < n; ++i)
                t.donnees[std::size_t(i)] = ajouter(couleurs[std::size_t(i)], t.donnees[std::size_t(i - 1)]);
            break;
        }
        default:
            break;
    }
    transformations_.push_back(std::move(t));
    return true;
}

// Les transformations inverses sur la ligne `y` (dans `ligne`, à la largeur de l'image codée),
// de la dernière lue à la première ; `autre` sert à la palette, qui élargit la ligne.
void Decodeur::appliquer(int y, uint32_t* ligne, uint32_t* autre, Lignes& lignes) {
    for (auto t = transformations_.rbegin(); t != transformations_.rend(); ++t) {
        const int w = t->largeur;
        switch (t->type) {
            case predicteur: {
                uint32_t* h = haut_.data();
                if (y == 0) {
                    ligne[0] = ajouter(ligne[0], 0xFF000000u);
                    for (int x = 1; x < w; ++x)
                        ligne[x] = ajouter(ligne[x], ligne[x - 1]);
                } else {
                    ligne[0] = ajouter(ligne[0], h[0]);
                    h[w] = ligne[0];
                    const uint32_t* modes =
                        t->donnees.data() + std::size_t(y >> t->bits) * std::size_t(t->largeur_blocs);
                    const int bloc = 1 << t->bits;
                    for (int bx = 0, x0 = 0; x0 < w; ++bx, x0 += bloc) {
                        predicteurs[(modes[bx] >> 8) & 0xF](ligne, h, std::max(x0, 1), std::min(w, x0 + bloc));
                    }
                }
                std::memcpy(h, ligne, std::size_t(w) * 4);
                break;
            }
            case couleur: {
                const uint32_t* m = t->donnees.data() + std::size_t(y >> t->bits) * std::size_t(t->largeur_blocs);
                for (int x = 0; x < w; ++x) {
                    const uint32_t code = m[x >> t->bits];
                    const auto v_r = int8_t(code & 0xFF);
                    const auto v_b = int8_t((code >> 8) & 0xFF);
                    const auto r_b = int8_t((code >> 16) & 0xFF);
                    const uint32_t p = ligne[x];
                    const auto vert = int8_t((p >> 8) & 0xFF);
                    const int rouge = (int((p >> 16) & 0xFF) + delta(v_r, vert)) & 0xFF;
                    const int bleu = (int(p & 0xFF) + delta(v_b, vert) + delta(r_b, int8_t(rouge))) & 0xFF;
                    ligne[x] = (p & 0xFF00FF00u) | (uint32_t(rouge) << 16) | uint32_t(bleu);
                }
                break;
            }
            case moins_vert:
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = ligne[x];
                    const uint32_t v = (p >> 8) & 0xFF;
                    ligne[x] = (p & 0xFF00FF00u) | (((p & 0x00FF00FFu) + ((v << 16) | v)) & 0x00FF00FFu);
                }
                break;
            case palette: {
                const uint32_t* couleurs = t->donnees.data();
                if (t->bits == 0) {
                    for (int x = 0; x < w; ++x)
                        autre[x] = couleurs[(ligne[x] >> 8) & 0xFF];
                } else {
                    const int bpp = 8 >> t->bits;
                    const uint32_t masque = (uint32_t(1) << bpp) - 1;
                    const int par_mot = (1 << t->bits) - 1;
                    for (int x = 0; x < w; ++x) {
                        const uint32_t index = (ligne[x >> t->bits] >> (8 + (x & par_mot) * bpp)) & masque;
                        autre[x] = couleurs[index];
                    }
                }
                std::swap(ligne, autre);
                break;
            }
        }
    }
    lignes.ligne(y, ligne, largeur_);
}

Issue Decodeur::decoder(QSize attendue, Lignes& lignes) {
    if (b_.lire(8) != 0x2F) return Issue::invalide;
    largeur_ = int(b_.lire(14)) + 1;
    hauteur_ = int(b_.lire(14)) + 1;
    b_.lire(1);
    if (b_.lire(3) != 0 || QSize(largeur_, hauteur_) != attendue) return Issue::invalide;
    return corps(attendue, lignes);
}

Issue Decodeur::corps(QSize taille_image, Lignes& lignes) {
    largeur_ = taille_image.width();
    hauteur_ = taille_image.height();
    int largeur = largeur_;
    while (b_.lire(1)) {
        if (!lire_transformation(largeur, hauteur_)) return echec();
    }
    Codes c;
    if (!lire_codes(largeur, hauteur_, true, c)) return echec();
    if (alpha_ && transformations_.size() == 1 && transformations_[0].type == palette && c.bits_cache == 0) {
        tolere_ = std::all_of(c.groupes.begin(), c.groupes.end(), [](const Groupe& g) {
            return g.codes[1].racine == 0 && g.codes[2].racine == 0 && g.codes[3].racine == 0;
        });
    }
    // L'anneau garde ce qu'une référence peut encore atteindre (la plus grande distance que les
    // codes du flux permettent), plus ce qu'une copie peut écrire avant que sa ligne ne soit rendue.
    const uint64_t total = uint64_t(largeur) * uint64_t(hauteur_);
    const uint64_t loin = std::max<uint64_t>(distance(valeur_prefixe_max(c.distance_max_symbole), largeur),
                                             uint64_t(7) * uint64_t(largeur) + 8);
    uint64_t taille = 1;
    while (taille < std::min(total, loin + uint64_t(largeur) + 4096 + 1))
        taille <<= 1;
    std::vector<uint32_t> anneau(taille);
    std::vector<uint32_t> ligne(static_cast<std::size_t>(largeur_)), autre(static_cast<std::size_t>(largeur_));
    haut_.assign(std::size_t(largeur_) + 1, 0);
    const uint64_t masque = taille - 1;
    const bool ok = pixels(largeur, hauteur_, c, anneau.data(), masque, [&](int y) {
        const uint64_t d = (uint64_t(y) * uint64_t(largeur)) & masque;
        const std::size_t premiers = std::size_t(std::min<uint64_t>(uint64_t(largeur), taille - d));
        std::memcpy(ligne.data(), anneau.data() + d, premiers * 4);
        std::memcpy(ligne.data() + premiers, anneau.data(), (std::size_t(largeur) - premiers) * 4);
        appliquer(y, ligne.data(), autre.data(), lignes);
    });
    return ok ? Issue::ok : echec();
}

}  // namespace

bool lire_entete(const unsigned char* octets, qint64 n, Entete& e) {
    if (n < 5 || octets[0] != 0x2F || (octets[4] >> 5) != 0) return false;
    const uint32_t bits = qFromLittleEndian<quint32>(octets + 1);
    e.taille = QSize(int(bits & 0x3FFF) + 1, int((bits >> 14) & 0x3FFF) + 1);
    e.alpha = ((bits >> 28) & 1) != 0;
    return true;
}

Issue decoder(const SourceOctets& source, qint64 debut, qint64 longueur, QSize attendue, Lignes& lignes) {
    try {
        Decodeur d(source, debut, longueur);
        return d.decoder(attendue, lignes);
    } catch (const std::bad_alloc&) {
        return Issue::memoire;
    }
}

Issue decoder_sans_entete(const SourceOctets& source, qint64 debut, qint64 longueur, QSize taille, Lignes& lignes) {
    try {
        Decodeur d(source, debut, longueur);
        return d.alpha(taille, lignes);
    } catch (const std::bad_alloc&) {
        return Issue::memoire;
    }
}

}  // namespace taquin::vp8l
