// La densité d'une image (son devicePixelRatio) : une photo gardée avec plus de
// pixels que sa taille logique, pour un écran qui a plus de pixels que de
// pixels logiques. La mise en page, elle, reste en pixels logiques (en twips).
#pragma once

#include <QImage>
#include <QSize>
#include <cmath>

namespace taquin {

// La taille logique d'une image : ses pixels divisés par sa densité, arrondis.
// Une densité d'au moins 1 rend ainsi la taille logique dont l'image a été
// tirée (à moins d'un demi-pixel près).
inline QSize taille_logique(const QImage& image) {
    const double densite = image.devicePixelRatio();
    if (densite == 1) return image.size();
    return {static_cast<int>(std::lround(image.width() / densite)),
            static_cast<int>(std::lround(image.height() / densite))};
}

}  // namespace taquin
