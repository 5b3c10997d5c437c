/*
 * Produces CMYK JPEG test files. Each sRGB pixel becomes four inks by inverting the model's power
 * law, flipped again when an Adobe marker is written, then compressed by libjpeg into a malloc'd
 * buffer that jpeg_cmjn frees. The embedded ICC profile is either caller bytes or one built with
 * lcms2 by sampling the same model into a CMYK → Lab table, so pixels and profile agree.
 */
#include "fabrique_cmjn.h"

#include "fabrique_photos.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

namespace taquin::essai {
namespace {

// Le modèle : chaque valeur sRGB = ((1 − encre) × (1 − noir))^1,6.
constexpr double gamma_encres = 1.6;

void encres(QRgb c, uchar* cmjn) {
    // v[i] is (1 − ink) × (1 − black) for that channel. Black is set to 1 minus the largest v,
    // which leaves the brightest channel without ink. Mid gray 128 gives v ≈ 0.650 everywhere: no
    // coloured ink, black ≈ 89. Pure black makes blanc 0, hence the guard.
    const double v[3] = {std::pow(qRed(c) / 255.0, 1 / gamma_encres), std::pow(qGreen(c) / 255.0, 1 / gamma_encres),
                         std::pow(qBlue(c) / 255.0, 1 / gamma_encres)};
    const double blanc = std::max({v[0], v[1], v[2]});
    for (int i = 0; i < 3; ++i)
        cmjn[i] = uchar(std::lround(blanc > 0 ? (1 - v[i] / blanc) * 255 : 0));
    cmjn[3] = uchar(std::lround((1 - blanc) * 255));
}

// Le profil : la table CMJN → Lab (D50) du modèle, échantillonnée par lcms2 elle-même.
int echantillon(const cmsUInt16Number entree[], cmsUInt16Number sortie[], void* vers_lab) {
    // lcms2 calls this for each grid node with 16-bit CMYK inputs, and returning TRUE keeps the
    // sampling going. Lab is stored in the V2 encoding to match the 2.1 version set in
    // profil_cmjn.
    const double noir = entree[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::pow((1 - entree[i] / 65535.0) * (1 - noir), gamma_encres);
    cmsCIELab lab;
    cmsDoTransform(vers_lab, rgb, &lab, 1);
    cmsFloat2LabEncodedV2(sortie, &lab);
    return TRUE;
}

struct Compression {
    jpeg_compress_struct info{};
    jpeg_error_mgr erreurs{};
    std::jmp_buf saut;
    unsigned char* octets = nullptr;
    unsigned long taille = 0;
};

// libjpeg calls this instead of exiting on a fatal error; the jump returns to compresser's setjmp
// through client_data.
void sortir(j_common_ptr info) { std::longjmp(*static_cast<std::jmp_buf*>(info->client_data), 1); }

// Tout libjpeg sous un seul setjmp, sans objet C++ à détruire.
bool compresser(Compression& c, const PhotoCmjn& p, int largeur, int hauteur, const uchar* pixels,
                const QByteArray& icc) {
    c.info.err = jpeg_std_error(&c.erreurs);
    c.erreurs.error_exit = sortir;
    c.info.client_data = &c.saut;
    // Reached a second time, with a nonzero value, after a longjmp from sortir; the output buffer
    // is left for the caller to free.
    if (setjmp(c.saut)) {
        jpeg_destroy_compress(&c.info);
        return false;
    }
    jpeg_create_compress(&c.info);
    jpeg_mem_dest(&c.info, &c.octets, &c.taille);
    c.info.image_width = JDIMENSION(largeur);
    c.info.image_height = JDIMENSION(hauteur);
    c.info.input_components = 4;
    c.info.in_color_space = JCS_CMYK;
    // jpeg_set_defaults reads in_color_space, so it must come after it; jpeg_set_colorspace then
    // overrides the stored colour space.
    jpeg_set_defaults(&c.info);
    jpeg_set_colorspace(&c.info, p.ycck ? JCS_YCCK : JCS_CMYK);
    c.info.write_Adobe_marker = p.adobe || p.ycck ? TRUE : FALSE;
    jpeg_set_quality(&c.info, p.qualite, TRUE);
    if (p.progressif) {
        jpeg_simple_progression(&c.info);
    }
    jpeg_start_compress(&c.info, TRUE);
    // The ICC profile must be written after jpeg_start_compress and before the first scanline.
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&c.info, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    while (c.info.next_scanline < c.info.image_height) {
        JSAMPROW ligne = const_cast<uchar*>(pixels) + std::size_t(c.info.next_scanline) * largeur * 4;
        jpeg_write_scanlines(&c.info, &ligne, 1);
    }
    jpeg_finish_compress(&c.info);
    jpeg_destroy_compress(&c.info);
    return true;
}

}  // namespace

QByteArray profil_cmjn(int points) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM vers_lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);

