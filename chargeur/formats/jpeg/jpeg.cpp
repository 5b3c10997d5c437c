#include "chargeur/formats/jpeg/jpeg.h"

#include "chargeur/formats/jpeg/cmjn.h"
#include "chargeur/formats/jpeg/progressif.h"
#include "chargeur/formats/qt/qt.h"

#include <optional>

namespace taquin {

bool est_jpeg(const QByteArray& debut) { return debut.startsWith("\xFF\xD8"); }

Decodage decoder_jpeg(const Entree& entree) {
    if (std::optional<Decodage> progressif =
            decoder_jpeg_progressif(entree.source, entree.appareil, entree.politique)) {
        return std::move(*progressif);
    }
    if (std::optional<Decodage> cmjn = decoder_jpeg_cmjn(entree.source, entree.politique)) {
        return std::move(*cmjn);
    }
    return decoder_avec_qt(entree.appareil, entree.source.taille(), LectureQt{"jpeg", true}, entree.politique);
}

}  // namespace taquin
