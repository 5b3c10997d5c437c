// PictureClip1: holds a source picture and cuts it into a grid of equal
// cells, counted row by row from the top left. The remainder of a width or
// height that the grid does not divide is dropped at the right and bottom.
#pragma once

#include <QImage>
#include <QSize>

namespace taquin {

class DecoupeImage {
public:
    void definir_source(QImage source) { source_ = std::move(source); }
    const QImage& source() const { return source_; }
    void definir_colonnes(int n) { colonnes_ = n; }
    void definir_lignes(int n) { lignes_ = n; }

    static QSize taille_cellule(QSize source, int colonnes, int lignes) {
        return {source.width() / colonnes, source.height() / lignes};
    }
    QImage cellule(int k) const;

private:
    QImage source_;
    int colonnes_ = 1;
    int lignes_ = 1;
};

}  // namespace taquin
