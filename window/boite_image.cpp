#include "boite_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include "densite.h"
#include "twips.h"

namespace taquin {

BoiteImage::BoiteImage(Bordure bordure, QWidget* parent) : QWidget(parent), bordure_(bordure) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    const int b = epaisseur_bordure();
    resize(2 * b, 2 * b);
}

namespace {

// L'image posée sur le fond : opaque, les mêmes pixels là où elle l'est déjà.
QImage sur_fond(const QImage& image, const QColor& fond) {
    QImage source = image;
    source.setDevicePixelRatio(1);
    QImage r(source.size(), QImage::Format_RGB32);
    r.fill(fond);
    QPainter p(&r);
    p.drawImage(0, 0, source);
    p.end();
    r.setDevicePixelRatio(image.devicePixelRatio());
    return r;
}

}  // namespace

// Le fond de la fenêtre (la couleur Base de la palette, celle des fonds de
// fenêtre du système, qui paraît aussi où l'image ne couvre pas la boîte) est
// posé sous une image transparente, une fois, dans l'image que la boîte
// peint : celle-ci est alors opaque, si bien que chaque peinture couvre tous
// les pixels de la boîte (elle se dit opaque), sans rien mêler à ce qui était
// là avant ni à la couleur de la bordure. Le fond est posé ici plutôt qu'au
// chargement : les pièces et le modèle, qui passent tous par ici, montrent le
// même, celui de la palette du moment, et l'image gardée reste celle du
// fichier. Il n'est pas peint sous l'image à chaque fois : à une densité
// fractionnaire, l'image agrandie peut s'arrêter un pixel de l'appareil avant
// le rectangle logique, et ce pixel doit rester celui de la bordure. Si la
// palette change, l'image est reposée sur le nouveau fond à la peinture suivante.
void BoiteImage::preparer_pixmap() {
    fond_ = palette().color(QPalette::Base);
    pixmap_ = QPixmap::fromImage(image_.hasAlphaChannel() ? sur_fond(image_, fond_) : image_);
}

void BoiteImage::definir_image(const QImage& image) {
    image_ = image;
    preparer_pixmap();
    const int b = epaisseur_bordure();
    const QSize logique = taille_logique(image);
    resize(logique.width() + 2 * b, logique.height() + 2 * b);
    update();
}

float BoiteImage::largeur_twips() const { return en_twips(width()); }
float BoiteImage::hauteur_twips() const { return en_twips(height()); }

void BoiteImage::placer(float gauche, float haut) {
    gauche_ = gauche;
    haut_ = haut;
    move(en_pixels(gauche), en_pixels(haut));
}

namespace {

// Le creux de `largeur` pixels que dessinerait qDrawShadePanel, fait de
// rectangles pleins : l'ombre en haut et à gauche, la lumière, peinte
// ensuite, en bas et à droite.
void peindre_creux(QPainter& p, const QRect& r, const QPalette& palette, int largeur) {
    const QColor ombre = palette.color(QPalette::Dark);
    const QColor lumiere = palette.color(QPalette::Light);
    const int l = r.width(), h = r.height();
    for (int i = 0; i < largeur; ++i) {
        p.fillRect(QRect(r.x(), r.y() + i, l - 1 - i, 1), ombre);
        p.fillRect(QRect(r.x() + i, r.y(), 1, h - 1 - i), ombre);
    }
    for (int i = 0; i < largeur; ++i) {
        p.fillRect(QRect(r.x() + i, r.bottom() - i, l - i, 1), lumiere);
        p.fillRect(QRect(r.right() - i, r.y() + i, 1, h - largeur - i), lumiere);
    }
}

}  // namespace

// Tout est peint en rectangles pleins aux coordonnées logiques entières, la
// bordure d'abord, l'image par-dessus : à toute densité, même fractionnaire,
// deux rectangles qui se touchent s'arrondissent au même pixel de l'appareil,
// si bien qu'aucun filet du fond ne reste entre la bordure et l'image. Une
// image plus dense que l'écran logique est montrée à la densité de l'écran.
void BoiteImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int b = epaisseur_bordure();
    if (bordure_ == Bordure::Plate)
        p.fillRect(rect(), palette().color(QPalette::Text));
    else
        peindre_creux(p, rect(), palette(), b);
    const QRect interieur = rect().adjusted(b, b, -b, -b);
    if (image_.hasAlphaChannel() && palette().color(QPalette::Base) != fond_) preparer_pixmap();
    const QSize logique = taille_logique(image_);
    const QRect zone_image = QRect(QPoint(b, b), logique).intersected(interieur);
    // Le fond de la fenêtre paraît partout où l'image ne couvre pas (et sous ses
    // parties transparentes, posé dans pixmap_).
    for (const QRect& r : QRegion(interieur).subtracted(zone_image))
        p.fillRect(r, palette().color(QPalette::Base));
    if (zone_image.isEmpty()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, pixmap_.devicePixelRatio() != 1);
    const QRectF source(0, 0, static_cast<double>(pixmap_.width()) * zone_image.width() / logique.width(),
                        static_cast<double>(pixmap_.height()) * zone_image.height() / logique.height());
    p.drawPixmap(QRectF(zone_image), pixmap_, source);
}

// Un clic, c'est un appui et un relâchement sur la même boîte.
void BoiteImage::mousePressEvent(QMouseEvent* e) { presse_ = e->button() == Qt::LeftButton; }

void BoiteImage::mouseReleaseEvent(QMouseEvent* e) {
    const bool clic = presse_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    presse_ = false;
    if (clic) emit clique();
}

}  // namespace taquin
