// Ce que montrent les contrôles : les boîtes d'image sans filet entre bordure et
// image, à toute densité, et à la densité de l'écran ; le découpage en pixels
// de l'appareil ; la légende sur le trait du cadre ; rien à côté d'un élément
// de menu sans coche.
#include <QPainter>
#include <cmath>

#include "densite.h"
#include "fenetre_essai.h"

using namespace taquin;
using namespace taquin::essai;

namespace {

const QRgb bleu = qRgb(40, 90, 200);

QImage unie(QSize logique, double densite, QRgb couleur) {
    QImage image((QSizeF(logique) * densite).toSize(), QImage::Format_RGB32);
    image.fill(couleur);
    image.setDevicePixelRatio(densite);
    return image;
}

// Une image dont chaque pixel dit d'où il vient.
QImage motif(QSize pixels, double densite) {
    QImage image(pixels, QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 * 16 + y / 256) % 256));
    image.setDevicePixelRatio(densite);
    return image;
}

// Le widget peint dans une image de cette densité, comme l'écran le ferait.
QImage rendu(QWidget& w, double densite) {
    QImage image((QSizeF(w.size()) * densite).toSize() + QSize(1, 1), QImage::Format_RGB32);
    image.setDevicePixelRatio(densite);
    image.fill(qRgb(255, 0, 255));
    w.render(&image);
    return image;
}

// Les pixels de l'appareil sûrement dans le rectangle logique r à cette
// densité (ceux qui bordent le rectangle s'arrondissent d'un côté ou de l'autre).
QRect dedans(QRect r, double densite) {
    const int g = static_cast<int>(std::ceil(r.left() * densite)), h = static_cast<int>(std::ceil(r.top() * densite));
    const int d = static_cast<int>(std::floor((r.right() + 1) * densite)) - 1;
    const int b = static_cast<int>(std::floor((r.bottom() + 1) * densite)) - 1;
    return QRect(QPoint(g, h), QPoint(d, b));
}

}  // namespace

// Des boîtes à des places paires et impaires, leur image à la densité 1 (comme la
// photographie du jeu) ou à celle de l'écran : entre la bordure et l'image,
// aucun pixel du fond (blanc) ; seulement la bordure, puis l'image.
TEST(Dessin, AucunFiletEntreLaBordureEtLImage) {
    for (const double densite : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        for (const double densite_image : {1.0, densite}) {
            SCOPED_TRACE("densité " + std::to_string(densite) + ", image " + std::to_string(densite_image));
            QWidget parent;
            parent.resize(200, 160);
            std::vector<BoiteImage*> boites;
            for (const QPoint place : {QPoint(1, 2), QPoint(56, 2), QPoint(13, 50), QPoint(121, 97)}) {
                auto* b = new BoiteImage(BoiteImage::Bordure::Plate, &parent);
                b->setBackgroundRole(QPalette::Base);
                b->setForegroundRole(QPalette::Text);
                b->placer(place.x() * 15, place.y() * 15);
                b->definir_image(unie({53, 43}, densite_image, bleu));
                boites.push_back(b);
            }
            const QImage image = rendu(parent, densite);
            for (BoiteImage* b : boites) {
                ASSERT_EQ(b->size(), QSize(55, 45));
                const QRgb bordure = b->palette().color(QPalette::Text).rgb();
                const QRect r = dedans(b->geometry(), densite);
                int bleus = 0, autres = 0;
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x) {
                        const QRgb p = image.pixel(x, y) | 0xff000000u;
                        bleus += p == bleu;
                        autres += p != bleu && p != bordure;
                    }
                EXPECT_EQ(autres, 0) << "boîte en " << b->x() << ", " << b->y();
                // L'image couvre l'intérieur, à un pixel de l'appareil près sur chaque bord.
                const QRect interieur = dedans(b->geometry().adjusted(1, 1, -1, -1), densite);
                EXPECT_GE(bleus, interieur.width() * interieur.height());
                // Du centre vers chaque bord : l'image, puis aussitôt la bordure.
                for (const QPoint pas : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    QPoint p = r.center();
                    while ((image.pixel(p) | 0xff000000u) == bleu)
                        p += pas;
                    EXPECT_EQ(image.pixel(p) | 0xff000000u, bordure) << "vers " << pas.x() << ", " << pas.y();
                }
            }
        }
    }
}

// Le creux du modèle : en haut et à gauche, son ombre va jusqu'à l'image.
TEST(Dessin, LeCreuxDuModeleTouchelImage) {
    for (const double densite : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE("densité " + std::to_string(densite));
        QWidget parent;
        parent.resize(120, 100);
        auto* b = new BoiteImage(BoiteImage::Bordure::Relief, &parent);
        b->placer(13 * 15, 21 * 15);
        b->definir_image(unie({60, 50}, densite, bleu));
        const QImage image = rendu(parent, densite);
        const QRgb ombre = b->palette().color(QPalette::Dark).rgb();
        const QRect r = dedans(b->geometry(), densite);
        int x = r.left();
        while (x < r.right() && (image.pixel(x, r.center().y()) | 0xff000000u) == ombre)
            ++x;
        EXPECT_GE(x - r.left(), static_cast<int>(std::floor(2 * densite)) - 1);
        EXPECT_EQ(image.pixel(x, r.center().y()) | 0xff000000u, bleu) << x;
        int y = r.top();
        while (y < r.bottom() && (image.pixel(r.center().x(), y) | 0xff000000u) == ombre)
            ++y;
        EXPECT_EQ(image.pixel(r.center().x(), y) | 0xff000000u, bleu) << y;
    }
}

