#include "chargeur/formats/jxl/jxl.h"

#include "chargeur/memoire.h"
#include "chargeur/orientation.h"
#include "chargeur/preparation.h"
#include "chargeur/reducteur.h"

#include <QColorSpace>
#include <QPointF>
#include <QRgb>

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>
#include <jxl/version.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace taquin {
namespace {

// libjxl 0.9 a retiré l'argument de format, inutilisé, de ses fonctions de profil.
#if JPEGXL_NUMERIC_VERSION >= JPEGXL_COMPUTE_NUMERIC_VERSION(0, 9, 0)
#define TAQUIN_JXL_FORMAT_PROFIL
#else
#define TAQUIN_JXL_FORMAT_PROFIL nullptr,
#endif

// Le premier morceau du fichier donné à libjxl quand il n'est pas déjà en mémoire ; chaque
// morceau suivant est deux fois plus grand, jusqu'à `morceau_max` (au-delà encore quand libjxl ne
// peut rien faire d'un morceau entier : une section plus longue). libjxl 0.7 refait une part de
// son travail à chaque morceau : par morceaux de 64 Kio, une photo de 12 Mpx et 2 Mo se décodait
// en 440 à 500 ms, contre 270 à 315 ms d'un seul bloc ; ainsi, elle l'est en six morceaux.
constexpr std::size_t morceau = std::size_t(1) << 16;
constexpr std::size_t morceau_max = std::size_t(1) << 22;

// Les fils de libjxl, au plus : chacun alloue à mesure, et le décodeur à part n'a que quatre arènes
// de malloc (decodeur/verrou.h) ; huit fils s'y attendaient les uns les autres (« Changer photo »
// d'une photo de 12 Mpx : 400 à 440 ms sur huit fils, 290 à 350 sur quatre, djxl 305 à 340).
constexpr std::size_t fils_max = 4;

// Les allocations de libjxl, pour savoir qu'une erreur vient de la mémoire qui manque.
struct Allocations {
    bool manque = false;

    static void* allouer(void* opaque, size_t taille) {
        void* p = std::malloc(taille);
        if (p == nullptr) {
            static_cast<Allocations*>(opaque)->manque = true;
        }
        return p;
    }
    static void liberer(void*, void* adresse) { std::free(adresse); }
};

// Le fichier donné à libjxl : d'un bloc s'il est déjà en mémoire, sinon par morceaux, les octets
// que libjxl n'a pas encore pris gardés en tête du tampon et suivis des suivants.
class Alimentation {
public:
    explicit Alimentation(const SourceOctets& source) : source_(source) {}

    // Donne à `dec` la suite du fichier ; faux s'il n'y a plus rien à donner (`erreur` : parce que
    // le système n'a pas pu le lire).
    bool fournir(JxlDecoder* dec) {
        const std::size_t restants = JxlDecoderReleaseInput(dec);
        if (position_ >= source_.taille()) {
            return false;
        }
        if (position_ == 0) {
            if (const char* tout = source_.en_memoire(0, source_.taille()); tout != nullptr) {
                position_ = source_.taille();
                return JxlDecoderSetInput(dec, reinterpret_cast<const uint8_t*>(tout), std::size_t(position_)) ==
                       JXL_DEC_SUCCESS;
            }
            tampon_.resize(morceau);
        } else if (restants == tampon_.size() || tampon_.size() < morceau_max) {
            tampon_.resize(tampon_.size() * 2);
        }
        if (restants > 0 && restants < donnes_) {
            std::memmove(tampon_.data(), tampon_.data() + (donnes_ - restants), restants);
        }
        const qint64 lus = source_.lire(position_, qint64(tampon_.size() - restants),
                                        reinterpret_cast<char*>(tampon_.data() + restants));
        if (lus <= 0) {
            erreur = lus < 0;
            return false;
        }
        position_ += lus;
        donnes_ = restants + std::size_t(lus);
        return JxlDecoderSetInput(dec, tampon_.data(), donnes_) == JXL_DEC_SUCCESS;
    }

