#pragma once
// Décodage par les lecteurs d'images de Qt : tout ce qui n'est pas un BMP (PNG, JPEG, GIF…),
// et les flux PNG ou JPEG qu'un BMP peut contenir.
#include "decodage.h"

#include <QByteArray>

namespace taquin {

// `format_impose` (« png », « jpeg ») exige ce format ; vide, le format est reconnu au
// contenu, puis à défaut d'après `suffixe` (extension du nom de fichier, en minuscules).
// Les dimensions annoncées par l'en-tête sont vérifiées avant tout décodage.
Decodage decoder_avec_qt(const QByteArray& octets, const QByteArray& format_impose, const QByteArray& suffixe = {});

}  // namespace taquin
