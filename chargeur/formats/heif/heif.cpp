#include "chargeur/formats/heif/heif.h"

#include "chargeur/blocs.h"
#include "chargeur/couleur.h"
#include "chargeur/formats/heif/grille.h"
#include "chargeur/limites.h"
#include "chargeur/memoire.h"
#include "chargeur/preparation.h"
#include "chargeur/reducteur.h"

#include <QColorSpace>
#include <QPointF>
#include <QTransform>

#include <dav1d/dav1d.h>
#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace taquin {
namespace {

// libheif lit la source par position, à sa demande, sans la copier. `visibles` : les octets du
// fichier (triés) dont le premier bit est effacé au passage, pour montrer les tuiles d'une grille.
struct Lecture {
    const SourceOctets& source;
    qint64 position = 0;
    bool erreur = false;
    const std::vector<qint64>* visibles = nullptr;
};

// La version 1 de l'interface de lecture de libheif : ses quatre fonctions. Les membres que
// d'autres versions de libheif y ajoutent (requêtes par plages, depuis 1.19) restent nuls :
// libheif ne les lit pas pour une version 1.
heif_reader faire_lecteur_source() {
    heif_reader r{};
    r.reader_api_version = 1;
    r.get_position = [](void* l) -> int64_t { return static_cast<Lecture*>(l)->position; };
    r.read = [](void* donnees, size_t taille, void* l) -> int {
        if (taille == 0) {
            return 0;  // libheif demande parfois zéro octet, vers une adresse nulle
        }
        auto& lecture = *static_cast<Lecture*>(l);
        const qint64 lus = lecture.source.lire(lecture.position, qint64(taille), static_cast<char*>(donnees));
        if (lus != qint64(taille)) {
            lecture.erreur = lus < 0;
            return 1;
        }
        if (lecture.visibles != nullptr) {
            const auto& v = *lecture.visibles;
            for (auto i = std::lower_bound(v.begin(), v.end(), lecture.position);
                 i != v.end() && *i < lecture.position + lus; ++i) {
                static_cast<char*>(donnees)[*i - lecture.position] &= ~char(1);
            }
        }
        lecture.position += lus;
        return 0;
    };
    r.seek = [](int64_t position, void* l) -> int {
        auto& lecture = *static_cast<Lecture*>(l);
        if (position < 0 || position > lecture.source.taille()) {
            return 1;
        }
        lecture.position = position;
        return 0;
    };
    r.wait_for_file_size = [](int64_t taille, void* l) {
        return taille > static_cast<Lecture*>(l)->source.taille() ? heif_reader_grow_status_size_beyond_eof
                                                                  : heif_reader_grow_status_size_reached;
    };
    return r;
}
const heif_reader lecteur_source = faire_lecteur_source();

struct LibererContexte {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct LibererPoignee {
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
};
struct LibererOptions {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

Decodage refus_libheif(const heif_error& e, const Lecture& lecture) {
    if (lecture.erreur) {
        return Decodage::refus(Echec::lecture);
    }
    // Un fichier coupé, où que libheif s'arrête (dans meta, il ne la trouve pas) : tronqué.
    if (e.code != heif_error_Memory_allocation_error && boites_coupees(lecture.source)) {
        return Decodage::refus(Echec::tronquee);
    }
    switch (e.code) {
        case heif_error_Unsupported_filetype:
            return Decodage::refus(Echec::pas_une_image);
        case heif_error_Unsupported_feature:
        case heif_error_Plugin_loading_error:
            return Decodage::refus(Echec::non_prise_en_charge, QString::fromUtf8(e.message));
        case heif_error_Memory_allocation_error:
            return Decodage::refus(Echec::memoire);
        default:
            break;
    }
    if (e.subcode == heif_suberror_End_of_data) {
        return Decodage::refus(Echec::tronquee);
    }
    return Decodage::refus(Echec::endommagee, QString::fromUtf8(e.message));
}

QColorSpace::TransferFunction transfert(heif_transfer_characteristics t, float& gamma) {
    switch (t) {
        case heif_transfer_characteristic_linear:
            return QColorSpace::TransferFunction::Linear;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
            gamma = 2.2f;
            return QColorSpace::TransferFunction::Gamma;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
            gamma = 2.8f;
            return QColorSpace::TransferFunction::Gamma;
        default:
            // sRGB, et les courbes de la vidéo (BT.709, BT.601, BT.2020), que les écrans
            // montrent comme sRGB ; Qt ne connaît pas les courbes HDR (PQ, HLG).
            return QColorSpace::TransferFunction::SRgb;
    }
}

// Un espace nclx (primaires et courbe de H.273) en espace de Qt ; invalide s'il est inconnu.
QColorSpace espace_nclx(const heif_color_profile_nclx& nclx) {
    float gamma = 0;
    const QColorSpace::TransferFunction f = transfert(nclx.transfer_characteristics, gamma);
    switch (nclx.color_primaries) {
        case heif_color_primaries_ITU_R_BT_709_5:
        case heif_color_primaries_unspecified:
            return QColorSpace(QColorSpace::Primaries::SRgb, f, gamma);
        case heif_color_primaries_SMPTE_EG_432_1:  // Display P3
            return QColorSpace(QColorSpace::Primaries::DciP3D65, f, gamma);
        default:
            break;
    }
    // Les autres primaires, par leurs coordonnées, que libheif déduit du code.
    if (nclx.color_primary_white_x <= 0 || nclx.color_primary_red_x <= 0) {
        return {};
    }
    return QColorSpace(QPointF(nclx.color_primary_white_x, nclx.color_primary_white_y),
                       QPointF(nclx.color_primary_red_x, nclx.color_primary_red_y),
                       QPointF(nclx.color_primary_green_x, nclx.color_primary_green_y),
                       QPointF(nclx.color_primary_blue_x, nclx.color_primary_blue_y), f, gamma);
}

// L'espace de couleur que le fichier déclare ; invalide s'il n'en déclare pas (sRGB supposé).
QColorSpace espace_de(const heif_image_handle* poignee) {
    switch (heif_image_handle_get_color_profile_type(poignee)) {
        case heif_color_profile_type_prof:
        case heif_color_profile_type_rICC: {
            QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(poignee)), Qt::Uninitialized);
            if (icc.isEmpty() || heif_image_handle_get_raw_color_profile(poignee, icc.data()).code != heif_error_Ok) {
                return {};
            }
            return espace_icc(icc);
        }
        case heif_color_profile_type_nclx: {
            heif_color_profile_nclx* nclx = nullptr;
            const bool lu = heif_image_handle_get_nclx_color_profile(poignee, &nclx).code == heif_error_Ok;
            const QColorSpace espace = lu && nclx != nullptr ? espace_nclx(*nclx) : QColorSpace();
            heif_nclx_color_profile_free(nclx);  // libheif peut l'avoir alloué même en échouant
            return espace;
        }
        default:
            return {};
    }
}

// Les pixels décodés de libheif, gardés par l'image de Qt sans copie : 24 bits sans alpha (une
// grande photo est ensuite réduite par bandes, sans copie entière en 32 bits), 32 bits avec.
QImage image_de(heif_image* decodee, bool alpha, bool premultiplie) {
    int pas = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(decodee, heif_channel_interleaved, &pas);
    if (pixels == nullptr) {
        heif_image_release(decodee);
        return {};
    }
    const QImage::Format format = !alpha         ? QImage::Format_RGB888
                                  : premultiplie ? QImage::Format_RGBA8888_Premultiplied
                                                 : QImage::Format_RGBA8888;
    const int largeur = heif_image_get_width(decodee, heif_channel_interleaved);
    const int hauteur = heif_image_get_height(decodee, heif_channel_interleaved);
    QImage image(
        pixels, largeur, hauteur, pas, format, [](void* i) { heif_image_release(static_cast<heif_image*>(i)); },
        decodee);
    if (image.isNull()) {
        heif_image_release(decodee);
    }
    return image;
}

// Ce qui règle le passage de YCbCr en RGB d'une image : son profil nclx (matrice, plage,
// primaires, courbe), ou rien.
std::optional<std::vector<int>> conversion_de(const heif_image_handle* poignee) {
    heif_color_profile_nclx* nclx = nullptr;
    const bool lu = heif_image_handle_get_nclx_color_profile(poignee, &nclx).code == heif_error_Ok && nclx != nullptr;
    std::optional<std::vector<int>> cle;
    if (lu) {
        cle = std::vector<int>{nclx->matrix_coefficients, nclx->full_range_flag, nclx->color_primaries,
                               nclx->transfer_characteristics};
    }
    heif_nclx_color_profile_free(nclx);
    return cle;
}

// Les tuiles d'une grille décodées sur tous les cœurs, chaque fil avec son propre contexte de
// libheif, où les tuiles, cachées dans le fichier, se montrent comme des images à part entière
// (libheif 1.15 ne donne accès qu'à celles-là). Chaque tuile, en RGB, est versée à sa place dans
// l'image réduite : seules la tuile en cours de chaque fil et les sommes des blocs réduits
// occupent la mémoire, au lieu de la grille entière en YCbCr puis en RGB.
class DecodeurGrille {
public:
    // `reduction` : les côtés des blocs de la grille rangée (reduction_rangee).
    DecodeurGrille(const SourceOctets& source, const GrilleHeif& grille, std::optional<std::vector<int>> conversion,
                   std::array<int, 2> reduction)
        : source_(source), grille_(grille), conversion_(std::move(conversion)) {
        const QSize entiere = grille.taille;
        if (reduction[0] == 1 && reduction[1] == 1) {
            image_ = image_neuve(entiere.width(), entiere.height(), QImage::Format_RGB32);
            memoire_ = !image_.isNull();
        } else {
            // Les tuiles arrivent dans le désordre des fils : toute la hauteur reste ouverte, et
            // ce sont les sommes des blocs, à la taille réduite, qui l'occupent.
            reducteur_.emplace(entiere, reduction[0], reduction[1], false, entiere.height());
            memoire_ = reducteur_->pret();
        }
    }

