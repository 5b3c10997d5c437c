/*
 * Checks header sizes and turns a policy into a request for the displayed image. Cible reduces in
 * stored orientation through kx and ky, then rendre orients the result; a failed check sets refus_
 * and skips the request.
 */
#include "chargeur/preparation.h"

#include "chargeur/blocs.h"
#include "chargeur/limites.h"
#include "chargeur/orientation.h"

namespace taquin {

// Without overflow: 20000 × 1000 from 1000 bytes exceeds 16384 per row, which is "impossible"
// rather than "too big". The empty result is tested as Echec::aucun.
Decodage verifier_annonce(QSize annoncee, qint64 octets) {
    const qint64 l = annoncee.width();
    const qint64 h = annoncee.height();
    if (l > 0 && h > 0 && l > limites::pixels_par_octet_compresse * octets / h) {
        return Decodage::refus_dimensions(Echec::impossible, l, h);
    }
    if (!limites::dimensions_acceptables(l, h)) {
        return Decodage::refus_dimensions(Echec::trop_grande, l, h);
    }
    return {};
}

Cible::Cible(qint64 octets, const Politique& politique, QSize rangee, QImageIOHandler::Transformations orientation)
    : rangee_(rangee),
      orientation_(orientation),
      entiere_(tourne_d_un_quart(orientation) ? rangee.transposed() : rangee) {
    refus_ = verifier_annonce(rangee, octets);
    if (refus_.echec == Echec::aucun) {
        demander_a(politique);
    }
}

// Without a byte count, only the bounds are checked.
Cible::Cible(const Politique& politique, QSize rangee, QImageIOHandler::Transformations orientation)
    : rangee_(rangee),
      orientation_(orientation),
      entiere_(tourne_d_un_quart(orientation) ? rangee.transposed() : rangee) {
    if (!limites::dimensions_acceptables(rangee.width(), rangee.height())) {
        refus_ = Decodage::refus_dimensions(Echec::trop_grande, rangee.width(), rangee.height());
        return;
    }
    demander_a(politique);
}

void Cible::demander_a(const Politique& politique) {
    demande_ = demander(politique, entiere_);
    if (!demande_.possible()) {
        refus_ = Decodage::refus_dimensions(Echec::taille_voulue, demande_.taille.width(), demande_.taille.height());
    }
}

// The request is in displayed orientation. For a quarter turn, 600 × 800 becomes 800 × 600 on
// stored pixels.
QSize Cible::voulue_rangee() const {
    return tourne_d_un_quart(orientation_) ? demande_.taille.transposed() : demande_.taille;
}

int Cible::kx() const { return cote_bloc(rangee_.width(), voulue_rangee().width()); }

int Cible::ky() const { return cote_bloc(rangee_.height(), voulue_rangee().height()); }

// Works on the stored size, because decoders deliver rows as stored; orientation waits for rendre.
ReducteurBlocs Cible::reducteur(bool alpha, int lignes_en_vol) const {
    return ReducteurBlocs(rangee_, kx(), ky(), alpha, lignes_en_vol);
}

Decodage Cible::rendre(QImage image) const {
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    image = orienter(std::move(image), orientation_);
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    // Carries the displayed whole size and the request, so the delivery can reach the exact size.
    Decodage d = Decodage::reussite(std::move(image), entiere_);
    d.demande = demande_;
    return d;
}

}  // namespace taquin
