// A picture box: it shows its picture from its top-left corner inside a
// border and takes the picture's size plus the border, at once, even while
// hidden. Its place is kept in twips exactly as it was set.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace taquin {

class BoiteImage : public QWidget {
    Q_OBJECT

public:
    enum class Bordure { Plate, Relief };  // 1 pixel flat, 2 pixels 3-D

    BoiteImage(Bordure bordure, QWidget* parent);

    void definir_image(const QImage& image);
    const QImage& image() const { return image_; }

    int epaisseur_bordure() const { return bordure_ == Bordure::Plate ? 1 : 2; }
    static int epaisseur_bordure(Bordure b) { return b == Bordure::Plate ? 1 : 2; }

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
    Bordure bordure_;
    QImage image_;
    QPixmap pixmap_;
    float gauche_ = 0;
    float haut_ = 0;
    bool presse_ = false;
};

}  // namespace taquin