    // L'image décodée, rangée comme le fichier (avant l'orientation) ; std::nullopt si la grille
    // n'est pas pour ce lecteur (libheif la décode alors entière).
    std::optional<Decodage> decoder() {
        if (!memoire_) {
            return Decodage::refus(Echec::memoire);
        }
        const int n = int(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, grille_.tuiles.size()));
        std::vector<std::thread> fils;
        try {
            for (int k = 1; k < n; ++k) {
                fils.emplace_back([this] { travailler(); });
            }
        } catch (const std::system_error&) {
            // Moins de fils que de cœurs : les autres font le travail.
        }
        travailler();
        for (std::thread& f : fils) {
            f.join();
        }
        if (repli_) {
            return std::nullopt;
        }
        if (echec_) {
            return std::move(*echec_);
        }
        QImage image = reducteur_ ? reducteur_->terminer() : std::move(image_);
        if (image.isNull()) {
            return Decodage::refus(Echec::memoire);
        }
        return Decodage::reussite(std::move(image));
    }

private:
    void echouer(Decodage d) {
        const std::lock_guard<std::mutex> garde(verrou_);
        if (!echec_ && !repli_) {
            echec_ = std::move(d);
        }
        arret_ = true;
    }
    void replier() {
        const std::lock_guard<std::mutex> garde(verrou_);
        repli_ = true;
        arret_ = true;
    }

    void travailler() {
        try {
            travailler_sans_garde();
        } catch (const std::bad_alloc&) {
            echouer(Decodage::refus(Echec::memoire));
        }
    }

    void travailler_sans_garde() {
        const std::unique_ptr<heif_context, LibererContexte> contexte(heif_context_alloc());
        if (!contexte) {
            echouer(Decodage::refus(Echec::memoire));
            return;
        }
        heif_context_set_maximum_image_size_limit(contexte.get(), int(limites::cote_max));
        heif_context_set_max_decoding_threads(contexte.get(), 0);
        Lecture lecture{source_, 0, false, &grille_.drapeaux_des_tuiles};
        if (const heif_error e = heif_context_read_from_reader(contexte.get(), &lecteur_source, &lecture, nullptr);
            e.code != heif_error_Ok) {
            echouer(refus_libheif(e, lecture));
            return;
        }
        const std::unique_ptr<heif_decoding_options, LibererOptions> options(heif_decoding_options_alloc());
        options->convert_hdr_to_8bit = 1;
        options->strict_decoding = 1;  // une tuile illisible est une erreur, pas une case vide
        const QSize tuile = grille_.tuile;
        const int colonnes = grille_.colonnes;
        for (int k; !arret_ && (k = suivante_++) < int(grille_.tuiles.size());) {
            heif_image_handle* brute = nullptr;
            if (const heif_error e =
                    heif_context_get_image_handle(contexte.get(), grille_.tuiles[std::size_t(k)], &brute);
                e.code != heif_error_Ok) {
                replier();
                return;
            }
            const std::unique_ptr<heif_image_handle, LibererPoignee> poignee(brute);
            // libheif 1.15 passe une grille en RGB selon le profil nclx de ses tuiles (sans profil, le
            // sien par défaut), pas selon celui de la grille : c'est ce que fait le décodage d'une
            // tuile seule. Une tuile d'une autre taille, ou dont le profil nclx diffère de celui
            // de la grille (cas que rien ne montre), est laissée à libheif avec toute la grille.
            const std::optional<std::vector<int>> conversion = conversion_de(poignee.get());
            if (heif_image_handle_get_width(poignee.get()) != tuile.width() ||
                heif_image_handle_get_height(poignee.get()) != tuile.height() ||
                heif_image_handle_has_alpha_channel(poignee.get()) != 0 || (conversion && conversion != conversion_)) {
                replier();
                return;
            }
            heif_image* decodee = nullptr;
            if (const heif_error e = heif_decode_image(poignee.get(), &decodee, heif_colorspace_RGB,
                                                       heif_chroma_interleaved_RGB, options.get());
                e.code != heif_error_Ok) {
                echouer(refus_libheif(e, lecture));
                return;
            }
            const std::unique_ptr<const heif_image, void (*)(const heif_image*)> gardee(decodee, heif_image_release);
            int pas = 0;
            const uint8_t* pixels = heif_image_get_plane_readonly(decodee, heif_channel_interleaved, &pas);
            // Une tuile codée plus grande que sa taille annoncée est rognée, comme libheif le fait.
            if (pixels == nullptr || heif_image_get_width(decodee, heif_channel_interleaved) < tuile.width() ||
                heif_image_get_height(decodee, heif_channel_interleaved) < tuile.height()) {
                replier();
                return;
            }
            const int x0 = (k % colonnes) * tuile.width();
            const int y0 = (k / colonnes) * tuile.height();
            const int largeur = std::min(tuile.width(), grille_.taille.width() - x0);
            const int hauteur = std::min(tuile.height(), grille_.taille.height() - y0);
            if (largeur <= 0 || hauteur <= 0) {
                continue;
            }
            if (reducteur_) {
                const std::lock_guard<std::mutex> garde(verrou_);
                for (int y = 0; y < hauteur; ++y) {
                    reducteur_->verser_rgb(x0, y0 + y, largeur, pixels + std::ptrdiff_t(y) * pas);
                }
            } else {
                for (int y = 0; y < hauteur; ++y) {
                    const uint8_t* de = pixels + std::ptrdiff_t(y) * pas;
                    auto* vers = reinterpret_cast<QRgb*>(image_.scanLine(y0 + y)) + x0;
                    for (int x = 0; x < largeur; ++x, de += 3) {
                        vers[x] = qRgb(de[0], de[1], de[2]);
                    }
                }
            }
        }
    }

