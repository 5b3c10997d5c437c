#include "chargeur/formats/jpeg/jpeg.h"

#include "chargeur/formats/jpeg/cmjn.h"
#include "chargeur/formats/jpeg/progressif.h"
#include "chargeur/formats/qt/qt.h"

#include <optional>

namespace taquin {
namespace {

// Vrai si le fichier s'arrête dans ses en-têtes, avant le début des données de l'image (SOS) :
// un segment, ou sa longueur, va au-delà de la fin.
bool entetes_coupes(const SourceOctets& source) {
    qint64 position = 2;
    for (;;) {
        uchar m[4];
        if (source.lire(position, 4, reinterpret_cast<char*>(m)) != 4) {
            return source.taille() - position < 4;
        }
        if (m[0] != 0xFF) {
            return false;  // abîmé, non coupé
        }
        if (m[1] == 0xFF) {
            ++position;  // octet de remplissage
            continue;
        }
        if (m[1] == 0xDA) {
            return false;
        }
        if (m[1] == 0x01 || (m[1] >= 0xD0 && m[1] <= 0xD7)) {
            position += 2;
            continue;
        }
        position += 2 + (m[2] << 8 | m[3]);
        if (position + 2 > source.taille()) {
            return true;
        }
    }
}

}  // namespace

bool est_jpeg(const QByteArray& debut) { return debut.startsWith("\xFF\xD8"); }

Decodage decoder_jpeg(const Entree& entree) {
    if (std::optional<Decodage> progressif =
            decoder_jpeg_progressif(entree.source, entree.appareil, entree.politique)) {
        return std::move(*progressif);
    }
    if (std::optional<Decodage> cmjn = decoder_jpeg_cmjn(entree.source, entree.politique)) {
        return std::move(*cmjn);
    }
    Decodage d = decoder_avec_qt(entree.appareil, entree.source.taille(), LectureQt{"jpeg", true}, entree.politique);
    if (d.echec == Echec::endommagee && entetes_coupes(entree.source)) {
        return Decodage::refus(Echec::tronquee);
    }
    return d;
}

}  // namespace taquin
