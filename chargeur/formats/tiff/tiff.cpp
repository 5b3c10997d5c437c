#include "chargeur/formats/tiff/tiff.h"

#include "chargeur/couleur.h"
#include "chargeur/encres.h"
#include "chargeur/limites.h"
#include "chargeur/orientation.h"
#include "chargeur/preparation.h"
#include "chargeur/reducteur.h"

#include <QColorSpace>
#include <QFloat16>

#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace taquin {
namespace {

// Le fichier projeté en mémoire, pour une image en bandes très grandes (souvent une seule pour
// toute l'image) : sans projection, libtiff lit chaque bande compressée entière dans un tampon
// avant d'en décoder la première ligne. Projetées, les pages se lisent à mesure que libtiff les
// décode, et celles qu'il a passées sont rendues au système : la mémoire résidente reste celle
// de quelques mégaoctets du fichier.
class Projection {
public:
    explicit Projection(const SourceOctets& source) : taille_(source.taille()) {
        if (const char* octets = source.en_memoire(0, taille_)) {
            base_ = octets;  // déjà en mémoire : rien à projeter, rien à rendre
        } else if (source.descripteur() >= 0 && taille_ > 0) {
            void* p = ::mmap(nullptr, size_t(taille_), PROT_READ, MAP_PRIVATE, source.descripteur(), 0);
            if (p != MAP_FAILED) {
                base_ = static_cast<const char*>(p);
                a_nous_ = true;
                ::madvise(p, size_t(taille_), MADV_SEQUENTIAL);
            }
        }
    }
    ~Projection() {
        if (a_nous_) ::munmap(const_cast<char*>(base_), size_t(taille_));
    }
    Projection(const Projection&) = delete;
    Projection& operator=(const Projection&) = delete;

    const char* base() const { return base_; }
    qint64 taille() const { return taille_; }

    // Rend au système les pages avant `position` : relues, elles reviendraient du fichier.
    void oublier_avant(qint64 position) {
        static const qint64 page = ::sysconf(_SC_PAGESIZE);
        const qint64 fin = std::min(position, taille_) / page * page;
        if (!a_nous_ || fin <= oubliees_) return;
        ::madvise(const_cast<char*>(base_) + oubliees_, size_t(fin - oubliees_), MADV_DONTNEED);
        oubliees_ = fin;
    }

private:
    const char* base_ = nullptr;
    qint64 taille_ = 0;
    bool a_nous_ = false;  // projeté ici, donc à rendre
    qint64 oubliees_ = 0;
};

// libtiff lit la source par position, à sa demande, sans la copier ; projetée en mémoire quand
// `projection` est donnée.
struct Lecture {
    const SourceOctets& source;
    Projection* projection = nullptr;
    qint64 position = 0;
    bool erreur = false;  // le système n'a pas pu lire
    bool courte = false;  // une lecture demandée au-delà de la fin du fichier
};

tmsize_t lire(thandle_t l, void* vers, tmsize_t taille) {
    auto& lecture = *static_cast<Lecture*>(l);
    const qint64 lus = lecture.source.lire(lecture.position, qint64(taille), static_cast<char*>(vers));
    if (lus < 0) {
        lecture.erreur = true;
        return -1;
    }
    lecture.courte = lecture.courte || lus < qint64(taille);
    lecture.position += lus;
    return tmsize_t(lus);
}

tmsize_t ecrire(thandle_t, void*, tmsize_t) { return -1; }

toff_t chercher(thandle_t l, toff_t decalage, int depuis) {
    auto& lecture = *static_cast<Lecture*>(l);
    const qint64 base = depuis == SEEK_CUR ? lecture.position : depuis == SEEK_END ? lecture.source.taille() : 0;
    const quint64 position = quint64(base) + decalage;
    if (position > quint64(std::numeric_limits<qint64>::max())) {
        return toff_t(-1);
    }
    lecture.position = qint64(position);
    return position;
}

int fermer(thandle_t) { return 0; }
toff_t taille_de(thandle_t l) { return toff_t(static_cast<Lecture*>(l)->source.taille()); }
int projeter(thandle_t l, void** base, toff_t* taille) {
    const Projection* p = static_cast<Lecture*>(l)->projection;
    if (p == nullptr || p->base() == nullptr) return 0;
    *base = const_cast<char*>(p->base());
    *taille = toff_t(p->taille());
    return 1;
}
void retirer(thandle_t, void*, toff_t) {}

// Messages et avertissements de libtiff : jamais écrits ; l'échec se lit aux valeurs rendues.
int taire(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Le gestionnaire global reçoit ce que libtiff dit hors de tout fichier ouvert.
void taire_partout() {
    static const bool fait = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)fait;
}

struct Fermer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

struct ImageRgba {
    TIFFRGBAImage image{};  // en tête : les routines d'encres (plus bas) retrouvent `encres` par elle
    bool commencee = false;
    const Encres* encres = nullptr;
    ~ImageRgba() {
        if (commencee) TIFFRGBAImageEnd(&image);
    }
};

// Plus grande allocation que libtiff peut faire pour un fichier : de quoi décoder une bande
// entière des plus grandes images acceptées, rien de ce qu'un en-tête absurde réclamerait.
constexpr tmsize_t allocation_libtiff_max = tmsize_t(512) << 20;

// Plus grande rangée de tuiles convertie d'un coup, en pixels (32 Mio).
constexpr qint64 rangee_de_tuiles_max = qint64(8) << 20;

// Plus grande tuile acceptée, en pixels : une tuile est convertie entière avant d'être versée.
constexpr qint64 tuile_max = qint64(1) << 24;

// Vrai si une bande ou une tuile s'étend au-delà de la fin du fichier.
bool donnees_coupees(TIFF* tiff, qint64 taille) {
    const uint32_t n = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t debut = TIFFGetStrileOffset(tiff, i);
        const uint64_t octets = TIFFGetStrileByteCount(tiff, i);
        if (debut > uint64_t(taille) || octets > uint64_t(taille) - debut) return true;
    }
    return false;
}