    bool erreur = false;

private:
    const SourceOctets& source_;
    qint64 position_ = 0;
    std::vector<uint8_t> tampon_;
    std::size_t donnes_ = 0;  // octets du tampon donnés à libjxl
};

// Les chromaticités d'un espace codé ; vide si libjxl ne les nomme pas.
std::optional<QPointF> blanc_de(const JxlColorEncoding& c) {
    switch (c.white_point) {
        case JXL_WHITE_POINT_D65:
            return QPointF(0.3127, 0.3290);
        case JXL_WHITE_POINT_E:
            return QPointF(1.0 / 3, 1.0 / 3);
        case JXL_WHITE_POINT_DCI:
            return QPointF(0.314, 0.351);
        case JXL_WHITE_POINT_CUSTOM:
            return QPointF(c.white_point_xy[0], c.white_point_xy[1]);
    }
    return std::nullopt;
}

std::optional<std::array<QPointF, 3>> primaires_de(const JxlColorEncoding& c) {
    switch (c.primaries) {
        case JXL_PRIMARIES_SRGB:
            return std::array{QPointF(0.64, 0.33), QPointF(0.30, 0.60), QPointF(0.15, 0.06)};
        case JXL_PRIMARIES_2100:
            return std::array{QPointF(0.708, 0.292), QPointF(0.170, 0.797), QPointF(0.131, 0.046)};
        case JXL_PRIMARIES_P3:
            return std::array{QPointF(0.680, 0.320), QPointF(0.265, 0.690), QPointF(0.150, 0.060)};
        case JXL_PRIMARIES_CUSTOM:
            return std::array{QPointF(c.primaries_red_xy[0], c.primaries_red_xy[1]),
                              QPointF(c.primaries_green_xy[0], c.primaries_green_xy[1]),
                              QPointF(c.primaries_blue_xy[0], c.primaries_blue_xy[1])};
    }
    return std::nullopt;
}

// Ce que deviennent les couleurs des pixels rendus : l'espace posé sur l'image, et s'il faut
// ramener leur lumière linéaire à la courbe sRGB.
struct Couleurs {
    QColorSpace espace;
    bool lineaire = false;
};

// L'espace codé des pixels rendus, tel que Qt le connaît : sRGB, ou ses primaires et son blanc
// avec la courbe sRGB, un gamma, ou la lumière linéaire (ramenée alors à la courbe sRGB). Vide
// pour les courbes que Qt ne connaît pas (709, PQ, HLG, DCI) : le profil ICC que libjxl en fait
// est alors essayé.
std::optional<Couleurs> couleurs_codees(const JxlColorEncoding& c) {
    if (c.color_space == JXL_COLOR_SPACE_GRAY) {
        // Qt 6.4 n'a pas d'espace gris : le blanc seul compte, et les gris restent des gris.
        if (c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB) {
            return Couleurs{QColorSpace(QColorSpace::SRgb), false};
        }
        if (c.transfer_function == JXL_TRANSFER_FUNCTION_LINEAR) {
            return Couleurs{QColorSpace(QColorSpace::SRgb), true};
        }
        if (c.transfer_function == JXL_TRANSFER_FUNCTION_GAMMA && c.gamma > 0) {
            return Couleurs{
                QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, float(1 / c.gamma)),
                false};
        }
        return std::nullopt;
    }
    if (c.color_space != JXL_COLOR_SPACE_RGB) {
        return std::nullopt;
    }
    const auto blanc = blanc_de(c);
    const auto p = primaires_de(c);
    if (!blanc || !p) {
        return std::nullopt;
    }
    Couleurs r;
    switch (c.transfer_function) {
        case JXL_TRANSFER_FUNCTION_LINEAR:
            r.lineaire = true;
            [[fallthrough]];
        case JXL_TRANSFER_FUNCTION_SRGB:
            r.espace = QColorSpace(*blanc, (*p)[0], (*p)[1], (*p)[2], QColorSpace::TransferFunction::SRgb);
            break;
        case JXL_TRANSFER_FUNCTION_GAMMA:
            if (c.gamma <= 0) {
                return std::nullopt;
            }
            r.espace = QColorSpace(*blanc, (*p)[0], (*p)[1], (*p)[2], QColorSpace::TransferFunction::Gamma,
                                   float(1 / c.gamma));
            break;
        default:
            return std::nullopt;
    }
    if (!r.espace.isValid()) {
        return std::nullopt;
    }
    if (r.espace == QColorSpace(QColorSpace::SRgb)) {
        r.espace = QColorSpace(QColorSpace::SRgb);  // reconnu tel par la livraison, sans conversion
    }
    return r;
}

