#include "chargeur/couleur.h"

#include "chargeur/plus_tard.h"

#include <QtGlobal>

#include <lcms2.h>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace taquin {
namespace {

struct FermerProfil {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profil = std::unique_ptr<void, FermerProfil>;

Profil ouvrir(const QByteArray& octets) {
    if (octets.isEmpty()) {
        return nullptr;
    }
    return Profil(cmsOpenProfileFromMem(octets.constData(), cmsUInt32Number(octets.size())));
}

// L'intention par laquelle mener au sRGB les pixels RGB du profil `p` ; -1 s'il n'en a pas. Le
// profil est d'espace RGB, d'un appareil (entrée, écran, sortie) ou d'un espace de couleur (ni lien
// entre appareils, ni profil abstrait, ni couleurs nommées), avec ses matrice et courbes ou ses
// tables. L'intention perceptuelle d'abord, celle des visionneuses de référence et des outils de
// lcms2 : pour un profil à matrice et courbes, c'est la colorimétrique relative ; pour un profil à
// tables, celle (A2B0) que son auteur a faite pour montrer des images. Sans elle, la
// colorimétrique relative (A2B1).
int intention(cmsHPROFILE p) {
    if (cmsGetColorSpace(p) != cmsSigRgbData) {
        return -1;
    }
    switch (cmsGetDeviceClass(p)) {
        case cmsSigInputClass:
        case cmsSigDisplayClass:
        case cmsSigOutputClass:
        case cmsSigColorSpaceClass:
            break;
        default:
            return -1;
    }
    for (const int i : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC}) {
        if (cmsIsIntentSupported(p, cmsUInt32Number(i), LCMS_USED_AS_INPUT)) {
            return i;
        }
    }
    return -1;
}

// Un pixel de QImage::Format_RGB32 ou Format_ARGB32 (0xAARRGGBB dans un mot) vu octet par octet.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr cmsUInt32Number pixel_qt = TYPE_BGRA_8;
#else
constexpr cmsUInt32Number pixel_qt = TYPE_ARGB_8;
#endif

}  // namespace

QColorSpace espace_icc(const QByteArray& profil) {
    if (profil.isEmpty()) {
        return {};
    }
    QColorSpace espace = QColorSpace::fromIccProfile(profil);
    if (espace.isValid()) {
        return espace;
    }
    // Invalide pour Qt, il garde les octets du profil.
    const Profil p = ouvrir(profil);
    return p && intention(p.get()) >= 0 ? espace : QColorSpace();
}

bool espace_connu(const QColorSpace& espace) { return espace.isValid() || !espace.iccProfile().isEmpty(); }

void vers_srgb(QImage& image) {
    const QColorSpace espace = image.colorSpace();
    if (!espace_connu(espace) || espace == QColorSpace(QColorSpace::SRgb) ||
        (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)) {
        return;
    }
    cmsHTRANSFORM transformation = nullptr;
    if (const Profil source = ouvrir(espace.iccProfile()); source) {
        const Profil srgb(cmsCreate_sRGBProfile());
        if (const int i = intention(source.get()); i >= 0 && srgb) {
            transformation = cmsCreateTransform(source.get(), pixel_qt, srgb.get(), pixel_qt, cmsUInt32Number(i), 0);
        }
    }
    if (transformation == nullptr) {
        if (espace.isValid()) {
            image.convertToColorSpace(QColorSpace::SRgb);
        }
        return;
    }
    // Sur place : lcms2 lit chaque pixel avant de l'écrire, et n'écrit pas l'alpha, qui reste
    // intact. Une image à la taille de la fenêtre se partage en bandes entre quelques fils.
    uchar* pixels = image.bits();
    const qsizetype ligne = image.bytesPerLine();
    const int fils =
        image.width() * image.height() < (1 << 18) ? 1 : std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    const int par_bande = (image.height() + fils - 1) / fils;
    const auto convertir = [transformation, ligne, largeur = image.width()](uchar* debut, int lignes) {
        cmsDoTransformLineStride(transformation, debut, debut, cmsUInt32Number(largeur), cmsUInt32Number(lignes),
                                 cmsUInt32Number(ligne), cmsUInt32Number(ligne), 0, 0);
    };
    std::vector<std::future<void>> bandes;
    for (int y = 0; y < image.height(); y += par_bande) {
        bandes.push_back(plus_tard(y > 0, convertir, pixels + y * ligne, std::min(par_bande, image.height() - y)));
    }
    for (std::future<void>& b : bandes) {
        b.get();
    }
    cmsDeleteTransform(transformation);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
}

}  // namespace taquin