    const SourceOctets& source_;
    const GrilleHeif& grille_;
    const std::optional<std::vector<int>> conversion_;
    std::optional<ReducteurBlocs> reducteur_;
    QImage image_;
    bool memoire_ = false;
    std::atomic<int> suivante_{0};
    std::atomic<bool> arret_{false};
    std::mutex verrou_;
    std::optional<Decodage> echec_;
    bool repli_ = false;
};

// Les irot et imir d'une grille appliqués à l'image réduite, dans l'ordre du fichier, comme
// libheif les applique à l'image entière.
QImage transformer(QImage image, const std::vector<TransformationHeif>& transformations) {
    for (const TransformationHeif& t : transformations) {
        if (image.isNull()) {
            break;
        }
        if (t.miroir) {
            image = std::move(image).mirrored(t.valeur == 1, t.valeur == 0);
        } else if (t.valeur != 0) {
            image = image.transformed(QTransform().rotate(-90.0 * t.valeur));  // antihoraire
        }
    }
    return image;
}

// Le passage de YCbCr en RGB que fait libheif 1.15, par tables : la matrice et la plage du
// profil nclx de l'image décodée (BT.601 en pleine plage sans profil), sur 8 bits ou plus.
class VersRgb {
public:
    // `nclx` : le profil des pixels décodés (nullptr sans profil).
    VersRgb(const heif_color_profile_nclx* nclx, int bits) {
        int matrice = heif_matrix_coefficients_ITU_R_BT_601_6;
        bool pleine = true;
        if (nclx != nullptr) {
            matrice = nclx->matrix_coefficients;
            pleine = nclx->full_range_flag != 0;
            kr_kb(matrice, *nclx);
        } else {
            kr_kb(matrice, {});
        }
        identite_ = matrice == heif_matrix_coefficients_RGB_GBR;
        const int n = 1 << bits;
        const double maximum = n - 1;
        const double pas = double(1 << (bits - 8));
        y_.resize(std::size_t(n));
        r_cr_.resize(std::size_t(n));
        g_cb_.resize(std::size_t(n));
        g_cr_.resize(std::size_t(n));
        b_cb_.resize(std::size_t(n));
        const double kg = 1 - kr_ - kb_;
        for (int v = 0; v < n; ++v) {
            // Valeurs ramenées à l'échelle de 8 bits, en virgule fixe (16 bits après la virgule).
            const double y = pleine || identite_ ? v * 255.0 / maximum : (v - 16 * pas) * 255.0 / (219 * pas);
            const double c = identite_ ? v * 255.0 / maximum
                             : pleine  ? (v - n / 2) * 255.0 / maximum
                                       : (v - 128 * pas) * 255.0 / (224 * pas);
            const auto fixe = [](double x) { return int(std::lround(x * 65536)); };
            y_[std::size_t(v)] = fixe(y) + 32768;
            r_cr_[std::size_t(v)] = fixe(identite_ ? c : 2 * (1 - kr_) * c);
            g_cb_[std::size_t(v)] = fixe(identite_ ? 0 : -2 * kb_ * (1 - kb_) / kg * c);
            g_cr_[std::size_t(v)] = fixe(identite_ ? 0 : -2 * kr_ * (1 - kr_) / kg * c);
            b_cb_[std::size_t(v)] = fixe(identite_ ? c : 2 * (1 - kb_) * c);
        }
    }

    // Un pixel de valeurs Y, Cb, Cr en R, G, B sur 8 bits.
    QRgb pixel(int y, int cb, int cr) const {
        const auto octet = [](int v) { return std::clamp(v >> 16, 0, 255); };
        if (identite_) {  // G, B, R rangés dans Y, Cb, Cr
            return qRgb(octet(r_cr_[std::size_t(cr)] + 32768), octet(y_[std::size_t(y)]),
                        octet(b_cb_[std::size_t(cb)] + 32768));
        }
        const int l = y_[std::size_t(y)];
        return qRgb(octet(l + r_cr_[std::size_t(cr)]), octet(l + g_cb_[std::size_t(cb)] + g_cr_[std::size_t(cr)]),
                    octet(l + b_cb_[std::size_t(cb)]));
    }

private:
    void kr_kb(int matrice, const heif_color_profile_nclx& nclx) {
        switch (matrice) {
            case heif_matrix_coefficients_ITU_R_BT_709_5:
                kr_ = 0.2126, kb_ = 0.0722;
                return;
            case heif_matrix_coefficients_US_FCC_T47:
                kr_ = 0.30, kb_ = 0.11;
                return;
            case heif_matrix_coefficients_SMPTE_240M:
                kr_ = 0.212, kb_ = 0.087;
                return;
            case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
            case heif_matrix_coefficients_ITU_R_BT_2020_2_constant_luminance:
                kr_ = 0.2627, kb_ = 0.0593;
                return;
            case heif_matrix_coefficients_chromaticity_derived_non_constant_luminance:
            case heif_matrix_coefficients_chromaticity_derived_constant_luminance:
                if (nclx.color_primary_white_y > 0 && nclx.color_primary_red_y > 0 && nclx.color_primary_green_y > 0 &&
                    nclx.color_primary_blue_y > 0) {
                    // Kr et Kb des primaires, comme H.273 les définit.
                    const double rx = nclx.color_primary_red_x, ry = nclx.color_primary_red_y;
                    const double gx = nclx.color_primary_green_x, gy = nclx.color_primary_green_y;
                    const double bx = nclx.color_primary_blue_x, by = nclx.color_primary_blue_y;
                    const double wx = nclx.color_primary_white_x, wy = nclx.color_primary_white_y;
                    const double rz = 1 - (rx + ry), gz = 1 - (gx + gy), bz = 1 - (bx + by), wz = 1 - (wx + wy);
                    const double d =
                        wy * (rx * (gy * bz - by * gz) + gx * (by * rz - ry * bz) + bx * (ry * gz - gy * rz));
                    if (d != 0) {
                        kr_ = ry * (wx * (gy * bz - by * gz) + wy * (bx * gz - gx * bz) + wz * (gx * by - bx * gy)) / d;
                        kb_ = by * (wx * (ry * gz - gy * rz) + wy * (gx * rz - rx * gz) + wz * (rx * gy - gx * ry)) / d;
                        return;
                    }
                }
                break;
            default:
                break;
        }
        kr_ = 0.299, kb_ = 0.114;  // BT.601
    }

