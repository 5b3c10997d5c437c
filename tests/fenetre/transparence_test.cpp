// Une photo transparente par endroits, prise comme le joueur la prend : le plateau, chaque
// pièce et le modèle la montrent sur le même fond, celui de la fenêtre, quoi qu'il y ait eu
// là avant et autant de fois qu'ils sont repeints ; les bordures des pièces restent visibles.
#include <QPalette>
#include <QTemporaryDir>

#include "fenetre_essai.h"

using namespace taquin;
using namespace taquin::essai;

namespace {

// Quatre bandes de 40 pixels de large, une par colonne de la grille 4x4 : opaque,
// transparente, à demi transparente, au quart opaque.
struct Bande {
    QRgb couleur;
    int alpha;
};
const Bande bandes[] = {{qRgb(200, 30, 30), 255}, {qRgb(0, 255, 0), 0}, {qRgb(20, 40, 220), 128}, {qRgb(0, 0, 0), 64}};

QImage photo_transparente() {
    QImage image(160, 120, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Bande& b = bandes[x / 40];
            image.setPixel(x, y, qRgba(qRed(b.couleur), qGreen(b.couleur), qBlue(b.couleur), b.alpha));
        }
    return image;
}

// La bande posée sur le fond, à l'arrondi près.
QRgb sur_fond(const Bande& b, QColor fond) {
    const auto canal = [&](int c, int f) { return (c * b.alpha + f * (255 - b.alpha) + 127) / 255; };
    return qRgb(canal(qRed(b.couleur), fond.red()), canal(qGreen(b.couleur), fond.green()),
                canal(qBlue(b.couleur), fond.blue()));
}

bool proches(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
           std::abs(qBlue(a) - qBlue(b)) <= 1;
}

std::string rgb(QRgb c) {
    return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
}

// Le widget peint deux fois sur ce qu'il y avait avant (du magenta) ; les deux peintures doivent
// donner la même chose.
QImage peint_deux_fois(QWidget& w) {
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    w.render(&image);
    const QImage premiere = image.copy();
    w.render(&image);
    EXPECT_EQ(image, premiere) << "la seconde peinture change l'image";
    return image;
}

class Transparence : public Fenetre {
protected:
    QTemporaryDir dossier;

    void charger() {
        const QString chemin = dossier.filePath(QStringLiteral("transparente.png"));
        ASSERT_TRUE(photo_transparente().save(chemin, "PNG"));
        ASSERT_TRUE(f->changer_photo(chemin));
        ASSERT_TRUE(interactions.messages.empty());
        ASSERT_EQ(f->pict_modèle->image().size(), QSize(160, 120));
    }
};

}  // namespace

TEST_F(Transparence, PlateauPiecesEtModeleMontrentLaPhotoSurLeFondDeLaFenetre) {
    // La palette du système, puis une autre au fond crème : le fond suit la palette.
    for (const QColor fond_voulu : {QColor(), QColor(250, 240, 200)}) {
        if (fond_voulu.isValid()) {
            QPalette palette = f->palette();
            palette.setColor(QPalette::Base, fond_voulu);
            f->setPalette(palette);
        }
        SCOPED_TRACE(fond_voulu.isValid() ? "fond crème" : "palette du système");
        charger();
        const QColor fond = f->palette().color(QPalette::Base);
        const QRgb bordure = f->palette().color(QPalette::Text).rgb();
        f->show();

        // Chaque pièce (la case 0 est vide) : sa bande, jusqu'au bord ; autour, la bordure.
        std::map<int, QRgb> pieces;  // la couleur montrée, par bande
        for (int k = 1; k < 16; ++k) {
            BoiteImage* v = vue(k);
            ASSERT_TRUE(vue_montree(k));
            ASSERT_EQ(v->size(), QSize(42, 32));
            const QImage image = peint_deux_fois(*v);
            const int j = k % 4;
            const QRgb attendu = sur_fond(bandes[j], fond);
            for (const QPoint p : {QPoint(21, 16), QPoint(1, 1), QPoint(1, 16), QPoint(40, 30)})
                EXPECT_TRUE(proches(image.pixel(p), attendu))
                    << "pièce " << k << " en " << p.x() << "," << p.y() << " : " << rgb(image.pixel(p))
                    << " au lieu de " << rgb(attendu);
            for (const QPoint p : {QPoint(0, 0), QPoint(0, 16), QPoint(21, 0), QPoint(41, 31)})
                EXPECT_EQ(image.pixel(p), bordure) << "pièce " << k << ", bordure en " << p.x() << "," << p.y();
            if (pieces.count(j)) {
                EXPECT_EQ(image.pixel(21, 16), pieces[j]) << "pièce " << k;
            }
            pieces[j] = image.pixel(21, 16);
        }
        // Le bord d'une pièce transparente se voit : le fond n'est pas la couleur de la bordure.
        EXPECT_NE(pieces[1], bordure);

        // « Montrer modèle » : la photo entière, chaque bande de la couleur de ses pièces.
        f->mnu_fich_montr_mod_Click();
        ASSERT_TRUE(f->pict_modèle->isVisibleTo(f.get()));
        const QImage modele = peint_deux_fois(*f->pict_modèle);
        const int b = f->pict_modèle->epaisseur_bordure();
        for (int j = 0; j < 4; ++j)
            for (const QPoint p : {QPoint(40 * j + 20, 60), QPoint(40 * j, 0), QPoint(40 * j + 39, 119)})
                EXPECT_EQ(modele.pixel(p + QPoint(b, b)), pieces[j])
                    << "modèle, bande " << j << " en " << p.x() << "," << p.y();
        f->mnu_fich_montr_mod_Click();
    }
}

// La photographie du jeu est opaque : ses pièces et son modèle la montrent pixel pour pixel.
TEST_F(Fenetre, LaPhotographieDuJeuResteTelleQuelle) {
    f->show();
    const QImage cellule = f->PictureClip1.cellule(5).convertToFormat(QImage::Format_RGB32);
    const QImage piece = peint_deux_fois(*vue(5)).copy(1, 1, cellule.width(), cellule.height());
    EXPECT_EQ(piece, cellule);
    f->mnu_fich_montr_mod_Click();
    const QImage modele = f->pict_modèle->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(peint_deux_fois(*f->pict_modèle).copy(2, 2, modele.width(), modele.height()), modele);
}
