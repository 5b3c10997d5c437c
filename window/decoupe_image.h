// PictureClip1 : garde une image source et la découpe en une grille de
// cellules égales, comptées ligne par ligne depuis le coin haut gauche. Le reste
// d'une largeur ou d'une hauteur que la grille ne divise pas est perdu à droite et en bas.
// Les cellules sont comptées en pixels logiques ; une source plus dense que
// cela (devicePixelRatio) est découpée en pixels de l'appareil, et chaque
// cellule garde sa densité.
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

    // La taille logique d'une cellule d'une source de cette taille logique.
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
