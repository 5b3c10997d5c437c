/*
 * Gathers the window's screen, menu bar and window-manager frame into an Ecran, measuring the
 * frame only once the window is shown.
 */
#include "ecran_fenetre.h"

#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace taquin {

Ecran ecran_de(const QWidget& fenetre, const QMenuBar& barre, QPoint client) {
    Ecran e;
    e.client = client;
    if (const QScreen* s = fenetre.screen()) {
        e.disponible = s->availableGeometry();
        e.densite = s->devicePixelRatio();
    }
    e.largeur_min = barre.sizeHint().width();
    // Menu bar height at the width the window will have, never narrower than the bar's own hint; a
    // non-positive answer falls back to the hint's height.
    const int hauteur = barre.heightForWidth(std::max(fenetre.width(), e.largeur_min));
    e.barre_menus = hauteur > 0 ? hauteur : barre.sizeHint().height();
    if (fenetre.isVisible()) {
        const QRect g = fenetre.geometry(), f = fenetre.frameGeometry();
        // Each margin is the frame's overhang past the client area, e.g. geometry left 105 against
        // frame left 100 gives 5.
        e.cadre = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    } else {
        e.cadre = cadre_par_defaut;
    }
    return e;
}

}  // namespace taquin