// Un fichier que libtiff n'a pas pu lire jusqu'au bout : tronqué s'il s'arrête avant la fin des
// données que ses en-têtes annoncent, endommagé sinon.
Decodage refus_libtiff(const Lecture& lecture, TIFF* tiff = nullptr) {
    if (lecture.erreur) {
        return Decodage::refus(Echec::lecture);
    }
    if (lecture.courte || (tiff != nullptr && donnees_coupees(tiff, lecture.source.taille()))) {
        return Decodage::refus(Echec::tronquee);
    }
    return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
}

using Tiff = std::unique_ptr<TIFF, Fermer>;

Tiff ouvrir(Lecture& lecture) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        throw std::bad_alloc();
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, taire, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, taire, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, allocation_libtiff_max);
    lecture.position = 0;
    // « m » : pas de projection en mémoire, tout passe par lire().
    Tiff tiff(TIFFClientOpenExt("taquin", lecture.projection ? "r" : "rm", &lecture, lire, ecrire, chercher, fermer,
                                taille_de, projeter, retirer, options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

// Ce qu'on garde du fichier projeté avant le point où l'on croit le décodage.
constexpr qint64 marge_projection = qint64(4) << 20;

// Au-delà, une bande est lue dans le fichier projeté plutôt que copiée entière par libtiff.
constexpr uint64_t bande_copiee_max = uint64_t(4) << 20;

// Des lignes décodées une à une dans des bandes contiguës dont l'une au moins est grande.
bool grandes_bandes(TIFF* tiff) {
    uint16_t plans = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &plans);
    if (TIFFIsTiled(tiff) || plans == PLANARCONFIG_SEPARATE) return false;
    const uint32_t n = TIFFNumberOfStrips(tiff);
    for (uint32_t i = 0; i < n; ++i) {
        if (TIFFGetStrileByteCount(tiff, i) > bande_copiee_max) return true;
    }
    return false;
}

// Les pixels que rend libtiff (R, G, B, A de bas en haut dans un mot) en QRgb non prémultiplié.
class Convertisseur {
public:
    Convertisseur(ReducteurBlocs& reducteur, bool premultiplie, int largeur)
        : reducteur_(reducteur), premultiplie_(premultiplie), ligne_(std::size_t(largeur)) {}

    void verser(int x, int y, int n, const uint32_t* rgba) {
        for (int i = 0; i < n; ++i) {
            const uint32_t v = rgba[i];
            const QRgb p = qRgba(int(TIFFGetR(v)), int(TIFFGetG(v)), int(TIFFGetB(v)), int(TIFFGetA(v)));
            ligne_[std::size_t(i)] = premultiplie_ ? qUnpremultiply(p) : p;
        }
        reducteur_.verser(x, y, n, ligne_.data());
    }

private:
    ReducteurBlocs& reducteur_;
    bool premultiplie_;
    std::vector<QRgb> ligne_;
};

// L'alpha des images que libtiff convertit : quatre échantillons par pixel ou plus ont un canal
// alpha, sauf les quatre encres d'un CMYK, opaque (Qt 6.4 lui donnait un alpha plein, Qt 6.8
// non : c'est la même image) ; les gris avec alpha sont lus par decoder_echantillons.
// libtiff rend prémultipliés les pixels dont l'alpha est déclaré associé ou non associé, tels
// quels ceux dont l'alpha n'est pas précisé, que Qt prend alors pour non prémultipliés.
struct Alpha {
    bool present = false;
    bool premultiplie = false;
};

Alpha alpha_de(TIFF* tiff) {
    uint16_t echantillons = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &echantillons);
    uint16_t photometrie = PHOTOMETRIC_RGB;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometrie);
    Alpha a;
    a.present = echantillons >= (photometrie == PHOTOMETRIC_SEPARATED ? 5 : 4);
    uint16_t n = 0;
    uint16_t* sortes = nullptr;
    if (a.present && TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &n, &sortes) && n > 0 && sortes != nullptr) {
        a.premultiplie = sortes[0] != EXTRASAMPLE_UNSPECIFIED;
    }
    return a;
}