// L'espace des pixels que libjxl rendra : l'espace codé s'il y en a un que Qt connaît, sinon le
// profil ICC (celui du fichier, ou celui que libjxl fait de l'espace codé) ; invalide si Qt ne
// sait pas le lire, et les pixels sont alors montrés tels quels.
Couleurs couleurs_rendues(const JxlDecoder* dec) {
    JxlColorEncoding codee{};
    if (JxlDecoderGetColorAsEncodedProfile(dec, TAQUIN_JXL_FORMAT_PROFIL JXL_COLOR_PROFILE_TARGET_DATA, &codee) ==
        JXL_DEC_SUCCESS) {
        if (auto c = couleurs_codees(codee)) {
            return *c;
        }
    }
    std::size_t octets = 0;
    if (JxlDecoderGetICCProfileSize(dec, TAQUIN_JXL_FORMAT_PROFIL JXL_COLOR_PROFILE_TARGET_DATA, &octets) !=
            JXL_DEC_SUCCESS ||
        octets == 0) {
        return {};
    }
    QByteArray icc(qsizetype(octets), Qt::Uninitialized);
    if (JxlDecoderGetColorAsICCProfile(dec, TAQUIN_JXL_FORMAT_PROFIL JXL_COLOR_PROFILE_TARGET_DATA,
                                       reinterpret_cast<uint8_t*>(icc.data()), octets) != JXL_DEC_SUCCESS) {
        return {};
    }
    return {QColorSpace::fromIccProfile(icc), false};
}

// La courbe sRGB d'une valeur linéaire de 16 bits, sur `plafond` (255 ou 65535).
template <typename T>
std::vector<T> table_srgb(double plafond) {
    std::vector<T> t(65536);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double v = double(i) / 65535;
        const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        t[i] = T(std::lround(std::clamp(s, 0.0, 1.0) * plafond));
    }
    return t;
}

// Les pixels de 16 bits en lumière linéaire d'une image RGBA64 ou RGBX64 mis sur la courbe sRGB,
// sur place ; l'alpha ne change pas.
void ramener_a_la_courbe_srgb(QImage& image) {
    const std::vector<uint16_t> table = table_srgb<uint16_t>(65535);
    for (int y = 0; y < image.height(); ++y) {
        auto* p = reinterpret_cast<uint16_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, p += 4) {
            p[0] = table[p[0]];
            p[1] = table[p[1]];
            p[2] = table[p[2]];
        }
    }
}

// Où vont les pixels que libjxl rend, ligne par ligne, depuis plusieurs fils à la fois : droit
// dans l'image si elle n'est pas plus grande que demandée, sinon dans le réducteur, que ses fils
// se partagent sous verrou. Chaque fil convertit ses pixels dans son propre tampon.
struct Sortie {
    int canaux = 3;             // 1 à 4 : gris, gris et alpha, RGB, RGBA
    bool seize = false;         // 16 bits linéaires, par la table sRGB ; sinon 8 bits
    std::vector<uint8_t> srgb;  // la table, pour `seize`
    QImage image;               // à la taille entière
    uchar* pixels = nullptr;    // ses pixels, pris avant que les fils y écrivent
    qsizetype octets_par_ligne = 0;
    std::optional<ReducteurBlocs> reducteur;
    std::mutex verrou;                       // du réducteur
    std::vector<std::vector<QRgb>> tampons;  // un par fil
    bool manque = false;                     // un tampon n'a pas pu être alloué

    uint8_t huit(const void* p, std::size_t i, bool alpha) const {
        if (!seize) {
            return static_cast<const uint8_t*>(p)[i];
        }
        const uint16_t v = static_cast<const uint16_t*>(p)[i];
        return alpha ? uint8_t((uint32_t(v) * 255 + 32767) / 65535) : srgb[v];
    }

