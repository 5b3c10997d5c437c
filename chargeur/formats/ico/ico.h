#pragma once
// Les icônes Windows (ICO, CUR) : la plus grande image du répertoire (à taille égale, la plus
// profonde), comme les visionneuses la montrent ; sa taille est lue dans ses propres données, le
// répertoire ne disant pas plus de 256 pixels. Quand c'est un PNG (les grandes icônes depuis
// Windows Vista ; rien n'en borne la taille), notre lecteur PNG le lit, dans sa partie du fichier,
// réduit à mesure ; une image BMP d'icône (256 pixels de côté au plus, avec son masque) est lue
// par le lecteur d'icônes de Qt, à qui l'on demande cette image-là.
#include "chargeur/decodage.h"
#include "chargeur/entree.h"

#include <QByteArray>

namespace taquin {

// Les deux formats de la table, d'après le type du répertoire : 1 pour une icône, 2 pour un
// curseur, suivi d'un nombre d'images non nul.
bool est_ico(const QByteArray& debut);
bool est_cur(const QByteArray& debut);

Decodage decoder_icone(const Entree& entree);

}  // namespace taquin
