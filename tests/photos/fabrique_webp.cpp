/*
 * Builds WebP files with libwebp for tests. flux encodes one image to a bare VP8 or VP8L stream.
 * webp_de hands one or two such streams to a WebPMux, adds ICC and EXIF chunks, and assembles the
 * final RIFF. For an animation, the first frame is the p.cadre part of the image at that offset,
 * and the second is the colour-inverted full image. Every mux call passes copy_data = 1, so the
 * mux keeps its own copies.
 */
#include "fabrique_webp.h"

#include "fabrique_photos.h"

#include <webp/encode.h>
#include <webp/mux.h>

namespace taquin::essai {
namespace {

// Le flux VP8 ou VP8L de `image`, seul (avec son ALPH), dans un conteneur RIFF simple.
QByteArray flux(const QImage& image, const PhotoWebp& p) {
    WebPConfig config;
    WebPPicture photo;
    // Both inits fill library defaults and must come before any field is changed.
    if (!WebPConfigInit(&config) || !WebPPictureInit(&photo)) return {};
    config.lossless = p.sans_pertes ? 1 : 0;
    config.quality = float(p.qualite);
    config.method = p.methode;
    config.exact = p.exact ? 1 : 0;
    config.near_lossless = p.presque;
    config.alpha_compression = p.alpha_compresse ? 1 : 0;
    config.alpha_filtering = p.filtre_alpha;
    photo.use_argb = 1;
    photo.width = image.width();
    photo.height = image.height();
    // Without p.alpha the image is imported as packed RGB, so any alpha it had is dropped.
    const QImage rgba = image.convertToFormat(p.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const bool importe = p.alpha ? WebPPictureImportRGBA(&photo, rgba.constBits(), int(rgba.bytesPerLine()))
                                 : WebPPictureImportRGB(&photo, rgba.constBits(), int(rgba.bytesPerLine()));
    WebPMemoryWriter ecrit;
    WebPMemoryWriterInit(&ecrit);
    photo.writer = WebPMemoryWrite;
    photo.custom_ptr = &ecrit;
    QByteArray r;
    // On import or encode failure r stays empty; the picture and writer are freed on every path.
    if (importe && WebPEncode(&config, &photo))
        r = QByteArray(reinterpret_cast<const char*>(ecrit.mem), qsizetype(ecrit.size));
    WebPPictureFree(&photo);
    WebPMemoryWriterClear(&ecrit);
    return r;
}

QByteArray exif(int orientation) {
    // Le bloc EXIF d'un WebP est un TIFF nu : l'en-tête APP1 fabriqué pour le JPEG, sans son
    // marqueur, sa longueur ni « Exif\0\0 ».
    const QByteArray app1 = avec_orientation(QByteArray("\xFF\xD8", 2), quint16(orientation));
    // 12 skips the two-byte start marker that avec_orientation needs in order to insert after it,
    // then 4 bytes of APP1 marker and length, then the 6-byte identifier.
    return app1.mid(2 + 4 + 6);
}

// Only points at the QByteArray's bytes, so the array must outlive the WebPData.
WebPData donnees(const QByteArray& o) { return {reinterpret_cast<const uint8_t*>(o.constData()), size_t(o.size())}; }

}  // namespace

QByteArray webp_de(const QImage& image, const PhotoWebp& p) {
    WebPMux* mux = WebPMuxNew();
    if (mux == nullptr) return {};
    bool ok = true;
    QByteArray premiere, seconde;
    if (p.animation) {
        // An empty cadre makes the first frame cover the whole canvas.
        const QRect cadre = p.cadre.isEmpty() ? image.rect() : p.cadre;
        premiere = flux(image.copy(cadre), p);
        // The second frame is the inverse of the full image, placed at 0, 0.
        QImage negatif = image;
        negatif.invertPixels();
        seconde = flux(negatif, p);
        ok = !premiere.isEmpty() && !seconde.isEmpty();
        // A loop count of 0 repeats the animation forever.
        const WebPMuxAnimParams animation{0xFFFFFFFF, 0};
        ok = ok && WebPMuxSetAnimationParams(mux, &animation) == WEBP_MUX_OK &&
             WebPMuxSetCanvasSize(mux, image.width(), image.height()) == WEBP_MUX_OK;
        // Each frame lasts 100 ms, leaves the canvas as it is and blends over it.
        WebPMuxFrameInfo image1{donnees(premiere),     cadre.x(),      cadre.y(), 100, WEBP_CHUNK_ANMF,
                                WEBP_MUX_DISPOSE_NONE, WEBP_MUX_BLEND, 0};
        WebPMuxFrameInfo image2{donnees(seconde), 0, 0, 100, WEBP_CHUNK_ANMF, WEBP_MUX_DISPOSE_NONE, WEBP_MUX_BLEND, 0};
        ok = ok && WebPMuxPushFrame(mux, &image1, 1) == WEBP_MUX_OK && WebPMuxPushFrame(mux, &image2, 1) == WEBP_MUX_OK;
    } else {
        premiere = flux(image, p);
        const WebPData d = donnees(premiere);
        ok = !premiere.isEmpty() && WebPMuxSetImage(mux, &d, 1) == WEBP_MUX_OK;
    }
    if (ok && !p.espace.iccProfile().isEmpty()) {
        const QByteArray icc = p.espace.iccProfile();
        const WebPData d = donnees(icc);
        ok = WebPMuxSetChunk(mux, "ICCP", &d, 1) == WEBP_MUX_OK;
    }
    if (ok && p.orientation_exif > 0) {
        const QByteArray e = exif(p.orientation_exif);
        const WebPData d = donnees(e);
        ok = WebPMuxSetChunk(mux, "EXIF", &d, 1) == WEBP_MUX_OK;
    }
    QByteArray r;
    WebPData assemble{nullptr, 0};
    // WebPMuxAssemble allocates assemble; its bytes are copied out before WebPDataClear frees
    // them.
    if (ok && WebPMuxAssemble(mux, &assemble) == WEBP_MUX_OK) {
        r = QByteArray(reinterpret_cast<const char*>(assemble.bytes), qsizetype(assemble.size));
    }
    WebPDataClear(&assemble);
    WebPMuxDelete(mux);
    return r;
}

}  // namespace taquin::essai