    double kr_ = 0.299;
    double kb_ = 0.114;
    bool identite_ = false;
    std::vector<int> y_, r_cr_, g_cb_, g_cr_, b_cb_;
};

// Une valeur d'un plan de `bits` bits : un octet, ou deux (mot natif) au-delà de 8.
inline int valeur(const uint8_t* ligne, int x, bool large) {
    return large ? reinterpret_cast<const uint16_t*>(ligne)[x] : ligne[x];
}

// Les plans d'une image décodée, de libheif ou de dav1d : Y seul (gris) ou Y, Cb, Cr
// sous-échantillonnés de `dx`, `dy` (0 ou 1, en puissance de deux), et l'alpha s'il y en a un.
struct Plans {
    const uint8_t* y = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    const uint8_t* a = nullptr;
    std::ptrdiff_t pas_y = 0, pas_cb = 0, pas_cr = 0, pas_a = 0;
    int bits = 8;    // 8 à 16 ; deux octets par valeur au-delà de 8
    int bits_a = 8;  // de l'alpha
    bool gris = false;
    int dx = 0, dy = 0;
};

using ProfilNclx = std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)>;

// Les `taille` premiers pixels des plans passés en RGB ligne par ligne dans `reducteur`, à partir
// de `origine` : ni copie entière en RGB, ni image entière de 32 bits.
void verser_plans(const Plans& p, const VersRgb& conversion, QSize taille, QPoint origine, ReducteurBlocs& reducteur,
                  bool premultiplie) {
    const bool alpha = p.a != nullptr;
    const bool large = p.bits > 8;
    const bool alpha_large = p.bits_a > 8;
    const int max_a = (1 << p.bits_a) - 1;
    const int max_y = (1 << p.bits) - 1;
    std::vector<QRgb> ligne(std::size_t(taille.width()));
    for (int y = 0; y < taille.height(); ++y) {
        const uint8_t* ly = p.y + std::ptrdiff_t(y) * p.pas_y;
        if (p.gris) {
            // libheif recopie le gris tel quel dans chaque canal.
            for (int x = 0; x < taille.width(); ++x) {
                const int v = large ? (std::min(valeur(ly, x, true), max_y) * 255 + max_y / 2) / max_y : ly[x];
                ligne[std::size_t(x)] = qRgb(v, v, v);
            }
        } else {
            const uint8_t* lcb = p.cb + std::ptrdiff_t(y >> p.dy) * p.pas_cb;
            const uint8_t* lcr = p.cr + std::ptrdiff_t(y >> p.dy) * p.pas_cr;
            for (int x = 0; x < taille.width(); ++x) {
                ligne[std::size_t(x)] = conversion.pixel(std::min(valeur(ly, x, large), max_y),
                                                         std::min(valeur(lcb, x >> p.dx, large), max_y),
                                                         std::min(valeur(lcr, x >> p.dx, large), max_y));
            }
        }
        if (alpha) {
            const uint8_t* la = p.a + std::ptrdiff_t(y) * p.pas_a;
            for (int x = 0; x < taille.width(); ++x) {
                const int a = alpha_large ? (std::min(valeur(la, x, true), max_a) * 255 + max_a / 2) / max_a : la[x];
                QRgb& c = ligne[std::size_t(x)];
                if (premultiplie) {  // couleurs multipliées par l'alpha : rendues entières
                    const auto entier = [a](int v) { return a == 0 ? 0 : std::min(255, (v * 255 + a / 2) / a); };
                    c = qRgba(entier(qRed(c)), entier(qGreen(c)), entier(qBlue(c)), a);
                } else {
                    c = qRgba(qRed(c), qGreen(c), qBlue(c), a);
                }
            }
        }
        reducteur.verser(origine.x(), origine.y() + y, taille.width(), ligne.data());
    }
}

// Les plans entiers (de `taille`) réduits dans `reducteur`, rangés comme eux ; nulle si la
// mémoire manque.
QImage reduire_plans(const Plans& p, const VersRgb& conversion, QSize taille, ReducteurBlocs reducteur,
                     bool premultiplie) {
    if (!reducteur.pret()) {
        return {};
    }
    verser_plans(p, conversion, taille, QPoint(0, 0), reducteur, premultiplie);
    return reducteur.terminer();
}

// Une image seule décodée par libheif dans ses plans d'origine (YCbCr ou gris, 8 à 16 bits,
// déjà orientée), réduite par reduire_plans ; nulle si la mémoire manque. std::nullopt pour
// d'autres plans (libheif fait alors le RGB).
std::optional<QImage> reduire_plans_libheif(heif_image* decodee, const Cible& cible, bool alpha, bool premultiplie) {
    const QSize entiere = cible.entiere();
    const heif_colorspace espace = heif_image_get_colorspace(decodee);
    const heif_chroma chroma = heif_image_get_chroma_format(decodee);
    const bool gris = espace == heif_colorspace_monochrome;
    if (!(espace == heif_colorspace_YCbCr &&
          (chroma == heif_chroma_420 || chroma == heif_chroma_422 || chroma == heif_chroma_444)) &&
        !gris) {
        return std::nullopt;
    }
    const int bits = heif_image_get_bits_per_pixel_range(decodee, heif_channel_Y);
    const int octets = heif_image_get_bits_per_pixel(decodee, heif_channel_Y);
    if (bits < 8 || bits > 16 || octets != (bits > 8 ? 16 : 8) ||
        heif_image_get_width(decodee, heif_channel_Y) != entiere.width() ||
        heif_image_get_height(decodee, heif_channel_Y) != entiere.height()) {
        return std::nullopt;
    }
    Plans p;
    p.bits = bits;
    p.gris = gris;
    p.dx = chroma == heif_chroma_444 || gris ? 0 : 1;
    p.dy = chroma == heif_chroma_420 ? 1 : 0;
    int pas_y = 0, pas_cb = 0, pas_cr = 0, pas_a = 0;
    p.y = heif_image_get_plane_readonly(decodee, heif_channel_Y, &pas_y);
    p.cb = gris ? nullptr : heif_image_get_plane_readonly(decodee, heif_channel_Cb, &pas_cb);
    p.cr = gris ? nullptr : heif_image_get_plane_readonly(decodee, heif_channel_Cr, &pas_cr);
    p.a = alpha ? heif_image_get_plane_readonly(decodee, heif_channel_Alpha, &pas_a) : nullptr;
    p.pas_y = pas_y, p.pas_cb = pas_cb, p.pas_cr = pas_cr, p.pas_a = pas_a;
    // libheif 1.15 s'arrête sur une assertion si on lui demande la profondeur d'un plan absent.
    p.bits_a = p.a != nullptr ? heif_image_get_bits_per_pixel_range(decodee, heif_channel_Alpha) : 8;
    if (p.y == nullptr ||
        (!gris &&
         (p.cb == nullptr || p.cr == nullptr || heif_image_get_bits_per_pixel(decodee, heif_channel_Cb) != octets ||
          heif_image_get_bits_per_pixel(decodee, heif_channel_Cr) != octets ||
          heif_image_get_width(decodee, heif_channel_Cb) < (entiere.width() + p.dx) >> p.dx ||
          heif_image_get_height(decodee, heif_channel_Cb) < (entiere.height() + p.dy) >> p.dy)) ||
        (alpha && (p.a == nullptr || p.bits_a < 8 || p.bits_a > 16 ||
                   heif_image_get_width(decodee, heif_channel_Alpha) != entiere.width() ||
                   heif_image_get_height(decodee, heif_channel_Alpha) != entiere.height()))) {
        return std::nullopt;
    }
    heif_color_profile_nclx* brut = nullptr;
    const bool lu = heif_image_get_nclx_color_profile(decodee, &brut).code == heif_error_Ok;
    const ProfilNclx nclx(brut, heif_nclx_color_profile_free);
    const VersRgb conversion(lu ? nclx.get() : nullptr, bits);
    return reduire_plans(p, conversion, entiere, cible.reducteur(alpha), premultiplie);
}

