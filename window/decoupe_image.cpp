#include "decoupe_image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "densite.h"

namespace taquin {

QImage DecoupeImage::cellule(int k) const {
    if (colonnes_ < 1 || lignes_ < 1 || k < 0 || k >= colonnes_ * lignes_)
        throw std::out_of_range("cellule hors de la grille");
    const QSize t = taille_cellule(taille_logique(source_), colonnes_, lignes_);
    const int colonne = k % colonnes_, ligne = k / colonnes_;
    const double densite = source_.devicePixelRatio();
    if (densite == 1) return source_.copy(colonne * t.width(), ligne * t.height(), t.width(), t.height());
    // Toutes les cellules ont la même taille en pixels, celle de la cellule
    // logique ; chacune commence au plus près de sa place logique.
    auto appareil = [densite](int n) { return static_cast<int>(std::lround(n * densite)); };
    const int largeur = appareil(t.width()), hauteur = appareil(t.height());
    const int x = std::max(0, std::min(appareil(colonne * t.width()), source_.width() - largeur));
    const int y = std::max(0, std::min(appareil(ligne * t.height()), source_.height() - hauteur));
    QImage c = source_.copy(x, y, largeur, hauteur);
    c.setDevicePixelRatio(densite);
    return c;
}

}  // namespace taquin