// Rend au système, toutes les 64 lignes, les pages du fichier projeté que le décodage a passées :
// où il en est, c'est la part de la bande déjà décodée (supposée compressée également), moins une
// marge. Une page rendue trop tôt revient du fichier.
void oublier_derriere(TIFF* tiff, uint32_t y, uint32_t lignes_par_bande, Projection* projection) {
    if (projection == nullptr || y % 64 != 63) {
        return;
    }
    const uint32_t bande = y / lignes_par_bande;
    const uint32_t dans_la_bande = y - bande * lignes_par_bande;
    const uint64_t debut = TIFFGetStrileOffset(tiff, bande);
    const uint64_t octets = TIFFGetStrileByteCount(tiff, bande);
    const qint64 lu = qint64(debut + octets * dans_la_bande / lignes_par_bande);
    projection->oublier_avant(lu - marge_projection);
}

// Lignes d'une image en bandes, une à une : la mémoire est celle d'une ligne, quelle que soit la
// hauteur des bandes (une seule bande pour toute l'image, souvent). libtiff décode chaque ligne,
// puis la convertit comme il convertirait l'image entière.
bool lire_par_lignes(TIFF* tiff, TIFFRGBAImage& rgba, uint32_t lignes_par_bande, Convertisseur& sortie,
                     Projection* projection) {
    const tmsize_t octets = TIFFScanlineSize(tiff);
    if (octets <= 0) {
        return false;
    }
    std::vector<uint8_t> brute(std::size_t(octets) + 16);
    std::vector<uint32_t> pixels(rgba.width);
    for (uint32_t y = 0; y < rgba.height; ++y) {
        if (TIFFReadScanline(tiff, brute.data(), y, 0) < 0) {
            return false;
        }
        rgba.put.contig(&rgba, pixels.data(), 0, y, rgba.width, 1, 0, 0, brute.data());
        sortie.verser(0, int(y), int(rgba.width), pixels.data());
        oublier_derriere(tiff, y, lignes_par_bande, projection);
    }
    return true;
}