// À la densité de l'écran, l'image est montrée pixel pour pixel, sans agrandissement.
TEST(Dessin, UneImageDenseEstMontreePixelPourPixel) {
    for (const int densite : {2, 3}) {
        QWidget parent;
        parent.resize(80, 60);
        auto* b = new BoiteImage(BoiteImage::Bordure::Plate, &parent);
        b->placer(5 * 15, 7 * 15);
        const QImage image = motif(QSize(40, 30) * densite, densite);
        b->definir_image(image);
        EXPECT_EQ(b->size(), QSize(42, 32));
        const QImage ecran = rendu(parent, densite);
        EXPECT_EQ(
            ecran.copy(6 * densite, 8 * densite, 40 * densite, 30 * densite).convertToFormat(QImage::Format_RGB32),
            image.convertToFormat(QImage::Format_RGB32))
            << densite;
    }
}

// Le découpeur compte ses cellules en pixels logiques et les coupe en pixels de
// l'appareil ; chaque cellule garde la densité de la source.
TEST(Dessin, LeDecoupageSeFaitEnPixelsDeLAppareil) {
    struct Cas {
        double densite;
        QSize pixels;  // ceux d'une source de 1063 x 797 pixels logiques
        QSize cellule;
        QPoint derniere;  // où commence la cellule 15
    };
    for (const Cas& c :
         {Cas{1, {1063, 797}, {265, 199}, {795, 597}}, Cas{1.25, {1329, 996}, {331, 249}, {994, 746}},
          Cas{1.5, {1595, 1196}, {398, 299}, {1193, 896}}, Cas{2, {2126, 1594}, {530, 398}, {1590, 1194}},
          Cas{3, {3189, 2391}, {795, 597}, {2385, 1791}}}) {
        SCOPED_TRACE(c.densite);
        DecoupeImage d;
        const QImage source = motif(c.pixels, c.densite);
        ASSERT_EQ(taille_logique(source), QSize(1063, 797));
        d.definir_source(source);
        d.definir_colonnes(4);
        d.definir_lignes(4);
        for (int k : {0, 5, 15}) {
            const QImage cellule = d.cellule(k);
            EXPECT_EQ(cellule.size(), c.cellule) << k;
            EXPECT_EQ(cellule.devicePixelRatio(), c.densite) << k;
            EXPECT_EQ(taille_logique(cellule), QSize(265, 199)) << k;
        }
        EXPECT_EQ(d.cellule(15), source.copy(QRect(c.derniere, c.cellule))) << c.densite;
        EXPECT_EQ(d.cellule(0), source.copy(QRect(QPoint(0, 0), c.cellule)));
    }
}

TEST_F(Fenetre, LaLegendeEstPoseeSurLeTraitDuHaut) {
    f->show();
    for (CadreTitre* cadre : {f->Frame1, f->Frame2}) {
        cadre->show();
        const QImage image = cadre->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb fond = cadre->palette().color(QPalette::Window).rgb();
        // Le trait du haut, cherché loin à droite de la légende.
        int trait = 0;
        while (trait < image.height() && image.pixel(image.width() - 20, trait) == fond)
            ++trait;
        EXPECT_EQ(trait, cadre->haut_trait()) << cadre->title().toStdString();
        const QRect legende = cadre->zone_legende();
        EXPECT_LT(legende.top(), trait);
        EXPECT_GT(legende.bottom(), trait);
        // Le texte passe au-dessus et au-dessous du trait, qui s'interrompt sous lui.
        int encre_dessus = 0, encre_dessous = 0, fond_sur_le_trait = 0;
        for (int y = legende.top(); y <= legende.bottom(); ++y)
            for (int x = legende.left(); x <= legende.right(); ++x) {
                const bool encre = qGray(image.pixel(x, y)) < 100;
                encre_dessus += encre && y < trait;
                encre_dessous += encre && y > trait;
                fond_sur_le_trait += y == trait && image.pixel(x, y) == fond;
            }
        EXPECT_GT(encre_dessus, 0);
        EXPECT_GT(encre_dessous, 0);
        EXPECT_GT(fond_sur_le_trait, 0);
        // Le premier rang de pièces reste sous la légende.
        EXPECT_LT(legende.bottom(), f->Picture1[1]->y());
    }
}

TEST_F(Fenetre, UnElementSansCocheNeMontreRien) {
    auto cochable = [](ElementMenu* e) { return e->action()->isCheckable(); };
    for (ElementMenu* e : {f->mnu_fich_mélanger, f->mnu_fich_montr_mod, f->mnu_fich_quitt, f->mnu_chge_photo})
        EXPECT_FALSE(cochable(e)) << e->action()->text().toStdString();
    for (std::size_t i = 0; i < f->mnu_découp_val.size(); ++i) {
        EXPECT_EQ(cochable(f->mnu_découp_val[i]), i == 1) << i;
        EXPECT_EQ(f->mnu_découp_val[i]->action()->isChecked(), i == 1) << i;
    }
    f->mnu_fich_montr_mod->action()->trigger();
    EXPECT_TRUE(cochable(f->mnu_fich_montr_mod));
    EXPECT_TRUE(f->mnu_fich_montr_mod->action()->isChecked());
    f->mnu_fich_montr_mod->action()->trigger();
    EXPECT_FALSE(cochable(f->mnu_fich_montr_mod));
    f->mnu_découp_val[6]->action()->trigger();
    for (std::size_t i = 0; i < f->mnu_découp_val.size(); ++i)
        EXPECT_EQ(cochable(f->mnu_découp_val[i]), i == 6) << i;
}
