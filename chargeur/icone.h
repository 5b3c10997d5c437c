#pragma once
// Les icônes Windows (ICO, CUR), dont le lecteur d'icônes de Qt montre la première image du
// répertoire. Quand c'est un PNG (les grandes icônes depuis Windows Vista ; rien n'en borne la
// taille), notre lecteur PNG le lit à sa place, réduit à mesure ; les images BMP d'une icône,
// petites, restent au lecteur de Qt.
#include "source.h"

#include <QByteArray>

#include <optional>

namespace taquin {

// Le PNG qui est la première image de l'icône `source` (dont `debut` sont les premiers octets),
// tel que le répertoire le situe ; std::nullopt pour un autre fichier ou une autre image.
std::optional<SourcePartie> png_d_une_icone(const SourceOctets& source, const QByteArray& debut);

}  // namespace taquin
