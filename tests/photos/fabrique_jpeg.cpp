/*
 * Encodes and decodes in-memory JPEGs with libjpeg for tests. Each function installs an Erreur
 * whose error_exit jumps back to a setjmp placed before any libjpeg work. A libjpeg error
 * therefore destroys the codec struct, frees any output buffer and returns an empty result instead
 * of ending the process. Scan lines move directly between QImage rows and libjpeg, one row per
 * call.
 */
#include "fabrique_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace taquin::essai {
namespace {

struct Erreur {
    jpeg_error_mgr mgr;
    std::jmp_buf saut;
};

// Replaces libjpeg's error_exit; it never returns and resumes at the caller's setjmp with value 1.
void sortir(j_common_ptr info) { std::longjmp(reinterpret_cast<Erreur*>(info->err)->saut, 1); }
void taire(j_common_ptr) {}

}  // namespace

QByteArray jpeg_libjpeg(const QImage& image, const OptionsJpeg& o) {
    const QImage rgb = image.convertToFormat(o.gris ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    jpeg_compress_struct info{};
    Erreur erreur{};
    info.err = jpeg_std_error(&erreur.mgr);
    erreur.mgr.error_exit = sortir;
    unsigned char* sortie = nullptr;
    unsigned long taille = 0;
    // Reached again through sortir; sortie may already hold a buffer from jpeg_mem_dest, released
    // here.
    if (setjmp(erreur.saut)) {
        jpeg_destroy_compress(&info);
        free(sortie);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &sortie, &taille);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = o.gris ? 1 : 3;
    info.in_color_space = o.gris ? JCS_GRAYSCALE : JCS_RGB;
    // Must follow input_components and in_color_space, since the defaults are chosen from them;
    // the settings below then override those defaults.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, o.qualite, TRUE);
    // Only luminance gets h × v; chroma keeps the default 1 × 1, so h = v = 2 gives 4:2:0.
    if (!o.gris) {
        info.comp_info[0].h_samp_factor = o.h;
        info.comp_info[0].v_samp_factor = o.v;
    }
    info.restart_interval = unsigned(o.reprise);
    info.arith_code = o.arithmetique ? TRUE : FALSE;
    if (o.progressif) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW ligne = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &ligne, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray octets(reinterpret_cast<const char*>(sortie), qsizetype(taille));
    free(sortie);
    return octets;
}

QImage decodage_libjpeg(const QByteArray& jpeg, int s) {
    jpeg_decompress_struct info{};
    Erreur erreur{};
    info.err = jpeg_std_error(&erreur.mgr);
    erreur.mgr.error_exit = sortir;
    erreur.mgr.output_message = taire;
    if (setjmp(erreur.saut)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&info, TRUE);
    // Scale 1/s: a 1000 × 750 file with s = 4 decodes to 250 × 188, because libjpeg rounds up
    // 187.5.
    info.scale_num = 1;
    info.scale_denom = unsigned(s);
    const bool gris = info.num_components == 1;
    info.out_color_space = gris ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    QImage image(int(info.output_width), int(info.output_height),
                 gris ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW ligne = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &ligne, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return gris ? image : image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace taquin::essai
