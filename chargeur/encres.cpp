#include "chargeur/encres.h"

#include "chargeur/plus_tard.h"

#include <lcms2.h>

namespace taquin {
namespace {

// La transformation du profil CMJN `icc` vers le sRGB ; nulle si le profil manque, n'est pas un
// profil CMJN ou que lcms2 le refuse.
void* transformation_vers_srgb(QByteArray icc, bool inversees) {
    if (icc.isEmpty()) {
        return nullptr;
    }
    cmsHPROFILE cmjn = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (cmjn == nullptr) {
        return nullptr;
    }
    cmsHTRANSFORM t = nullptr;
    if (cmsGetColorSpace(cmjn) == cmsSigCmykData) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        if (srgb != nullptr) {
            t = cmsCreateTransform(cmjn, inversees ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                   0);
            cmsCloseProfile(srgb);
        }
    }
    cmsCloseProfile(cmjn);
    return t;
}

// La formule du lecteur JPEG de Qt, sur les valeurs telles que rangées, marqueur Adobe ou non.
void comme_qt(const uchar* cmjn, uchar* rgb, int n) {
    for (int i = 0; i < n; ++i, cmjn += 4, rgb += 3) {
        const int k = cmjn[3];
        rgb[0] = uchar(k * cmjn[0] / 255);
        rgb[1] = uchar(k * cmjn[1] / 255);
        rgb[2] = uchar(k * cmjn[2] / 255);
    }
}

}  // namespace

Encres::Encres(const QByteArray& icc, bool inversees, bool ailleurs) : icc_(icc) {
    if (!icc_.isEmpty()) {
        a_venir_ = plus_tard(ailleurs, transformation_vers_srgb, icc_, inversees);
    }
}

Encres::~Encres() {
    if (par_profil()) {
        cmsDeleteTransform(transformation_);
    }
}

bool Encres::par_profil() {
    if (a_venir_.valid()) {
        transformation_ = a_venir_.get();
    }
    return transformation_ != nullptr;
}

void Encres::vers_rgb(const uchar* cmjn, uchar* rgb, int n) const {
    if (transformation_ != nullptr) {
        cmsDoTransform(transformation_, cmjn, rgb, cmsUInt32Number(n));
    } else {
        comme_qt(cmjn, rgb, n);
    }
}

QColorSpace Encres::espace() { return QColorSpace(QColorSpace::SRgb); }

}  // namespace taquin