// ---- AVIF par dav1d -----------------------------------------------------------------
// Une image AV1 d'un seul élément est décodée par dav1d lui-même, sur tous les cœurs, sans la
// copie que libheif garde de l'image de dav1d : seule l'image de dav1d (et celle de son alpha)
// occupe la mémoire, passée en RGB ligne par ligne dans l'image réduite.

struct ImageDav1d {
    Dav1dPicture image{};
    ImageDav1d() = default;
    ImageDav1d(const ImageDav1d&) = delete;
    ImageDav1d& operator=(const ImageDav1d&) = delete;
    ~ImageDav1d() { dav1d_picture_unref(&image); }
};

struct FermerDav1d {
    void operator()(Dav1dContext* c) const { dav1d_close(&c); }
};

enum class IssueDav1d { decodee, memoire, tronquee, repli };

// Un contexte de dav1d réglé pour les images de ce lecteur : `fils` fils, `delai` images en vol
// (0 : autant que dav1d en juge utile), le point de fonctionnement `point`, et toutes les couches
// spatiales rendues une à une avec `toutes_couches` (sinon la plus haute du point).
IssueDav1d ouvrir_dav1d(std::unique_ptr<Dav1dContext, FermerDav1d>& contexte, int point, int delai,
                        bool toutes_couches) {
    Dav1dSettings reglages;
    dav1d_default_settings(&reglages);
    reglages.n_threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 256u));
    reglages.max_frame_delay = delai;
    reglages.frame_size_limit = unsigned(limites::pixels_max);
    reglages.all_layers = toutes_couches ? 1 : 0;
    reglages.operating_point = std::clamp(point, 0, 31);
    Dav1dContext* brut = nullptr;
    if (const int r = dav1d_open(&brut, &reglages); r < 0) {
        return r == DAV1D_ERR(ENOMEM) ? IssueDav1d::memoire : IssueDav1d::repli;
    }
    contexte.reset(brut);
    return IssueDav1d::decodee;
}

// Les données d'un élément AV1 à donner à dav1d : ses OBU de configuration puis ses données, lues
// d'une pièce (la taille compressée). `tronquee` si elles débordent du fichier.
IssueDav1d donnees_dav1d(const SourceOctets& source, const ElementAv1& element, Dav1dData& donnees) {
    for (const auto& [debut, longueur] : element.etendues) {
        if (debut > source.taille() || longueur > source.taille() - debut) {
            return IssueDav1d::tronquee;
        }
    }
    const qsizetype n = element.configuration.size();
    uint8_t* tampon = dav1d_data_create(&donnees, std::size_t(n + element.longueur));
    if (tampon == nullptr) {
        return IssueDav1d::memoire;
    }
    std::memcpy(tampon, element.configuration.constData(), std::size_t(n));
    qint64 position = n;
    for (const auto& [debut, longueur] : element.etendues) {
        if (source.lire(debut, longueur, reinterpret_cast<char*>(tampon) + position) != longueur) {
            dav1d_data_unref(&donnees);
            return IssueDav1d::repli;
        }
        position += longueur;
    }
    return IssueDav1d::decodee;
}

IssueDav1d issue_dav1d(int r) { return r == DAV1D_ERR(ENOMEM) ? IssueDav1d::memoire : IssueDav1d::repli; }

// L'élément `element` décodé par dav1d dans `sortie`, au point de fonctionnement `point` ; avec
// `couche` >= 0, l'image de cette couche spatiale (lsel), sinon celle de la plus haute. `tronquee`
// pour des données qui débordent du fichier ; `repli` pour ce que dav1d ne décode pas
// (endommagé) : libheif le décode alors, et dit ce qui ne va pas avec ses mots.
IssueDav1d decoder_dav1d(const SourceOctets& source, const ElementAv1& element, int point, ImageDav1d& sortie,
                         int couche = -1) {
    Dav1dData donnees{};
    if (const IssueDav1d i = donnees_dav1d(source, element, donnees); i != IssueDav1d::decodee) {
        return i;
    }
    std::unique_ptr<Dav1dContext, FermerDav1d> contexte;
    if (const IssueDav1d i = ouvrir_dav1d(contexte, point, 1, couche >= 0); i != IssueDav1d::decodee) {
        dav1d_data_unref(&donnees);
        return i;
    }
    IssueDav1d issue = IssueDav1d::repli;
    for (;;) {
        if (donnees.sz > 0) {
            if (const int r = dav1d_send_data(contexte.get(), &donnees); r < 0 && r != DAV1D_ERR(EAGAIN)) {
                issue = issue_dav1d(r);
                break;
            }
        }
        const int r = dav1d_get_picture(contexte.get(), &sortie.image);
        if (r == 0) {
            // Toutes les couches : celles d'en dessous de la couche choisie passent.
            if (couche >= 0 && sortie.image.frame_hdr != nullptr && sortie.image.frame_hdr->spatial_id != couche) {
                dav1d_picture_unref(&sortie.image);
                continue;
            }
            issue = IssueDav1d::decodee;
            break;
        }
        if (r != DAV1D_ERR(EAGAIN)) {
            issue = issue_dav1d(r);
            break;
        }
        if (donnees.sz == 0) {
            break;  // tout est donné, et pas d'image
        }
    }
    dav1d_data_unref(&donnees);
    return issue;
}

// Les plans d'une image de dav1d ; faux si elle n'a pas la taille `taille` (au moins cette taille
// avec `au_moins` : une tuile codée plus grande que sa taille annoncée est rognée, comme libheif le fait).
bool plans_dav1d(const Dav1dPicture& image, QSize taille, Plans& p, bool au_moins = false) {
    const bool taille_bonne = au_moins ? image.p.w >= taille.width() && image.p.h >= taille.height()
                                       : image.p.w == taille.width() && image.p.h == taille.height();
    if (!taille_bonne || image.p.bpc < 8 || image.p.bpc > 16 || image.data[0] == nullptr) {
        return false;
    }
    p.y = static_cast<const uint8_t*>(image.data[0]);
    p.pas_y = image.stride[0];
    p.bits = image.p.bpc;
    p.gris = image.p.layout == DAV1D_PIXEL_LAYOUT_I400;
    if (!p.gris) {
        p.cb = static_cast<const uint8_t*>(image.data[1]);
        p.cr = static_cast<const uint8_t*>(image.data[2]);
        p.pas_cb = p.pas_cr = image.stride[1];
        p.dx = image.p.layout == DAV1D_PIXEL_LAYOUT_I444 ? 0 : 1;
        p.dy = image.p.layout == DAV1D_PIXEL_LAYOUT_I420 ? 1 : 0;
        if (p.cb == nullptr || p.cr == nullptr) {
            return false;
        }
    }
    return true;
}