// Une valeur en virgule flottante sur 8 bits, comme Qt convertit ses images en virgule flottante :
// bornée à [0, 1] (NaN compte pour 0), arrondie.
inline uint32_t sur_8_bits(double v) { return v > 0 ? (v < 1 ? uint32_t(v * 255.0 + 0.5) : 255u) : 0u; }

// Les échantillons que libtiff décode (prédicteurs compris) sans savoir les convertir : entiers
// de 1 à 16 bits ou de 32 bits, virgule flottante de 16, 32 ou 64 bits ; gris, RVB ou CMJN, un
// alpha après les couleurs. Chaque échantillon est ramené à 8 bits (les entiers à l'échelle,
// arrondis ; les flottants bornés à [0, 1]), les encres d'un CMJN mises en RVB par la formule de
// libtiff pour ses CMJN de 8 bits.
struct Echantillons {
    uint16_t bits = 8;
    bool flottants = false;
    uint16_t photometrie = PHOTOMETRIC_MINISBLACK;
    int couleurs = 1;  // échantillons de couleur par pixel
    int par_pixel = 1;
    bool alpha = false;

    // L'échantillon `i` d'une ligne de `brute`, sur 8 bits.
    uint32_t sur_8(const uint8_t* brute, uint32_t i) const {
        if (flottants) {
            if (bits == 64) {
                double d;
                std::memcpy(&d, brute + std::size_t(i) * 8, 8);
                return sur_8_bits(d);
            }
            if (bits == 32) {
                float f;
                std::memcpy(&f, brute + std::size_t(i) * 4, 4);
                return sur_8_bits(f);
            }
            qfloat16 f;
            std::memcpy(&f, brute + std::size_t(i) * 2, 2);
            return sur_8_bits(float(f));
        }
        uint64_t v = 0;
        if (bits == 8) {
            return brute[i];
        } else if (bits == 16) {
            uint16_t m;
            std::memcpy(&m, brute + std::size_t(i) * 2, 2);
            v = m;
        } else if (bits == 32) {
            uint32_t m;
            std::memcpy(&m, brute + std::size_t(i) * 4, 4);
            v = m;
        } else {
            // Rangés bit à bit, le poids fort d'abord.
            const uint64_t premier = uint64_t(i) * bits;
            for (uint16_t k = 0; k < bits; ++k) {
                const uint64_t b = premier + k;
                v = v << 1 | ((brute[b >> 3] >> (7 - (b & 7))) & 1u);
            }
        }
        const uint64_t max = (uint64_t(1) << bits) - 1;
        return uint32_t((v * 255 + max / 2) / max);
    }

    // Les `n` pixels d'une ligne de `brute` en mots R, G, B, A comme libtiff les rend.
    void convertir(const uint8_t* brute, uint32_t n, uint32_t* vers) const {
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t i = x * uint32_t(par_pixel);
            uint32_t r, g, b;
            if (photometrie == PHOTOMETRIC_SEPARATED) {
                const uint32_t k = 255 - sur_8(brute, i + 3);
                r = k * (255 - sur_8(brute, i)) / 255;
                g = k * (255 - sur_8(brute, i + 1)) / 255;
                b = k * (255 - sur_8(brute, i + 2)) / 255;
            } else if (couleurs == 3) {
                r = sur_8(brute, i);
                g = sur_8(brute, i + 1);
                b = sur_8(brute, i + 2);
            } else {
                r = g = b = photometrie == PHOTOMETRIC_MINISWHITE ? 255 - sur_8(brute, i) : sur_8(brute, i);
            }
            const uint32_t a = alpha ? sur_8(brute, i + uint32_t(couleurs)) : 255u;
            vers[x] = r | g << 8 | b << 16 | a << 24;
        }
    }
};

void poser_profil(TIFF* tiff, QImage& image);

