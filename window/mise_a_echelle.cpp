#include "mise_a_echelle.h"

#include <algorithm>
#include <cmath>

#include "boite_image.h"
#include "decoupe_image.h"
#include "grilles.h"
#include "module1.h"
#include "twips.h"

namespace taquin {

bool taille_jouable(QSize pixels) {
    const int bordure = 2 * BoiteImage::epaisseur_bordure(BoiteImage::Bordure::Plate);
    for (const Grille& g : grilles) {
        const QSize cellule = DecoupeImage::taille_cellule(pixels, g.colonnes, g.lignes);
        if (!Module1::disposition_possible(g.lignes, g.colonnes, en_twips(cellule.width() + bordure),
                                           en_twips(cellule.height() + bordure)))
            return false;
    }
    return true;
}

QSize taille_a_jouer(QSize pixels) {
    if (taille_jouable(pixels)) return pixels;
    // Mise à l'échelle sur le plus grand côté, pour qu'un pas d'un pixel y
    // soit le pas le plus fin ; 1 x 1 se joue toujours. Se jouer est une
    // propriété monotone de la taille.
    const bool large = pixels.width() >= pixels.height();
    const int long_cote = large ? pixels.width() : pixels.height();
    const int court_cote = large ? pixels.height() : pixels.width();
    auto a_taille = [&](int n) {
        const int autre = std::max(1, static_cast<int>(std::lround(static_cast<double>(court_cote) * n / long_cote)));
        return large ? QSize(n, autre) : QSize(autre, n);
    };
    int oui = 1, non = long_cote;
    while (non - oui > 1) {
        const int milieu = oui + (non - oui) / 2;
        (taille_jouable(a_taille(milieu)) ? oui : non) = milieu;
    }
    return a_taille(oui);
}

}  // namespace taquin