// Le profil des pixels d'un élément AV1 décodé, comme libheif le donne à son image : son colr
// nclx, sinon l'en-tête de séquence AV1.
ProfilNclx nclx_av1(const std::optional<std::array<int, 4>>& colr, const Dav1dSequenceHeader* sequence) {
    ProfilNclx nclx(heif_nclx_color_profile_alloc(), heif_nclx_color_profile_free);
    if (!nclx || (!colr && sequence == nullptr)) {
        return {nullptr, heif_nclx_color_profile_free};
    }
    heif_nclx_color_profile_set_color_primaries(nclx.get(), uint16_t(colr ? (*colr)[0] : sequence->pri));
    heif_nclx_color_profile_set_transfer_characteristics(nclx.get(), uint16_t(colr ? (*colr)[1] : sequence->trc));
    heif_nclx_color_profile_set_matrix_coefficients(nclx.get(), uint16_t(colr ? (*colr)[2] : sequence->mtrx));
    nclx->full_range_flag = uint8_t(colr ? (*colr)[3] : sequence->color_range != 0);
    return nclx;
}

// Celui de l'image principale : le nclx que libheif lit pour elle, sinon comme nclx_av1.
ProfilNclx nclx_principale(const heif_image_handle* poignee, const Dav1dSequenceHeader* sequence) {
    heif_color_profile_nclx* brut = nullptr;
    if (heif_image_handle_get_nclx_color_profile(poignee, &brut).code == heif_error_Ok && brut != nullptr) {
        return {brut, heif_nclx_color_profile_free};
    }
    heif_nclx_color_profile_free(brut);
    return nclx_av1(std::nullopt, sequence);
}

// Une grille de tuiles AV1 sans alpha : les tuiles données l'une après l'autre à un seul contexte
// de dav1d, comme les images d'une vidéo, qu'il décode à plusieurs à la fois sur tous les cœurs et
// rend dans l'ordre ; chacune passée en RGB à sa place dans l'image réduite, rangée par rangée.
// Une tuile que la grille répète n'est décodée qu'une fois (tant que les tuiles gardées tiennent
// dans un budget) : le travail suit les tuiles distinctes et les pixels, pas le nombre de cases.
// Seules les tuiles en vol, celles gardées et les sommes des blocs occupent la mémoire. Rangée
// comme le fichier (avant l'orientation) ; refusée si des données de tuiles manquent au fichier ;
// std::nullopt pour une grille laissée à libheif.
std::optional<Decodage> decoder_grille_av1(const SourceOctets& source, const GrilleHeif& g,
                                           std::array<int, 2> reduction) {
    const std::size_t n = g.tuiles_av1.size();
    // Un fichier coupé : le refus d'un fichier tronqué, avant tout décodage, et non une grille aux
    // cases vides.
    for (const ElementAv1& t : g.tuiles_av1) {
        for (const auto& [debut, longueur] : t.etendues) {
            if (debut > source.taille() || longueur > source.taille() - debut) {
                return Decodage::refus(Echec::tronquee);
            }
        }
    }
    ReducteurBlocs reducteur(g.taille, reduction[0], reduction[1], false, g.tuile.height());
    if (!reducteur.pret()) {
        return Decodage::refus(Echec::memoire);
    }
    std::unique_ptr<Dav1dContext, FermerDav1d> contexte;
    if (const IssueDav1d i = ouvrir_dav1d(contexte, 0, 0, false); i != IssueDav1d::decodee) {
        return i == IssueDav1d::memoire ? std::optional<Decodage>(Decodage::refus(Echec::memoire)) : std::nullopt;
    }

    // Les tuiles répétées, gardées décodées : au plus 16 Mpx de tuiles.
    std::map<quint32, int> occurrences;
    for (const quint32 id : g.tuiles) {
        ++occurrences[id];
    }
    const std::size_t gardees_max =
        std::size_t(std::max<qint64>(1, (qint64(16) << 20) / (qint64(g.tuile.width()) * g.tuile.height())));
    std::map<quint32, Dav1dPicture> gardees;
    std::set<quint32> promises;  // celles qui seront gardées une fois décodées
    const auto liberer = [&gardees] {
        for (auto& [id, image] : gardees) {
            dav1d_picture_unref(&image);
        }
    };
    // Le passage en RGB de chaque profil rencontré, fait une fois.
    std::map<std::array<int, 5>, VersRgb> conversions;

    struct Case {
        std::size_t k;
        bool gardee;  // sa tuile est (ou sera) parmi les gardées
        bool garder;  // la garder une fois décodée
    };
    std::deque<Case> en_vol;
    std::size_t suivante = 0;
    Dav1dData donnees{};
    std::optional<Decodage> issue;
    int attentes = 0;  // réponses « pas encore » de suite, tout étant donné

    // Verse la tuile `image` à la place de la case `k` ; faux si elle n'a pas les plans attendus.
    const auto verser = [&](std::size_t k, const Dav1dPicture& image) {
        const int x0 = int(k % std::size_t(g.colonnes)) * g.tuile.width();
        const int y0 = int(k / std::size_t(g.colonnes)) * g.tuile.height();
        const int largeur = std::min(g.tuile.width(), g.taille.width() - x0);
        const int hauteur = std::min(g.tuile.height(), g.taille.height() - y0);
        Plans p;
        if (!plans_dav1d(image, g.tuile, p, true)) {
            return false;
        }
        const ProfilNclx nclx = nclx_av1(g.tuiles_av1[k].nclx, image.seq_hdr);
        std::array<int, 5> cle{-1, -1, -1, -1, p.bits};
        if (nclx) {
            cle = {nclx->color_primaries, nclx->transfer_characteristics, nclx->matrix_coefficients,
                   nclx->full_range_flag, p.bits};
        }
        auto c = conversions.find(cle);
        if (c == conversions.end()) {
            c = conversions.emplace(cle, VersRgb(nclx.get(), p.bits)).first;
        }
        verser_plans(p, c->second, QSize(largeur, hauteur), QPoint(x0, y0), reducteur, false);
        return true;
    };

    while (!issue) {
        // Les cases suivantes mises en vol, jusqu'à une tuile à donner à dav1d.
        while (donnees.sz == 0 && suivante < n) {
            const std::size_t k = suivante++;
            const int x0 = int(k % std::size_t(g.colonnes)) * g.tuile.width();
            const int y0 = int(k / std::size_t(g.colonnes)) * g.tuile.height();
            if (x0 >= g.taille.width() || y0 >= g.taille.height()) {
                continue;
            }
            const quint32 id = g.tuiles[k];
            if (promises.count(id) != 0) {
                en_vol.push_back({k, true, false});
                continue;
            }
            const bool garder = occurrences[id] > 1 && promises.size() < gardees_max;
            if (garder) {
                promises.insert(id);
            }
            if (const IssueDav1d i = donnees_dav1d(source, g.tuiles_av1[k], donnees); i != IssueDav1d::decodee) {
                issue = i == IssueDav1d::memoire ? std::optional<Decodage>(Decodage::refus(Echec::memoire))
                                                 : std::optional<Decodage>(Decodage::refus(Echec::tronquee));
                break;
            }
            en_vol.push_back({k, garder, garder});
        }
        if (issue) {
            break;
        }
        // Les cases en tête dont la tuile est déjà décodée.
        while (!en_vol.empty() && en_vol.front().gardee && !en_vol.front().garder) {
            const auto t = gardees.find(g.tuiles[en_vol.front().k]);
            if (t == gardees.end() || !verser(en_vol.front().k, t->second)) {
                dav1d_data_unref(&donnees);
                liberer();
                return std::nullopt;
            }
            en_vol.pop_front();
        }
        if (en_vol.empty() && suivante >= n && donnees.sz == 0) {
            break;
        }
        if (donnees.sz > 0) {
            if (const int r = dav1d_send_data(contexte.get(), &donnees); r < 0 && r != DAV1D_ERR(EAGAIN)) {
                dav1d_data_unref(&donnees);
                liberer();
                return r == DAV1D_ERR(ENOMEM) ? std::optional<Decodage>(Decodage::refus(Echec::memoire)) : std::nullopt;
            }
        }
        if (en_vol.empty()) {
            continue;
        }
        Dav1dPicture image{};
        const int r = dav1d_get_picture(contexte.get(), &image);
        if (r == DAV1D_ERR(EAGAIN)) {
            // Tout donné : dav1d rend les images en vol à l'appel suivant (il les attend alors) ;
            // s'il n'en a plus, des cases restent sans tuile.
            if (donnees.sz == 0 && suivante >= n && ++attentes > 1) {
                break;
            }
            continue;
        }
        attentes = 0;
        if (r < 0) {
            dav1d_data_unref(&donnees);
            liberer();
            return r == DAV1D_ERR(ENOMEM) ? std::optional<Decodage>(Decodage::refus(Echec::memoire)) : std::nullopt;
        }
        const Case c = en_vol.front();
        en_vol.pop_front();
        if (!verser(c.k, image)) {
            dav1d_picture_unref(&image);
            dav1d_data_unref(&donnees);
            liberer();
            return std::nullopt;
        }
        if (c.garder) {
            gardees.emplace(g.tuiles[c.k], image);
        } else {
            dav1d_picture_unref(&image);
        }
    }
    dav1d_data_unref(&donnees);
    liberer();
    if (issue) {
        return issue;
    }
    if (!en_vol.empty() || suivante < n) {
        return std::nullopt;
    }
    QImage image = reducteur.terminer();
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    return Decodage::reussite(std::move(image));
}

