#include "taille_de_jeu.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "boite_image.h"
#include "decoupe_image.h"
#include "module1.h"
#include "twips.h"

namespace taquin {

namespace {

const int bordure_vue = 2 * BoiteImage::epaisseur_bordure(BoiteImage::Bordure::Plate);

// La plus grande taille, aux proportions de `pixels` et pas plus grande, qui
// convient ; 1 x 1 est pris si rien ne convient. La recherche se fait sur le
// plus grand côté, pour qu'un pas d'un pixel y soit le pas le plus fin ;
// convenir doit être une propriété monotone de la taille.
QSize plus_grande(QSize pixels, const std::function<bool(QSize)>& convient) {
    const bool large = pixels.width() >= pixels.height();
    const int long_cote = large ? pixels.width() : pixels.height();
    const int court_cote = large ? pixels.height() : pixels.width();
    auto a_taille = [&](int n) {
        const int autre = std::max(1, static_cast<int>(std::lround(static_cast<double>(court_cote) * n / long_cote)));
        return large ? QSize(n, autre) : QSize(autre, n);
    };
    int oui = 1, non = long_cote;
    while (non - oui > 1) {
        const int milieu = oui + (non - oui) / 2;
        (convient(a_taille(milieu)) ? oui : non) = milieu;
    }
    return a_taille(oui);
}

}  // namespace

bool taille_jouable(QSize pixels) {
    for (const Grille& g : grilles) {
        const QSize cellule = DecoupeImage::taille_cellule(pixels, g.colonnes, g.lignes);
        if (!Module1::disposition_possible(g.lignes, g.colonnes, en_twips(cellule.width() + bordure_vue),
                                           en_twips(cellule.height() + bordure_vue)))
            return false;
    }
    return true;
}

QSize zone_cliente(QSize logique, const Grille& g) {
    // La vue 0 prend la cellule 0 et sa bordure ; la fenêtre, la taille que le moteur lui donne.
    const QSize cellule = DecoupeImage::taille_cellule(logique, g.colonnes, g.lignes);
    const auto [largeur, hauteur] = Module1::taille_form(g.lignes, g.colonnes, en_twips(cellule.width() + bordure_vue),
                                                         en_twips(cellule.height() + bordure_vue));
    return {en_pixels(largeur), en_pixels(hauteur)};
}

QRect fenetre_entiere(QSize logique, const Grille& g, const Ecran& e) {
    const QSize client = zone_cliente(logique, g);
    const int largeur = std::max(client.width(), e.largeur_min);
    // Form_Load place la fenêtre (son cadre) de sorte que la zone cliente
    // commence à e.client quand il n'y a pas de cadre : la barre de menus est
    // au-dessus, le cadre autour de l'ensemble.
    return QRect(e.client.x(), e.client.y() - e.barre_menus, e.cadre.left() + largeur + e.cadre.right(),
                 e.cadre.top() + e.barre_menus + client.height() + e.cadre.bottom());
}

bool tient_sur_ecran(QSize logique, const Ecran& e) {
    // La place est fixe : seuls les bords droit et bas dépendent de l'image.
    for (const Grille& g : grilles) {
        const QRect f = fenetre_entiere(logique, g, e);
        if (f.right() > e.disponible.right() || f.bottom() > e.disponible.bottom()) return false;
    }
    return true;
}

int facteur_agrandissement(QSize logique) {
    if (logique.isEmpty()) return 1;
    auto assez_grandes = [](QSize s) {
        for (const Grille& g : grilles) {
            const QSize c = DecoupeImage::taille_cellule(s, g.colonnes, g.lignes);
            if (c.width() < cote_case_min || c.height() < cote_case_min) return false;
        }
        return true;
    };
    int k = 1;
    while (!assez_grandes(logique * k))
        ++k;  // au plus 6 x 16 : un seul pixel devient 96 x 96
    return k;
}

TailleDeJeu taille_de_jeu(QSize entiere, const Ecran& e) {
    TailleDeJeu t;
    t.logique = t.pixels = entiere;
    if (entiere.isEmpty()) return t;
    auto convient = [&e](QSize s) { return taille_jouable(s) && tient_sur_ecran(s, e); };

    // Trop petite : les pixels répétés, jamais au-delà de ce qui tient.
    for (int k = facteur_agrandissement(entiere); k > 1; --k) {
        if (convient(entiere * k)) {
            t.logique = t.pixels = entiere * k;
            t.agrandie = true;
            return t;
        }
    }
    if (convient(entiere)) return t;

    // Trop grande : la mise en page à la plus grande taille logique qui
    // convient, l'image à autant de pixels que l'écran en montre sur cette
    // taille, sans dépasser ceux du fichier.
    t.logique = plus_grande(entiere, convient);
    const double densite = std::max(1.0, std::min({e.densite, static_cast<double>(entiere.width()) / t.logique.width(),
                                                   static_cast<double>(entiere.height()) / t.logique.height()}));
    t.densite = densite;
    t.pixels = densite == 1 ? t.logique
                            : QSize(static_cast<int>(std::lround(t.logique.width() * densite)),
                                    static_cast<int>(std::lround(t.logique.height() * densite)));
    return t;
}

}  // namespace taquin