    void convertir(const void* p, std::size_t n, QRgb* vers) const {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = i * std::size_t(canaux);
            switch (canaux) {
                case 1: {
                    const int g = huit(p, k, false);
                    vers[i] = qRgb(g, g, g);
                    break;
                }
                case 2: {
                    const int g = huit(p, k, false);
                    vers[i] = qRgba(g, g, g, huit(p, k + 1, true));
                    break;
                }
                case 3:
                    vers[i] = qRgb(huit(p, k, false), huit(p, k + 1, false), huit(p, k + 2, false));
                    break;
                default:
                    vers[i] =
                        qRgba(huit(p, k, false), huit(p, k + 1, false), huit(p, k + 2, false), huit(p, k + 3, true));
                    break;
            }
        }
    }

    static void* preparer(void* opaque, size_t fils, size_t pixels_par_fil) {
        auto* s = static_cast<Sortie*>(opaque);
        if (!s->reducteur) {
            return s;
        }
        try {
            s->tampons.assign(fils, std::vector<QRgb>(pixels_par_fil));
            return s;
        } catch (const std::bad_alloc&) {
            s->manque = true;
            return nullptr;
        }
    }

    static void finir(void*) {}

    static void recevoir(void* opaque, size_t fil, size_t x, size_t y, size_t n, const void* p) {
        auto* s = static_cast<Sortie*>(opaque);
        if (!s->reducteur) {
            s->convertir(p, n, reinterpret_cast<QRgb*>(s->pixels + qsizetype(y) * s->octets_par_ligne) + x);
            return;
        }
        QRgb* tampon = s->tampons[fil].data();
        s->convertir(p, n, tampon);
        const std::lock_guard garde(s->verrou);
        s->reducteur->verser(int(x), int(y), int(n), tampon);
    }
};

// Tout le décodage ; `l` garde ce qui explique un refus.
struct Lecture {
    Lecture(const SourceOctets& s, const Politique& p, SortieJxl m) : source(s), politique(p), mode(m) {}

    const SourceOctets& source;
    const Politique& politique;
    SortieJxl mode;
    Allocations allocations;
    Alimentation alimentation{source};
    std::optional<Cible> cible;
    Couleurs couleurs;
    Sortie sortie;
};

