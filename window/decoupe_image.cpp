#include "decoupe_image.h"

#include <stdexcept>

namespace taquin {

QImage DecoupeImage::cellule(int k) const {
    if (colonnes_ < 1 || lignes_ < 1 || k < 0 || k >= colonnes_ * lignes_)
        throw std::out_of_range("cellule hors de la grille");
    const QSize t = taille_cellule(source_.size(), colonnes_, lignes_);
    return source_.copy((k % colonnes_) * t.width(), (k / colonnes_) * t.height(), t.width(), t.height());
}

}  // namespace taquin