    // A v2.1 output-class profile whose AToB0 table maps CMYK to Lab, with `points` nodes per ink.
    cmsHPROFILE profil = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profil, 2.1);
    cmsSetDeviceClass(profil, cmsSigOutputClass);
    cmsSetColorSpace(profil, cmsSigCmykData);
    cmsSetPCS(profil, cmsSigLabData);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* grille = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(points), 4, 3, nullptr);
    cmsStageSampleCLut16bit(grille, echantillon, vers_lab, 0);
    // Un lutAtoBType veut ses courbes A et B autour de la table : identités.
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, grille);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profil, cmsSigAToB0Tag, table);
    cmsPipelineFree(table);
    cmsDeleteTransform(vers_lab);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "fr", "FR", "Encres du taquin");
    cmsWriteTag(profil, cmsSigProfileDescriptionTag, description);
    cmsWriteTag(profil, cmsSigCopyrightTag, description);
    cmsMLUfree(description);
    cmsWriteTag(profil, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    // The first call, with a null buffer, only measures the size; the second fills the array. Any
    // failure yields an empty result.
    cmsUInt32Number taille = 0;
    QByteArray octets;
    if (cmsSaveProfileToMem(profil, nullptr, &taille)) {
        octets.resize(qsizetype(taille));
        if (!cmsSaveProfileToMem(profil, octets.data(), &taille)) octets.clear();
    }
    cmsCloseProfile(profil);
    return octets;
}

QByteArray jpeg_cmjn(const QImage& montree, const PhotoCmjn& p) {
    const QImage rangee = rangee_pour(montree, p.orientation).convertToFormat(QImage::Format_RGB32);
    std::vector<uchar> pixels(std::size_t(rangee.width()) * rangee.height() * 4);
    for (int y = 0; y < rangee.height(); ++y) {
        const auto* ligne = reinterpret_cast<const QRgb*>(rangee.constScanLine(y));
        for (int x = 0; x < rangee.width(); ++x) {
            uchar* v = &pixels[(std::size_t(y) * rangee.width() + x) * 4];
            encres(ligne[x], v);
            // Under the Adobe marker 255 means no ink, so each value is flipped.
            if (p.adobe || p.ycck)
                for (int i = 0; i < 4; ++i)
                    v[i] = uchar(255 - v[i]);
        }
    }
    // Caller bytes win over the generated profile; with neither, no ICC profile is written.
    const QByteArray icc = !p.icc.isEmpty() ? p.icc : p.profil ? profil_cmjn(p.points) : QByteArray();
    Compression c;
    if (!compresser(c, p, rangee.width(), rangee.height(), pixels.data(), icc)) {
        std::free(c.octets);
        return {};
    }
    QByteArray jpeg(reinterpret_cast<const char*>(c.octets), qsizetype(c.taille));
    std::free(c.octets);
    return p.orientation == 1 ? jpeg : avec_orientation(jpeg, quint16(p.orientation));
}

}  // namespace taquin::essai
