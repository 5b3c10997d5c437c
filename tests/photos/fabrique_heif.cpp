#include "fabrique_heif.h"

#include "fabrique_photos.h"


#include <libheif/heif.h>

#include <cstring>
#include <vector>

namespace taquin::essai {
namespace {

heif_image* image_heif(const QImage& source, bool alpha, int bits) {
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    const bool hdr = bits > 8;
    const heif_chroma chroma = hdr ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                   : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* h = nullptr;
    if (heif_image_create(image.width(), image.height(), heif_colorspace_RGB, chroma, &h).code != heif_error_Ok)
        return nullptr;
    heif_image_add_plane(h, heif_channel_interleaved, image.width(), image.height(), bits);
    int pas = 0;
    uint8_t* plan = heif_image_get_plane(h, heif_channel_interleaved, &pas);
    const int canaux = alpha ? 4 : 3;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* ligne = image.constScanLine(y);
        uint8_t* vers = plan + y * pas;
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < canaux; ++c) {
                const int v = ligne[4 * x + c];
                if (hdr) {
                    const int v10 = (v * 1023 + 127) / 255;
                    vers[2 * (canaux * x + c)] = uint8_t(v10 & 0xff);
                    vers[2 * (canaux * x + c) + 1] = uint8_t(v10 >> 8);
                } else {
                    vers[canaux * x + c] = uint8_t(v);
                }
            }
        }
    }
    return h;
}

void poser_espace(heif_image* h, const PhotoHeif& p) {
    if (!p.espace.isValid()) return;
    if (p.nclx) {
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        heif_nclx_color_profile_set_color_primaries(nclx, heif_color_primaries_SMPTE_EG_432_1);
        heif_nclx_color_profile_set_transfer_characteristics(nclx, heif_transfer_characteristic_IEC_61966_2_1);
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        heif_image_set_nclx_color_profile(h, nclx);
        heif_nclx_color_profile_free(nclx);
    } else {
        const QByteArray icc = p.espace.iccProfile();
        heif_image_set_raw_color_profile(h, "prof", icc.constData(), std::size_t(icc.size()));
    }
}

heif_error ecrire(heif_context*, const void* donnees, size_t taille, void* vers) {
    static_cast<QByteArray*>(vers)->append(static_cast<const char*>(donnees), qsizetype(taille));
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

}  // namespace

QByteArray heif_de(const QImage& montree, const PhotoHeif& p) {
    const QImage image = rangee_pour(montree, p.orientation);
    heif_context* contexte = heif_context_alloc();
    heif_encoder* codeur = nullptr;
    QByteArray fichier;
    if (heif_context_get_encoder_for_format(contexte, p.avif ? heif_compression_AV1 : heif_compression_HEVC, &codeur)
            .code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(codeur, p.qualite);
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->save_alpha_channel = p.alpha;
        options->image_orientation = static_cast<heif_orientation>(p.orientation);
        options->macOS_compatibility_workaround_no_nclx_profile = 0;  // sinon, pas de nclx écrit
        heif_image* h = image_heif(image, p.alpha, p.bits);
        bool bon = h != nullptr;
        if (bon) {
            poser_espace(h, p);
            bon = heif_context_encode_image(contexte, h, codeur, options, nullptr).code == heif_error_Ok;
            heif_image_release(h);
        }
        heif_encoding_options_free(options);
        heif_encoder_release(codeur);
        heif_writer ecrivain{1, ecrire};
        if (bon) heif_context_write(contexte, &ecrivain, &fichier);
    }
    heif_context_free(contexte);
    return fichier;
}

}  // namespace taquin::essai
