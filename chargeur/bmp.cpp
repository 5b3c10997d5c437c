/*
 * Decodes a BMP held in memory. The header is read first, then checked to confirm its pixel data
 * fits. Next the decode is routed by compression type: uncompressed and bitfield pixels, RLE
 * streams, or a PNG or JPEG stream wrapped inside the file. Each path returns a Decodage. On
 * success, an embedded ICC profile converts the pixels to sRGB.
 */
#include "bmp.h"

#include "bmp_entete.h"
#include "bmp_pixels.h"
#include "bmp_rle.h"
#include "lecteurs_qt.h"

#include <QColorSpace>

namespace taquin {
namespace {

// BI_JPEG, BI_PNG : le BMP n'est qu'une enveloppe autour d'un flux que Qt sait lire.
Decodage decoder_flux_integre(const QByteArray& octets, const EnteteBmp& e) {
    const bool png = e.codage == CodageBmp::png;
    // fromRawData does not copy, so `flux` points into `octets` and is valid only while the
    // caller's buffer lives.
    const QByteArray flux = QByteArray::fromRawData(octets.constData() + e.debut_pixels, qsizetype(e.octets_pixels));
    Decodage d = decoder_avec_qt(flux, png ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg"));
    // The outer header already identified a BMP, so an embedded stream Qt cannot read counts as
    // damage rather than "not an image".
    if (d.echec == Echec::pas_une_image) {
        return Decodage::refus(Echec::endommagee, png ? QStringLiteral("flux PNG intégré illisible")
                                                      : QStringLiteral("flux JPEG intégré illisible"));
    }
    // The embedded image must match the outer header's dimensions, or the two disagree about what
    // the file is.
    if (d.ok() && (d.image.width() != e.largeur || d.image.height() != e.hauteur)) {
        return Decodage::refus(Echec::endommagee, QStringLiteral("image intégrée d'une autre taille que l'en-tête"));
    }
    return d;
}

Decodage decoder_selon_codage(const QByteArray& octets, const EnteteBmp& entete) {
    switch (entete.codage) {
        case CodageBmp::rgb:
        case CodageBmp::bitfields:
            return decoder_pixels_bmp(octets, entete);
        case CodageBmp::rle4:
        case CodageBmp::rle8:
        case CodageBmp::rle24:
            return decoder_rle_bmp(octets, entete);
        case CodageBmp::jpeg:
        case CodageBmp::png:
            return decoder_flux_integre(octets, entete);
    }
    // Reached only for a codage value outside the listed cases.
    return Decodage::refus(Echec::endommagee);
}

// Ramène les couleurs en sRGB, l'espace dans lequel le jeu affiche tout. Un profil que Qt ne
// sait pas lire est ignoré : les pixels bruts restent la meilleure approximation.
void appliquer_profil(const QByteArray& profil, QImage& image) {
    if (profil.isEmpty()) {
        return;
    }
    const QColorSpace espace = QColorSpace::fromIccProfile(profil);
    // Skipping an already-sRGB space avoids a pointless conversion.
    if (espace.isValid() && espace != QColorSpace(QColorSpace::SRgb)) {
        image.setColorSpace(espace);
        image.convertToColorSpace(QColorSpace::SRgb);
    }
}

}  // namespace

Decodage decoder_bmp(const QByteArray& octets) {
    EnteteBmp entete;
    if (Decodage refus = lire_entete_bmp(octets, entete); refus.echec != Echec::aucun) {
        return refus;
    }
    // Placement is checked before any pixel is read, so the decoders below can index the buffer
    // without bounds checks of their own.
    if (Decodage refus = verifier_place_bmp(entete); refus.echec != Echec::aucun) {
        return refus;
    }
    Decodage d = decoder_selon_codage(octets, entete);
    if (d.ok()) {
        appliquer_profil(entete.profil_icc, d.image);
    }
    return d;
}

}  // namespace taquin