// Les côtés des blocs (en largeur, en hauteur) qui réduisent l'image rangée comme le fichier,
// avant ses irot et imir : ceux de la cible (faite sur l'image montrée), échangés quand elles la
// tournent d'un quart de tour (`quart`).
std::array<int, 2> reduction_rangee(const Cible& cible, bool quart) {
    return quart ? std::array{cible.ky(), cible.kx()} : std::array{cible.kx(), cible.ky()};
}

// Une grille sans alpha, décodée tuile par tuile (HEVC par libheif, AV1 par dav1d) ; std::nullopt pour une grille que
// ce lecteur laisse à libheif.
std::optional<Decodage> decoder_grille(const SourceOctets& source, const heif_image_handle* principale,
                                       const Cible& cible, CheminAvif chemin) {
    const std::optional<GrilleHeif> grille = lire_grille(source);
    if (!grille) {
        return std::nullopt;
    }
    int quarts = 0;
    for (const TransformationHeif& t : grille->transformations) {
        quarts += t.miroir ? 0 : t.valeur;
    }
    const bool quart = quarts % 2 != 0;
    if ((quart ? grille->taille.transposed() : grille->taille) != cible.entiere()) {
        return std::nullopt;
    }
    const std::array<int, 2> reduction = reduction_rangee(cible, quart);
    std::optional<Decodage> d;
    if (grille->av1) {
        if (chemin == CheminAvif::libheif) {
            return std::nullopt;
        }
        d = decoder_grille_av1(source, *grille, reduction);
    } else {
        DecodeurGrille decodeur(source, *grille, conversion_de(principale), reduction);
        d = decodeur.decoder();
    }
    if (!d || !d->ok()) {
        return d;
    }
    const QColorSpace espace = espace_de(principale);
    QImage image = transformer(std::move(d->image), grille->transformations);
    if (espace_connu(espace) && !image.isNull()) {
        image.setColorSpace(espace);
    }
    return cible.rendre(std::move(image));
}

// Une image AV1 d'un seul élément décodée par dav1d, réduite, puis tournée et retournée ;
// std::nullopt pour une image que ce lecteur laisse à libheif.
std::optional<Decodage> decoder_avif(const SourceOctets& source, const heif_image_handle* poignee, const Cible& cible,
                                     bool alpha_libheif, bool premultiplie_libheif) {
    const std::optional<ImageAv1> av1 = lire_av1(source);
    // L'alpha est montré dès que le fichier en a un, même là où libheif ne le voit pas (libheif
    // 1.15 ne voit pas celui d'une image tournée par irot).
    if (!av1 || (alpha_libheif && !av1->alpha)) {
        return std::nullopt;
    }
    const bool alpha = av1->alpha.has_value();
    const bool premultiplie = alpha && (av1->premultiplie || premultiplie_libheif);
    int quarts = 0;
    for (const TransformationHeif& t : av1->transformations) {
        quarts += t.miroir ? 0 : t.valeur;
    }
    const bool quart = quarts % 2 != 0;
    if ((quart ? av1->taille.transposed() : av1->taille) != cible.entiere()) {
        return std::nullopt;
    }
    const auto echec = [](IssueDav1d i) -> std::optional<Decodage> {
        if (i == IssueDav1d::memoire) {
            return Decodage::refus(Echec::memoire);
        }
        if (i == IssueDav1d::tronquee) {
            return Decodage::refus(Echec::tronquee);
        }
        return std::nullopt;
    };
    ImageDav1d couleurs;
    if (const IssueDav1d i = decoder_dav1d(source, av1->couleurs, av1->point_de_fonctionnement, couleurs, av1->couche);
        i != IssueDav1d::decodee) {
        return echec(i);
    }
    Plans p;
    if (!plans_dav1d(couleurs.image, av1->taille, p)) {
        return std::nullopt;
    }
    ImageDav1d transparence;
    if (alpha) {
        if (const IssueDav1d i = decoder_dav1d(source, *av1->alpha, 0, transparence); i != IssueDav1d::decodee) {
            return echec(i);
        }
        Plans a;
        if (!plans_dav1d(transparence.image, av1->taille, a)) {
            return std::nullopt;
        }
        p.a = a.y;
        p.pas_a = a.pas_y;
        p.bits_a = a.bits;
    }
    const ProfilNclx nclx = nclx_principale(poignee, couleurs.image.seq_hdr);
    const VersRgb conversion(nclx.get(), p.bits);
    const std::array<int, 2> reduction = reduction_rangee(cible, quart);
    QImage image = reduire_plans(p, conversion, av1->taille,
                                 ReducteurBlocs(av1->taille, reduction[0], reduction[1], p.a != nullptr), premultiplie);
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    image = transformer(std::move(image), av1->transformations);
    if (const QColorSpace espace = espace_de(poignee); espace_connu(espace) && !image.isNull()) {
        image.setColorSpace(espace);
    }
    return cible.rendre(std::move(image));
}