Decodage lire(Lecture& l) {
    const JxlMemoryManager memoire{&l.allocations, &Allocations::allouer, &Allocations::liberer};
    const JxlDecoderPtr dec = JxlDecoderMake(&memoire);
    const JxlThreadParallelRunnerPtr fils =
        JxlThreadParallelRunnerMake(&memoire, std::min(fils_max, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!dec || !fils) {
        return Decodage::refus(Echec::memoire);
    }
    if (l.mode == SortieJxl::selon_la_version) {
        l.mode = JxlDecoderVersion() < 9000 ? SortieJxl::tampon : SortieJxl::lignes;
    }
    const bool tampon = l.mode == SortieJxl::tampon;
    // Ligne à ligne, l'orientation est appliquée après la réduction, par la cible : libjxl rend
    // les pixels rangés. Dans un tampon, libjxl les range lui-même dans le sens où on les montre.
    if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, fils.get()) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(dec.get(), tampon ? JXL_FALSE : JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(dec.get(), JXL_TRUE) != JXL_DEC_SUCCESS) {
        return Decodage::refus(Echec::memoire);
    }
    JxlBasicInfo info{};
    JxlPixelFormat format{};
    bool alpha = false;
    for (;;) {
        const JxlDecoderStatus etat = JxlDecoderProcessInput(dec.get());
        switch (etat) {
            case JXL_DEC_NEED_MORE_INPUT:
                if (!l.alimentation.fournir(dec.get())) {
                    return Decodage::refus(l.alimentation.erreur ? Echec::lecture : Echec::tronquee);
                }
                break;
            case JXL_DEC_BASIC_INFO: {
                if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) {
                    return Decodage::refus(Echec::endommagee, QStringLiteral("en-tête illisible"));
                }
                // Les côtés d'un JPEG XL tiennent sur 30 bits : sur un int. Sans l'orientation
                // gardée, libjxl donne ceux de l'image orientée.
                l.cible.emplace(
                    l.source.taille(), l.politique, QSize(int(info.xsize), int(info.ysize)),
                    tampon ? QImageIOHandler::TransformationNone : transformations_exif(int(info.orientation)));
                if (!l.cible->prete()) {
                    return l.cible->refus();
                }
                alpha = info.alpha_bits > 0;
                break;
            }
            case JXL_DEC_COLOR_ENCODING: {
                if (!info.uses_original_profile) {
                    // Les pixels en XYB sont rendus par libjxl dans l'espace qu'on lui demande.
                    JxlColorEncoding srgb{};
                    srgb.color_space = info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
                    srgb.white_point = JXL_WHITE_POINT_D65;
                    srgb.primaries = JXL_PRIMARIES_SRGB;
                    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
                    srgb.rendering_intent = JXL_RENDERING_INTENT_RELATIVE;
                    JxlDecoderSetPreferredColorProfile(dec.get(), &srgb);
                }
                l.couleurs = couleurs_rendues(dec.get());
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                Sortie& s = l.sortie;
                if (tampon) {
                    // RGB(A) de 8 bits, ou de 16 pour la lumière linéaire, rangés comme Qt les range.
                    s.seize = l.couleurs.lineaire;
                    format = {4, s.seize ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
                    const auto rangement = s.seize ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                                   : (alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
                    s.image = image_neuve(int(info.xsize), int(info.ysize), rangement);
                    if (s.image.isNull()) {
                        return Decodage::refus(Echec::memoire);
                    }
                    if (JxlDecoderSetImageOutBuffer(dec.get(), &format, s.image.bits(),
                                                    std::size_t(s.image.sizeInBytes())) != JXL_DEC_SUCCESS) {
                        return Decodage::refus(Echec::endommagee, QStringLiteral("format de pixels refusé"));
                    }
                    break;
                }
                const bool gris = info.num_color_channels == 1;
                s.canaux = (gris ? 1 : 3) + (alpha ? 1 : 0);
                s.seize = l.couleurs.lineaire;
                if (s.seize) {
                    s.srgb = table_srgb<uint8_t>(255);
                }
                format = {uint32_t(s.canaux), s.seize ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
                const Cible& c = *l.cible;
                if (c.kx() == 1 && c.ky() == 1) {
                    s.image = image_neuve(int(info.xsize), int(info.ysize),
                                          alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
                    if (s.image.isNull()) {
                        return Decodage::refus(Echec::memoire);
                    }
                    s.pixels = s.image.bits();
                    s.octets_par_ligne = s.image.bytesPerLine();
                } else {
                    // Les fils de libjxl rendent leurs groupes dans n'importe quel ordre : toute
                    // la hauteur reste ouverte, à la taille réduite.
                    s.reducteur.emplace(c.reducteur(alpha, int(info.ysize)));
                    if (!s.reducteur->pret()) {
                        return Decodage::refus(Echec::memoire);
                    }
                }
                if (JxlDecoderSetMultithreadedImageOutCallback(dec.get(), &format, &Sortie::preparer, &Sortie::recevoir,
                                                               &Sortie::finir, &s) != JXL_DEC_SUCCESS) {
                    return Decodage::refus(Echec::endommagee, QStringLiteral("format de pixels refusé"));
                }
                break;
            }
            case JXL_DEC_FULL_IMAGE: {
                // La première image suffit : celle que montre une animation avant de s'animer.
                QImage image = l.sortie.reducteur ? l.sortie.reducteur->terminer() : std::move(l.sortie.image);
                if (image.isNull()) {
                    return Decodage::refus(Echec::memoire);
                }
                if (tampon && l.sortie.seize) {
                    ramener_a_la_courbe_srgb(image);
                }
                if (l.couleurs.espace.isValid()) {
                    image.setColorSpace(l.couleurs.espace);
                }
                return l.cible->rendre(std::move(image));
            }
            case JXL_DEC_SUCCESS:
                return Decodage::refus(Echec::endommagee, QStringLiteral("aucune image"));
            case JXL_DEC_ERROR:
            default:
                if (l.allocations.manque || l.sortie.manque) {
                    return Decodage::refus(Echec::memoire);
                }
                return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
        }
    }
}

}  // namespace

bool est_jxl(const QByteArray& debut) {
    return debut.startsWith(QByteArrayLiteral("\xff\x0a")) ||
           debut.startsWith(QByteArrayLiteral("\x00\x00\x00\x0c"
                                              "JXL \x0d\x0a\x87\x0a"));
}

Decodage decoder_jxl(const SourceOctets& source, const Politique& politique, SortieJxl mode) {
    Lecture l(source, politique, mode);
    return lire(l);
}

Decodage decoder_jxl(const Entree& entree) { return decoder_jxl(entree.source, entree.politique); }

}  // namespace taquin