// Ce que lit decoder_echantillons ; std::nullopt pour le reste (palettes, YCbCr, Lab, plans
// séparés, entiers signés…).
std::optional<Echantillons> echantillons_lisibles(TIFF* tiff) {
    Echantillons e;
    uint16_t sorte = SAMPLEFORMAT_UINT;
    uint16_t par_pixel = 1;
    uint16_t plans = PLANARCONFIG_CONTIG;
    uint16_t encres = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sorte);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &e.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &par_pixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &plans);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &encres);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &e.photometrie)) {
        e.photometrie = par_pixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    e.flottants = sorte == SAMPLEFORMAT_IEEEFP;
    const bool bits_lus = e.flottants ? (e.bits == 16 || e.bits == 32 || e.bits == 64)
                                      : sorte == SAMPLEFORMAT_UINT && ((e.bits >= 1 && e.bits <= 16) || e.bits == 32);
    switch (e.photometrie) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            e.couleurs = 1;
            break;
        case PHOTOMETRIC_RGB:
            e.couleurs = 3;
            break;
        case PHOTOMETRIC_SEPARATED:
            e.couleurs = 4;
            if (encres != INKSET_CMYK) return std::nullopt;
            break;
        default:
            return std::nullopt;
    }
    if (!bits_lus || plans != PLANARCONFIG_CONTIG || par_pixel < e.couleurs) {
        return std::nullopt;
    }
    e.par_pixel = par_pixel;
    e.alpha = par_pixel > e.couleurs;
    return e;
}

// Une image que libtiff décode sans la convertir (voir Echantillons), en bandes ou en tuiles,
// versée à mesure dans la réduction ; std::nullopt pour les autres.
std::optional<Decodage> decoder_echantillons(TIFF* tiff, const Cible& cible, Lecture& lecture) {
    const std::optional<Echantillons> e = echantillons_lisibles(tiff);
    if (!e) {
        return std::nullopt;
    }
    const uint32_t largeur = uint32_t(cible.rangee().width());
    const uint32_t hauteur = uint32_t(cible.rangee().height());
    // Comme Qt : seul un alpha déclaré associé est prémultiplié.
    uint16_t n = 0;
    uint16_t* sortes = nullptr;
    const bool associe = e->alpha && TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &n, &sortes) && n > 0 &&
                         sortes != nullptr && sortes[0] == EXTRASAMPLE_ASSOCALPHA;
    const bool tuiles = TIFFIsTiled(tiff) != 0;
    uint32_t bloc_l = largeur;
    uint32_t bloc_h = 1;
    if (tuiles) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &bloc_l);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &bloc_h);
        if (bloc_l == 0 || bloc_h == 0 || qint64(bloc_l) * bloc_h > tuile_max) {
            return Decodage::refus(Echec::endommagee, QStringLiteral("tuiles impossibles"));
        }
    }
    const tmsize_t octets = tuiles ? TIFFTileSize(tiff) : TIFFScanlineSize(tiff);
    const tmsize_t par_ligne = tuiles ? TIFFTileRowSize(tiff) : octets;
    const qint64 utiles = (qint64(std::min(bloc_l, largeur)) * e->par_pixel * e->bits + 7) / 8;
    if (octets <= 0 || par_ligne <= 0 || par_ligne < utiles || octets < par_ligne * tmsize_t(bloc_h)) {
        return refus_libtiff(lecture, tiff);
    }
    uint32_t lignes_par_bande = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &lignes_par_bande);
    lignes_par_bande = std::clamp<uint32_t>(lignes_par_bande, 1, hauteur);
    ReducteurBlocs reducteur = cible.reducteur(e->alpha, tuiles ? int(bloc_h) : 1);
    if (!reducteur.pret()) {
        return Decodage::refus(Echec::memoire);
    }
    Convertisseur sortie(reducteur, associe, int(std::max(largeur, bloc_l)));
    std::vector<uint8_t> brute(std::size_t(octets) + 16);
    std::vector<uint32_t> pixels(std::max(largeur, bloc_l));
    if (!tuiles) {
        for (uint32_t y = 0; y < hauteur; ++y) {
            if (TIFFReadScanline(tiff, brute.data(), y, 0) < 0) {
                return refus_libtiff(lecture, tiff);
            }
            e->convertir(brute.data(), largeur, pixels.data());
            sortie.verser(0, int(y), int(largeur), pixels.data());
            oublier_derriere(tiff, y, lignes_par_bande, lecture.projection);
        }
    } else {
        for (uint32_t y0 = 0; y0 < hauteur; y0 += bloc_h) {
            for (uint32_t x0 = 0; x0 < largeur; x0 += bloc_l) {
                if (TIFFReadTile(tiff, brute.data(), x0, y0, 0, 0) < 0) {
                    return refus_libtiff(lecture, tiff);
                }
                const uint32_t l = std::min(bloc_l, largeur - x0);
                for (uint32_t i = 0; i < std::min(bloc_h, hauteur - y0); ++i) {
                    e->convertir(brute.data() + std::size_t(i) * std::size_t(par_ligne), l, pixels.data());
                    sortie.verser(int(x0), int(y0 + i), int(l), pixels.data());
                }
            }
        }
    }
    QImage image = reducteur.terminer();
    poser_profil(tiff, image);
    return cible.rendre(std::move(image));
}