// Les tailles que le fichier annonce hors d'ispe (grille.h), vérifiées avant tout décodage comme
// celle de l'image : libheif et ses décodeurs allouent à ces tailles-là. Un flux codé peut
// déborder son ispe de ses blocs de codage (64 pixels en HEVC, 128 en AV1), pas davantage ; la
// toile d'une grille ou d'une superposition est son ispe.
Decodage verifier_tailles(const SourceOctets& source) {
    constexpr int debord = 128;
    for (const TailleAnnoncee& t : tailles_annoncees(source)) {
        if (Decodage refus = verifier_annonce(t.taille, source.taille()); refus.echec != Echec::aucun) {
            return refus;
        }
        if (!t.ispe.isValid()) {
            continue;
        }
        // Certains codeurs (libheif 1.15 pour une image qu'il tourne) écrivent l'ispe de l'image
        // tournée : il vaut dans les deux sens.
        const auto accorde = [&t](QSize ispe) {
            return t.flux ? t.taille.width() <= ispe.width() + debord && t.taille.height() <= ispe.height() + debord
                          : t.taille == ispe;
        };
        const bool accordee = accorde(t.ispe) || accorde(t.ispe.transposed());
        if (!accordee) {
            return Decodage::refus(Echec::endommagee, QStringLiteral("%1 de %2 × %3 pixels pour une image de %4 × %5")
                                                          .arg(QString::fromUtf8(t.quoi))
                                                          .arg(t.taille.width())
                                                          .arg(t.taille.height())
                                                          .arg(t.ispe.width())
                                                          .arg(t.ispe.height()));
        }
    }
    return {};
}

}  // namespace

bool est_heif(const QByteArray& debut) {
    const auto r = heif_check_filetype(reinterpret_cast<const uint8_t*>(debut.constData()), int(debut.size()));
    if (r == heif_filetype_yes_supported || r == heif_filetype_yes_unsupported) {
        return true;
    }
    // Les marques générales d'une image (mif1) ou d'une suite d'images (msf1), que libheif dit
    // « peut-être » : HEVC ou AV1, c'est le codage de l'image principale qui le dit, et le même
    // lecteur lit les deux.
    const QByteArray marque = debut.mid(8, 4);
    return debut.mid(4, 4) == "ftyp" && (marque == "mif1" || marque == "msf1");
}

Decodage decoder_heif(const SourceOctets& source, const Politique& politique, CheminAvif chemin) {
    const std::unique_ptr<heif_context, LibererContexte> contexte(heif_context_alloc());
    if (!contexte) {
        return Decodage::refus(Echec::memoire);
    }
    heif_context_set_maximum_image_size_limit(contexte.get(), int(limites::cote_max));
    // Les tuiles d'une grille sont décodées l'une après l'autre : libheif 1.15 (Debian 12), qui
    // les décode sur plusieurs fils, en mélange (sur deux cœurs, une grille de 2 × 2 tuiles sur
    // deux montrait une tuile à la place d'une autre).
    heif_context_set_max_decoding_threads(contexte.get(), 0);
    Lecture lecture{source};
    if (const heif_error e = heif_context_read_from_reader(contexte.get(), &lecteur_source, &lecture, nullptr);
        e.code != heif_error_Ok) {
        return refus_libheif(e, lecture);
    }
    heif_image_handle* brute = nullptr;
    if (const heif_error e = heif_context_get_primary_image_handle(contexte.get(), &brute); e.code != heif_error_Ok) {
        return refus_libheif(e, lecture);
    }
    const std::unique_ptr<heif_image_handle, LibererPoignee> poignee(brute);

    // La taille de l'image montrée, rotation comprise, est connue avant tout décodage : la cible
    // est faite sur elle, et chaque chemin range ou oriente ses pixels en conséquence.
    const Cible cible(source.taille(), politique,
                      QSize(heif_image_handle_get_width(poignee.get()), heif_image_handle_get_height(poignee.get())));
    if (!cible.prete()) {
        return cible.refus();
    }
    if (Decodage refus = verifier_tailles(source); refus.echec != Echec::aucun) {
        return refus;
    }

    const bool alpha = heif_image_handle_has_alpha_channel(poignee.get()) != 0;
    // Une grille de tuiles sans alpha (les photos des téléphones) : tuile par tuile, sur tous les
    // cœurs. Une image AV1 d'un seul élément : par dav1d. Tout le reste, dont une grille avec
    // alpha, est décodé entier par libheif.
    if (!alpha) {
        if (std::optional<Decodage> d = decoder_grille(source, poignee.get(), cible, chemin)) {
            return std::move(*d);
        }
    }
    const bool premultiplie = alpha && heif_image_handle_is_premultiplied_alpha(poignee.get()) != 0;
    // Une image AV1 d'un seul élément : par dav1d, sans la copie de libheif.
    if (chemin != CheminAvif::libheif) {
        if (std::optional<Decodage> d = decoder_avif(source, poignee.get(), cible, alpha, premultiplie)) {
            return std::move(*d);
        }
        if (chemin == CheminAvif::dav1d) {
            return Decodage::refus(Echec::non_prise_en_charge, QStringLiteral("image laissée à libheif"));
        }
    }
    const std::unique_ptr<heif_decoding_options, LibererOptions> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;  // libheif 1.15 ne sait tourner ni retourner plus de 8 bits
    // Sans lui, libheif 1.19 et suivants montrent une grille dont des tuiles manquent, ou sont
    // illisibles, avec des cases vides (1.15 la refuse) : elle est refusée sur toutes.
    options->strict_decoding = 1;
    heif_image* decodee = nullptr;
    // Dans ses plans d'origine d'abord (libheif 1.15, sans chroma demandé, passerait en 4:4:4) :
    // une seule copie de l'image, en YCbCr, au lieu d'une seconde en RGB.
    if (const std::optional<int> origine = chroma_principale(source)) {
        const heif_chroma chroma = *origine == 0     ? heif_chroma_monochrome
                                   : *origine == 420 ? heif_chroma_420
                                   : *origine == 422 ? heif_chroma_422
                                                     : heif_chroma_444;
        if (const heif_error e = heif_decode_image(poignee.get(), &decodee,
                                                   *origine == 0 ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                                   chroma, options.get());
            e.code != heif_error_Ok) {
            return refus_libheif(e, lecture);
        }
        const std::unique_ptr<const heif_image, void (*)(const heif_image*)> plans(decodee, heif_image_release);
        if (heif_image_get_chroma_format(decodee) == chroma) {
            if (std::optional<QImage> image = reduire_plans_libheif(decodee, cible, alpha, premultiplie)) {
                if (const QColorSpace espace = espace_de(poignee.get()); espace_connu(espace) && !image->isNull()) {
                    image->setColorSpace(espace);
                }
                return cible.rendre(std::move(*image));
            }
        }
    }
    decodee = nullptr;
    if (const heif_error e =
            heif_decode_image(poignee.get(), &decodee, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
        e.code != heif_error_Ok) {
        return refus_libheif(e, lecture);
    }
    QImage image = image_de(decodee, alpha, premultiplie);
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    if (image.size() != cible.entiere()) {
        return Decodage::refus(Echec::endommagee, QStringLiteral("image décodée d'une autre taille que l'en-tête"));
    }
    if (const QColorSpace espace = espace_de(poignee.get()); espace_connu(espace)) {
        image.setColorSpace(espace);
    }
    return cible.rendre(std::move(image));
}

bool est_avif(const QByteArray& debut) {
    const QByteArray marque = debut.mid(8, 4);
    return est_heif(debut) && (marque == "avif" || marque == "avis");
}

bool est_heic(const QByteArray& debut) { return est_heif(debut) && !est_avif(debut); }

Decodage decoder_heif(const Entree& entree) { return decoder_heif(entree.source, entree.politique); }

}  // namespace taquin
