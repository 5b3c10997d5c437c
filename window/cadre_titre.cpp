#include "cadre_titre.h"

#include <QPainter>
#include <QStyle>

#include "twips.h"

namespace taquin {

namespace {
constexpr int retrait_legende = 8;  // du bord gauche au début de la légende
constexpr int marge_legende = 2;    // de part et d'autre du texte, où le trait s'interrompt
}  // namespace

CadreTitre::CadreTitre(const QString& legende, QWidget* parent) : QGroupBox(legende, parent) {}

void CadreTitre::placer(float gauche, float haut, float largeur, float hauteur) {
    largeur_ = largeur;
    hauteur_ = hauteur;
    setGeometry(en_pixels(gauche), en_pixels(haut), en_pixels(largeur), en_pixels(hauteur));
}

void CadreTitre::fixer_largeur(float twips) {
    largeur_ = twips;
    resize(en_pixels(twips), height());
}

void CadreTitre::fixer_hauteur(float twips) {
    hauteur_ = twips;
    resize(width(), en_pixels(twips));
}

// Le trait passe au milieu de la hauteur du texte.
int CadreTitre::haut_trait() const { return fontMetrics().height() / 2; }

QRect CadreTitre::zone_legende() const {
    const QFontMetrics fm = fontMetrics();
    return {retrait_legende, 0, fm.horizontalAdvance(title()) + 2 * marge_legende, fm.height()};
}

// Un cadre gravé, comme les cadres classiques : un trait sombre doublé d'un
// trait clair, en rectangles pleins pour rester net à toute densité. Le style
// Fusion ne sert pas ici : il descend son cadre de toute la hauteur du texte.
void CadreTitre::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, haut_trait(), 0, 0);
    const QColor sombre = palette().color(QPalette::Dark);
    const QColor clair = palette().color(QPalette::Light);
    const int l = r.width(), h = r.height(), x = r.x(), y = r.y();
    p.fillRect(QRect(x, y, l - 1, 1), sombre);
    p.fillRect(QRect(x, y, 1, h - 1), sombre);
    p.fillRect(QRect(x, y + h - 2, l - 1, 1), sombre);
    p.fillRect(QRect(x + l - 2, y, 1, h - 1), sombre);
    p.fillRect(QRect(x + 1, y + 1, l - 3, 1), clair);
    p.fillRect(QRect(x + 1, y + 1, 1, h - 3), clair);
    p.fillRect(QRect(x, y + h - 1, l, 1), clair);
    p.fillRect(QRect(x + l - 1, y, 1, h), clair);

    // La légende efface le trait sous elle, du fond de la fenêtre.
    const QRect legende = zone_legende();
    p.fillRect(legende, palette().color(QPalette::Window));
    style()->drawItemText(&p, legende.adjusted(marge_legende, 0, -marge_legende, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}

}  // namespace taquin