// Des blocs de `l` × `h` pixels (tuiles, ou bandes de toute la largeur) demandés un à un à
// libtiff, rangée par rangée.
bool lire_par_blocs(TIFFRGBAImage& rgba, uint32_t l, uint32_t h, Convertisseur& sortie) {
    // libtiff ramène à celle de l'image une largeur de bloc plus grande (une tuile plus large que
    // l'image) : les lignes du bloc sont alors de cette largeur.
    l = std::min(l, rgba.width);
    std::vector<uint32_t> pixels(std::size_t(l) * h);
    for (uint32_t y0 = 0; y0 < rgba.height; y0 += h) {
        const uint32_t lignes = std::min(h, rgba.height - y0);
        for (uint32_t x0 = 0; x0 < rgba.width; x0 += l) {
            rgba.row_offset = int(y0);
            rgba.col_offset = int(x0);
            if (!TIFFRGBAImageGet(&rgba, pixels.data(), l, lignes)) {
                return false;
            }
            const uint32_t n = std::min(l, rgba.width - x0);
            for (uint32_t i = 0; i < lignes; ++i) {
                sortie.verser(int(x0), int(y0 + i), int(n), pixels.data() + std::size_t(i) * l);
            }
        }
    }
    return true;
}

// Les encres d'un CMYK de 8 bits passées par le profil CMJN du fichier, à la place de la formule de
// libtiff (rouge = (255 − N) × (255 − C) / 255…) : appelées comme les siennes, pixels opaques comme
// les siens, échantillons contigus ou en plans séparés.
const Encres& encres_de(TIFFRGBAImage* image) { return *reinterpret_cast<ImageRgba*>(image)->encres; }

inline uint32_t mot_rgb(const uchar* rgb) {
    return rgb[0] | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | 0xFF000000u;
}

void encres_contigues(TIFFRGBAImage* image, uint32_t* vers, uint32_t, uint32_t, uint32_t l, uint32_t h, int32_t saut,
                      int32_t saut_vers, unsigned char* encres) {
    const int par_pixel = image->samplesperpixel;
    std::vector<uchar> cmjn(std::size_t(l) * 4);
    std::vector<uchar> rgb(std::size_t(l) * 3);
    for (; h > 0; --h) {
        for (uint32_t x = 0; x < l; ++x, encres += par_pixel) {
            std::memcpy(&cmjn[std::size_t(x) * 4], encres, 4);
        }
        encres_de(image).vers_rgb(cmjn.data(), rgb.data(), int(l));
        for (uint32_t x = 0; x < l; ++x) {
            *vers++ = mot_rgb(&rgb[std::size_t(x) * 3]);
        }
        vers += saut_vers;
        encres += std::ptrdiff_t(saut) * par_pixel;
    }
}

