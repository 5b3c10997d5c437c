// Une boîte d'image : elle montre son image depuis son coin haut gauche dans
// une bordure et prend la taille logique de l'image (ses pixels divisés par sa
// densité) plus la bordure, aussitôt, même cachée. Sa place est gardée en
// twips exactement telle qu'elle a été fixée.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace taquin {

class BoiteImage : public QWidget {
    Q_OBJECT

public:
    enum class Bordure { Plate, Relief };  // 1 pixel plat, 2 pixels en relief

    BoiteImage(Bordure bordure, QWidget* parent);

    void definir_image(const QImage& image);
    const QImage& image() const { return image_; }

    static int epaisseur_bordure(Bordure b) { return b == Bordure::Plate ? 1 : 2; }
    int epaisseur_bordure() const { return epaisseur_bordure(bordure_); }

    float largeur_twips() const;
    float hauteur_twips() const;
    float gauche_twips() const { return gauche_; }
    float haut_twips() const { return haut_; }
    void placer(float gauche, float haut);

signals:
    void clique();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void preparer_pixmap();

    Bordure bordure_;
    QImage image_;
    QPixmap pixmap_;  // l'image à peindre, opaque : une image transparente y est posée sur fond_
    QColor fond_;
    float gauche_ = 0;
    float haut_ = 0;
    bool presse_ = false;
};

}  // namespace taquin
