#pragma once
// Les icônes Windows (ICO, CUR) : la première image du répertoire, comme le lecteur d'icônes de Qt
// la montre. Quand c'est un PNG (les grandes icônes depuis Windows Vista ; rien n'en borne la
// taille), notre lecteur PNG le lit à sa place, dans sa partie du fichier, réduit à mesure ; les
// images BMP d'une icône, petites, restent au lecteur de Qt.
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