void encres_separees(TIFFRGBAImage* image, uint32_t* vers, uint32_t, uint32_t, uint32_t l, uint32_t h, int32_t saut,
                     int32_t saut_vers, unsigned char* c, unsigned char* m, unsigned char* j, unsigned char* n) {
    std::vector<uchar> cmjn(std::size_t(l) * 4);
    std::vector<uchar> rgb(std::size_t(l) * 3);
    for (; h > 0; --h) {
        for (uint32_t x = 0; x < l; ++x) {
            uchar* p = &cmjn[std::size_t(x) * 4];
            p[0] = *c++;
            p[1] = *m++;
            p[2] = *j++;
            p[3] = *n++;
        }
        encres_de(image).vers_rgb(cmjn.data(), rgb.data(), int(l));
        for (uint32_t x = 0; x < l; ++x) {
            *vers++ = mot_rgb(&rgb[std::size_t(x) * 3]);
        }
        vers += saut_vers;
        c += saut;
        m += saut;
        j += saut;
        n += saut;
    }
}

// Un CMYK de 8 bits avec un profil CMJN que lcms2 lit : ses encres passent par le profil.
void encres_par_profil(TIFF* tiff, ImageRgba& rgba, std::optional<Encres>& encres) {
    uint32_t octets_icc = 0;
    void* icc = nullptr;
    if (rgba.image.photometric != PHOTOMETRIC_SEPARATED || rgba.image.bitspersample != 8 ||
        !TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &octets_icc, &icc) || icc == nullptr || octets_icc == 0) {
        return;
    }
    encres.emplace(QByteArray(static_cast<const char*>(icc), qsizetype(octets_icc)), false, false);
    if (!encres->par_profil()) {
        return;
    }
    rgba.encres = &*encres;
    if (rgba.image.isContig) {
        rgba.image.put.contig = encres_contigues;
    } else {
        rgba.image.put.separate = encres_separees;
    }
}

// Le profil ICC du fichier posé sur `image`, s'il est lisible.
void poser_profil(TIFF* tiff, QImage& image) {
    uint32_t octets_icc = 0;
    void* icc = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &octets_icc, &icc) && icc != nullptr && octets_icc > 0) {
        const QColorSpace espace = espace_icc(QByteArray(static_cast<const char*>(icc), qsizetype(octets_icc)));
        if (espace_connu(espace)) {
            image.setColorSpace(espace);
        }
    }
}

// Un gris (noir ou blanc à zéro) suivi d'au moins un échantillon de plus, son alpha.
bool gris_avec_alpha(TIFF* tiff) {
    uint16_t photometrie = PHOTOMETRIC_RGB;
    uint16_t par_pixel = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &par_pixel);
    return TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometrie) &&
           (photometrie == PHOTOMETRIC_MINISBLACK || photometrie == PHOTOMETRIC_MINISWHITE) && par_pixel >= 2;
}

}  // namespace

bool est_tiff(const QByteArray& debut) {
    return debut.startsWith(QByteArray("II*\0", 4)) || debut.startsWith(QByteArray("MM\0*", 4)) ||
           debut.startsWith(QByteArray("II+\0", 4)) || debut.startsWith(QByteArray("MM\0+", 4));
}

