#include "boite_image.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>

#include "twips.h"

namespace taquin {

BoiteImage::BoiteImage(Bordure bordure, QWidget* parent) : QWidget(parent), bordure_(bordure) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    const int b = epaisseur_bordure();
    resize(2 * b, 2 * b);
}

void BoiteImage::definir_image(const QImage& image) {
    image_ = image;
    pixmap_ = QPixmap::fromImage(image);
    const int b = epaisseur_bordure();
    resize(image.width() + 2 * b, image.height() + 2 * b);
    update();
}

float BoiteImage::largeur_twips() const { return en_twips(width()); }
float BoiteImage::hauteur_twips() const { return en_twips(height()); }

void BoiteImage::placer(float gauche, float haut) {
    gauche_ = gauche;
    haut_ = haut;
    move(en_pixels(gauche), en_pixels(haut));
}

void BoiteImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int b = epaisseur_bordure();
    // Le fond de la fenêtre paraît partout où l'image ne couvre pas.
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.drawPixmap(b, b, pixmap_);
    if (bordure_ == Bordure::Plate) {
        p.setPen(palette().color(QPalette::Text));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    } else {
        qDrawShadePanel(&p, rect(), palette(), true, b);
    }
}

// Un clic, c'est un appui et un relâchement sur la même boîte.
void BoiteImage::mousePressEvent(QMouseEvent* e) { presse_ = e->button() == Qt::LeftButton; }

void BoiteImage::mouseReleaseEvent(QMouseEvent* e) {
    const bool clic = presse_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    presse_ = false;
    if (clic) emit clique();
}

}  // namespace taquin
