/*
 * Tests the window just after construction. Covered are the title and icon, the solved 4x4 board,
 * which frames and views are visible, the resource images, sizes and places in twips at 15 per
 * pixel, the cursors, and how the controles() accessors read views back. Images are compared in
 * RGB32 so only pixels matter.
 */
#include "fenetre_essai.h"

#include <QFile>
#include <QMenuBar>
#include <QPainter>

#include "ressources.h"

using namespace taquin;
using namespace taquin::essai;

namespace {
QImage ressource(const char* chemin) {
    // Converting to RGB32 keeps QImage equality from failing on a mere format difference.
    return QImage(QString::fromLatin1(chemin)).convertToFormat(QImage::Format_RGB32);
}
}  // namespace

TEST_F(Fenetre, EtatAuPremierAffichage) {
    EXPECT_EQ(f->windowTitle(), "Form1");
    // L'icône de la fenêtre est l'image du fichier d'icône, lue sans le greffon de Qt.
    EXPECT_EQ(f->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB32),
              ressource(ressources::icone));
    EXPECT_TRUE(f->apercu_clavier());
    EXPECT_EQ(m().nb_lig, 4);
    EXPECT_EQ(m().nb_col.valeur(), 4);
    EXPECT_EQ(m().nb_cases.valeur(), 16);
    // Slot 0 holds -1, the empty slot; every other slot holds its own index.
    EXPECT_EQ(plateau(), (std::vector<int>{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));

    EXPECT_FALSE(f->Frame1->isHidden());
    EXPECT_TRUE(f->Frame2->isHidden());
    EXPECT_TRUE(f->prog_bar_mélange->isHidden());
    EXPECT_EQ(f->Frame1->title(), "Photographie ... ");
    EXPECT_EQ(f->Frame2->title(), "Modèle ");
    // Only views 1 to 15 are shown; view 0 and views 16 to 24 stay hidden.
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(vue_montree(k), k >= 1 && k <= 15) << k;

    EXPECT_EQ(f->pict_modèle->gauche_twips(), 200);
    EXPECT_EQ(f->pict_modèle->haut_twips(), 300);
    EXPECT_EQ(f->pict_modèle->image().convertToFormat(QImage::Format_RGB32),
              ressource(ressources::photographie_modele));
    EXPECT_EQ(f->PictureClip1.source().convertToFormat(QImage::Format_RGB32),
              ressource(ressources::photographie_tuiles));

    // Only item 1, the 4x4 grid, starts checked.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(f->mnu_découp_val[static_cast<std::size_t>(i)]->coche(), i == 1);
    EXPECT_FALSE(f->mnu_fich_montr_mod->coche());
}

TEST_F(Fenetre, TaillesEtPlacesEnTwips) {
    // 209 x 174 sur 4 x 4 : cellules de 52 x 43 pixels, vues de 54 x 45.
    EXPECT_EQ(m().larg_case.valeur(), 810);
    EXPECT_EQ(m().haut_case, 675.0f);
    // The model picture is the image plus 4 pixels each way: 213 * 15 = 3195 and 178 * 15 = 2670.
    EXPECT_EQ(f->pict_modèle->largeur_twips(), 3195);
    EXPECT_EQ(f->pict_modèle->hauteur_twips(), 2670);
    EXPECT_EQ(f->controles().lire_cadre_largeur(Cadre::Frame1), 4 * 810 + 400);
    EXPECT_EQ(f->controles().lire_cadre_hauteur(Cadre::Frame1), 4 * 675 + 500);
    EXPECT_EQ(f->largeur_twips(), 4 * 810 + 400 + 1000);
    EXPECT_EQ(f->hauteur_twips(), 4 * 675 + 500 + 1000);
    // Twips round to the nearest pixel: 3640 / 15 ≈ 242.7 gives 243 and 3200 / 15 ≈ 213.3 gives
    // 213.
    EXPECT_EQ(f->Frame1->size(), QSize(243, 213));
    EXPECT_EQ(f->Frame2->size(), f->Frame1->size());
    EXPECT_EQ(f->prog_bar_mélange->width(), 243);
    for (int k = 1; k < 16; ++k) {
        EXPECT_EQ(vue(k)->size(), QSize(54, 45));
        // View k sits at column k%4 and row k/4, offset (13, 20) inside the frame.
        EXPECT_EQ(vue(k)->pos(), QPoint(13 + 54 * (k % 4), 20 + 45 * (k / 4))) << k;
    }
    // Pas redimensionnable, et les deux cadres dans la zone cliente sous la barre de menus.
    f->show();
    // Equal minimum and maximum sizes make the window not resizable.
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    const QRect client = f->centralWidget()->geometry();
    EXPECT_TRUE(QRect(QPoint(0, 0), client.size()).contains(f->Frame1->geometry()));
    EXPECT_GE(client.top(), f->menuBar()->geometry().bottom());
    EXPECT_FALSE(f->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(Fenetre, LesTuilesMontrentLeursCellulesDansLeurCadre) {
    f->show();
    const QImage tuiles = ressource(ressources::photographie_tuiles);
    const QImage ecran = f->Frame1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int k = 1; k < 16; ++k) {
        const QPoint p = vue(k)->pos();
        // The cell image starts 1 pixel inside the view, past the border. For k = 6 the expected
        // crop is at (104, 43).
        EXPECT_EQ(ecran.copy(p.x() + 1, p.y() + 1, 52, 43), tuiles.copy((k % 4) * 52, (k / 4) * 43, 52, 43)) << k;
        EXPECT_EQ(ecran.pixel(p), vue(k)->palette().color(QPalette::Text).rgb()) << "bordure " << k;
    }
}

TEST_F(Fenetre, PointeursDeSouris) {
    EXPECT_EQ(vue(3)->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(f->pict_modèle->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(f->Frame1->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Fenetre, UneVueCacheePrendSaTailleAussitot) {
    // View 20 is hidden on a 4x4 grid, yet setting its image resizes it at once. A 10x7 image
    // gives a 12x9-pixel view, so 180x135 twips.
    ASSERT_FALSE(vue(20)->isVisibleTo(f->Frame1));
    f->controles().fixer_vue_image(20, ImageQt::depuis(QImage(10, 7, QImage::Format_RGB32)));
    EXPECT_EQ(f->controles().lire_vue_largeur(20), 12 * 15);
    EXPECT_EQ(f->controles().lire_vue_hauteur(20), 9 * 15);
}

TEST_F(Fenetre, LesPlacesSontRelues) {
    // Fractional twip places read back exactly, not rounded to pixels.
    f->controles().fixer_vue_place(5, 1234.5f, 987.25f);
    EXPECT_EQ(f->controles().lire_vue_gauche(5), 1234.5f);
    EXPECT_EQ(f->controles().lire_vue_haut(5), 987.25f);
}