Decodage decoder_tiff(const SourceOctets& source, const Politique& politique) {
    taire_partout();
    Lecture lecture{source};
    Tiff tiff = ouvrir(lecture);
    if (!tiff) {
        return refus_libtiff(lecture);
    }
    // Une image en grandes bandes est rouverte projetée en mémoire (voir Projection).
    std::optional<Projection> projection;
    if (grandes_bandes(tiff.get())) {
        tiff.reset();
        projection.emplace(source);
        if (projection->base() != nullptr) lecture.projection = &*projection;
        tiff = ouvrir(lecture);
        if (!tiff) {
            return refus_libtiff(lecture);
        }
    }

    uint32_t l = 0;
    uint32_t h = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &l) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &h) ||
        l == 0 || h == 0) {
        return Decodage::refus(Echec::endommagee, QStringLiteral("dimensions absentes"));
    }
    if (l > uint32_t(std::numeric_limits<int>::max()) || h > uint32_t(std::numeric_limits<int>::max())) {
        return Decodage::refus_dimensions(Echec::trop_grande, l, h);
    }
    // Comme le lecteur de Qt : l'orientation déclarée est appliquée aux pixels rangés.
    uint16_t valeur = 1;
    const QImageIOHandler::Transformations orientation = TIFFGetField(tiff.get(), TIFFTAG_ORIENTATION, &valeur)
                                                             ? transformations_exif(valeur)
                                                             : QImageIOHandler::TransformationNone;
    const Cible cible(source.taille(), politique, QSize(int(l), int(h)), orientation);
    if (!cible.prete()) {
        return cible.refus();
    }

    // Un gris avec alpha : libtiff n'en garde l'alpha qu'en 8 bits, sans le dire associé ou non.
    if (gris_avec_alpha(tiff.get())) {
        if (std::optional<Decodage> d = decoder_echantillons(tiff.get(), cible, lecture)) {
            return std::move(*d);
        }
    }
    char pourquoi[1024] = {};  // en anglais : jamais montré
    ImageRgba rgba;
    rgba.commencee = TIFFRGBAImageBegin(&rgba.image, tiff.get(), 1, pourquoi) != 0;
    if (!rgba.commencee) {
        if (std::optional<Decodage> d = decoder_echantillons(tiff.get(), cible, lecture)) {
            return std::move(*d);
        }
        uint16_t sorte = SAMPLEFORMAT_UINT;
        uint16_t bits = 1;
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &sorte);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        return Decodage::refus(
            Echec::non_prise_en_charge,
            sorte == SAMPLEFORMAT_IEEEFP
                ? QStringLiteral("TIFF à échantillons en virgule flottante")
                : QStringLiteral("TIFF à échantillons de %1 bits, ou d'une sorte inconnue").arg(bits));
    }
    // Les pixels dans l'ordre où ils sont rangés : l'orientation est appliquée après réduction.
    rgba.image.req_orientation = rgba.image.orientation;
    std::optional<Encres> encres;
    encres_par_profil(tiff.get(), rgba, encres);

    const Alpha alpha = alpha_de(tiff.get());
    const bool tuiles = TIFFIsTiled(tiff.get()) != 0;
    uint32_t bloc_l = l;
    uint32_t bloc_h = 1;
    if (tuiles) {
        TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &bloc_l);
        TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &bloc_h);
        if (bloc_l == 0 || bloc_h == 0 || qint64(bloc_l) * bloc_h > tuile_max) {
            return Decodage::refus(Echec::endommagee, QStringLiteral("tuiles impossibles"));
        }
    } else {
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &bloc_h);
        bloc_h = std::clamp<uint32_t>(bloc_h, 1, h);
    }
    // Ligne par ligne quand libtiff sait décoder une ligne seule et la convertir sans ses
    // voisines : tout sauf les plans séparés et le YCbCr sous-échantillonné hors JPEG.
    const bool par_lignes = !tuiles && rgba.image.isContig && rgba.image.photometric != PHOTOMETRIC_YCBCR;

    // Des tuiles de 8 bits pas trop hautes sont demandées une rangée entière à la fois (moins
    // d'appels à libtiff, lignes versées dans l'ordre) ; sinon une à une : en rangée entière,
    // libtiff 4.5 décale les tuiles rognées du bord droit d'un gris de 16 bits.
    const bool par_rangees = tuiles && rgba.image.bitspersample == 8 && qint64(l) * bloc_h <= rangee_de_tuiles_max;
    if (par_rangees) bloc_l = l;
    ReducteurBlocs reducteur = cible.reducteur(alpha.present, tuiles && !par_rangees ? int(bloc_h) : 1);
    if (!reducteur.pret()) {
        return Decodage::refus(Echec::memoire);
    }
    Convertisseur sortie(reducteur, alpha.premultiplie, int(std::max(l, bloc_l)));
    const bool lue = par_lignes ? lire_par_lignes(tiff.get(), rgba.image, bloc_h, sortie, lecture.projection)
                                : lire_par_blocs(rgba.image, bloc_l, bloc_h, sortie);
    if (!lue) {
        return refus_libtiff(lecture, tiff.get());
    }

    QImage image = reducteur.terminer();
    poser_profil(tiff.get(), image);
    return cible.rendre(std::move(image));
}

Decodage decoder_tiff(const Entree& entree) { return decoder_tiff(entree.source, entree.politique); }

}  // namespace taquin
