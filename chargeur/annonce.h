#pragma once
// Les refus qu'un lecteur prononce avant de décoder : des dimensions annoncées que le fichier ne
// peut pas contenir ou que le chargeur n'accepte pas, une demande impossible.
#include "decodage.h"
#include "limites.h"

namespace taquin {

// Refus des dimensions qu'un en-tête annonce pour `octets` octets de fichier ; un Decodage sans
// échec si elles passent.
inline Decodage verifier_annonce(QSize annoncee, qint64 octets) {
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

inline Decodage refus_demande(const Demande& d) {
    return Decodage::refus_dimensions(Echec::taille_voulue, d.taille.width(), d.taille.height());
}

}  // namespace taquin
