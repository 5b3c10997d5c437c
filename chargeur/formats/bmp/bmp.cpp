#include "chargeur/formats/bmp/bmp.h"

#include "chargeur/couleur.h"
#include "chargeur/formats/bmp/entete.h"
#include "chargeur/formats/bmp/pixels.h"
#include "chargeur/formats/bmp/rle.h"
#include "chargeur/formats/png/png.h"
#include "chargeur/formats/qt/qt.h"
#include "chargeur/preparation.h"

#include <QColorSpace>

#include <algorithm>

namespace taquin {
namespace {

// BI_JPEG, BI_PNG : le BMP n'est qu'une enveloppe autour d'un flux PNG (notre lecteur) ou JPEG
// (celui de Qt).
Decodage decoder_flux_integre(const SourceOctets& source, const EnteteBmp& e, const Demande& voulue) {
    const bool png = e.codage == CodageBmp::png;
    const std::optional<QByteArray> flux = source.extraire(e.debut_pixels, e.octets_pixels);
    if (!flux) {
        return Decodage::refus(Echec::lecture);
    }
    const QSize entiere(int(e.largeur), int(e.hauteur));
    // Le flux doit avoir la taille de l'en-tête ; sinon il est lu entier, puis refusé.
    const Politique selon_entete = [&](QSize t) { return t == entiere ? voulue : Demande{t}; };
    Decodage d = !png             ? decoder_avec_qt(*flux, LectureQt{"jpeg"}, selon_entete)
                 : est_png(*flux) ? decoder_png(SourceMemoire(*flux), selon_entete)
                                  : Decodage::refus(Echec::pas_une_image);
    if (d.echec == Echec::pas_une_image) {
        return Decodage::refus(Echec::endommagee, png ? QStringLiteral("flux PNG intégré illisible")
                                                      : QStringLiteral("flux JPEG intégré illisible"));
    }
    if (d.ok() && d.entiere != entiere) {
        return Decodage::refus(Echec::endommagee, QStringLiteral("image intégrée d'une autre taille que l'en-tête"));
    }
    return d;
}

Decodage decoder_selon_codage(const SourceOctets& source, const EnteteBmp& entete, const Cible& cible) {
    switch (entete.codage) {
        case CodageBmp::rgb:
        case CodageBmp::bitfields:
            return decoder_pixels_bmp(source, entete, Reduction{cible.kx(), cible.ky()});
        case CodageBmp::rle4:
        case CodageBmp::rle8:
        case CodageBmp::rle24:
            return decoder_rle_bmp(source, entete, Reduction{cible.kx(), cible.ky()});
        case CodageBmp::jpeg:
        case CodageBmp::png:
            return decoder_flux_integre(source, entete, cible.demande());
    }
    return Decodage::refus(Echec::endommagee);
}

// L'espace de couleur du profil ICC de l'en-tête, que livrer() ramène en sRGB. Un profil que ni Qt
// ni lcms2 ne savent lire est ignoré : les pixels bruts restent la meilleure approximation.
void poser_profil(const QByteArray& profil, QImage& image) {
    if (profil.isEmpty()) {
        return;
    }
    const QColorSpace espace = espace_icc(profil);
    if (espace_connu(espace)) {
        image.setColorSpace(espace);
    }
}

}  // namespace

Decodage decoder_bmp(const SourceOctets& source, const Politique& politique) {
    EnteteBmp entete;
    if (Decodage refus = lire_entete_bmp(source, entete); refus.echec != Echec::aucun) {
        return refus;
    }
    if (Decodage refus = verifier_place_bmp(entete); refus.echec != Echec::aucun) {
        return refus;
    }
    // Les dimensions sont déjà jugées par verifier_place_bmp, aux règles du BMP.
    const Cible cible(politique, QSize(int(entete.largeur), int(entete.hauteur)));
    if (!cible.prete()) {
        return cible.refus();
    }
    Decodage d = decoder_selon_codage(source, entete, cible);
    if (!d.ok()) {
        return d;
    }
    poser_profil(entete.profil_icc, d.image);
    return cible.rendre(std::move(d.image));
}

bool est_bmp(const QByteArray& debut) { return debut.startsWith("BM") || debut.startsWith("BA"); }

Decodage decoder_bmp(const Entree& entree) { return decoder_bmp(entree.source, entree.politique); }

}  // namespace taquin
