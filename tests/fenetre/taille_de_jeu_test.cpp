// La taille de jeu d'une photo chargée : tenir sur l'écran, cases d'au moins
// 16 pixels, densité de l'écran ; d'abord la fonction seule, sur des écrans
// décrits, puis Form1 sur les écrans de la plateforme offscreen (ecrans.json).
#include <QBuffer>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include "chargeur/image.h"
#include "densite.h"
#include "fenetre_essai.h"
#include "grilles.h"
#include "taille_de_jeu.h"

using namespace taquin;
using namespace taquin::essai;

namespace {

// Un écran de 1280 x 1024, la fenêtre à sa place fixe (107, 118), sans cadre.
Ecran ecran(QMargins cadre = {}, double densite = 1, QRect disponible = {0, 0, 1280, 1024}) {
    Ecran e;
    e.disponible = disponible;
    e.cadre = cadre;
    e.barre_menus = 21;
    e.largeur_min = 115;
    e.densite = densite;
    e.client = {107, 118};
    return e;
}

std::string texte(QSize t) { return std::to_string(t.width()) + " x " + std::to_string(t.height()); }

}  // namespace

// À droite, la grille de 6 colonnes borne : 107 + 6 x (⌊l/6⌋ + 2) + 93 <= 1280
// donne l <= 1073 ; en bas, celle de 6 lignes : 118 + 6 x (⌊h/6⌋ + 2) + 100 <= 1024
// donne h <= 797. Le cadre du gestionnaire de fenêtres s'y ajoute.
TEST(TailleDeJeu, UnPixelDeTropEtLaPhotoEstReduite) {
    struct Cas {
        const char* nom;
        Ecran e;
        QSize plus_grande;
    };
    for (const Cas& c : {
             Cas{"sans cadre", ecran(), {1073, 797}},
             Cas{"cadre de 2 pixels", ecran({2, 2, 2, 2}), {1067, 791}},
             Cas{"cadre par défaut", ecran(cadre_par_defaut), {1054, 749}},
             Cas{"barre du bureau en bas", ecran({}, 1, {0, 0, 1280, 984}), {1073, 755}},
             Cas{"barre du bureau en haut", ecran({}, 1, {0, 40, 1280, 984}), {1073, 797}},
         }) {
        SCOPED_TRACE(c.nom);
        const QSize juste = c.plus_grande;
        EXPECT_TRUE(tient_sur_ecran(juste, c.e));
        const TailleDeJeu t = taille_de_jeu(juste, c.e);
        EXPECT_EQ(t.logique, juste);
        EXPECT_EQ(t.pixels, juste);
        EXPECT_EQ(t.densite, 1.0);
        for (const QSize trop : {juste + QSize(1, 0), juste + QSize(0, 1)}) {
            EXPECT_FALSE(tient_sur_ecran(trop, c.e)) << texte(trop);
            const TailleDeJeu r = taille_de_jeu(trop, c.e);
            EXPECT_LT(r.logique.width(), trop.width()) << texte(trop);
            EXPECT_TRUE(tient_sur_ecran(r.logique, c.e)) << texte(r.logique);
            EXPECT_FALSE(r.agrandie);
        }
        // Sur chaque grille, la fenêtre entière est dans la zone disponible.
        for (const Grille& g : grilles)
            EXPECT_TRUE(c.e.disponible.contains(fenetre_entiere(juste, g, c.e))) << g.libelle;
    }
}

TEST(TailleDeJeu, LesPhotosTropGrandesGardentLeursProportions) {
    struct Cas {
        QSize entiere, attendue;
    };
    for (const Cas& c : {
             Cas{{4000, 3000}, {1063, 797}},  // 1064 x 798 déborde en bas
             Cas{{3000, 4000}, {598, 797}},   // tenue debout
             Cas{{1920, 1080}, {1073, 604}},
             Cas{{2000, 10}, {1073, 5}},  // un bandeau : trop large même sans agrandissement
             Cas{{50, 1000}, {40, 797}},  // trop étroite et trop haute : la hauteur l'emporte
             Cas{{100000, 1}, {1073, 1}},
         }) {
        const TailleDeJeu t = taille_de_jeu(c.entiere, ecran());
        EXPECT_EQ(t.logique, c.attendue) << texte(c.entiere);
        EXPECT_EQ(t.pixels, c.attendue) << texte(c.entiere);
        EXPECT_FALSE(t.agrandie);
        EXPECT_EQ(t.demande().taille, c.attendue);
        EXPECT_EQ(t.demande().filtre, Filtre::lisse);
    }
}

// Sans limite d'écran, seules les largeurs et les bords hauts sur 16 bits
// bornent : six colonnes de vues larges d'au plus 359 pixels (6 x 359 x 15 +
// 400 = 32710, un de plus déborde) : cellules de 357, images de 6 x 357 + 5 =
// 2147. Six lignes dont le bord haut le plus bas reste sur 16 bits : 2585 de haut.
TEST(TailleDeJeu, LaPlusGrandeImageJouableResteTelleQuelle) {
    const Ecran immense = ecran({}, 1, {0, 0, 1 << 20, 1 << 20});
    struct Cas {
        QSize taille, attendue;
    };
    for (Cas c : {Cas{{2147, 100}, {2147, 100}},
                  {{2148, 100}, {2147, 100}},
                  {{100, 2585}, {100, 2585}},
                  {{100, 2586}, {100, 2585}},
                  {{4294, 5170}, {2147, 2585}},
                  {{12000, 8334}, {2147, 1491}},
                  {{100000, 1}, {2147, 1}},
                  {{1, 100000}, {1, 2585}}}) {
        EXPECT_EQ(taille_de_jeu(c.taille, immense).logique, c.attendue) << texte(c.taille);
        EXPECT_TRUE(taille_jouable(c.attendue));
    }
    EXPECT_FALSE(taille_jouable({2148, 100}));
    EXPECT_FALSE(taille_jouable({100, 2586}));
}

// Sur la grille de 6 colonnes (ou de 6 lignes), 16 pixels par case demandent 96
// pixels : le plus petit facteur entier qui les donne.
TEST(TailleDeJeu, LesPetitesPhotosSontAgrandiesDUnFacteurEntier) {
    struct Cas {
        QSize entiere;
        int facteur;
    };
    for (const Cas& c : {
             Cas{{40, 30}, 4},  // 3 x 30 = 90 < 96
             Cas{{1, 1}, 96},
             Cas{{96, 96}, 1},
             Cas{{95, 300}, 2},
             Cas{{500, 48}, 2},
             Cas{{300, 47}, 3},
         }) {
        EXPECT_EQ(facteur_agrandissement(c.entiere), c.facteur) << texte(c.entiere);
        const TailleDeJeu t = taille_de_jeu(c.entiere, ecran());
        EXPECT_EQ(t.logique, c.entiere * c.facteur) << texte(c.entiere);
        EXPECT_EQ(t.pixels, t.logique);
        EXPECT_EQ(t.agrandie, c.facteur > 1);
        // Le chargeur rend l'image agrandie, pixels répétés.
        EXPECT_EQ(t.demande().taille, t.logique);
        EXPECT_EQ(t.demande().filtre, c.facteur > 1 ? Filtre::pixels_repetes : Filtre::lisse);
    }
    // Un facteur qui ne tient pas sur l'écran cède au plus grand qui tient :
    // 500 x 47 par 3 ferait 1500 de large, par 2, 1000.
    const TailleDeJeu t = taille_de_jeu({500, 47}, ecran());
    EXPECT_EQ(t.logique, QSize(1000, 94));
    EXPECT_TRUE(t.agrandie);

    // Les pixels sont répétés, pas lissés.
    QImage petite(2, 1, QImage::Format_RGB32);
    petite.setPixel(0, 0, qRgb(255, 0, 0));
    petite.setPixel(1, 0, qRgb(0, 0, 255));
    QByteArray png;
    QBuffer tampon(&png);
    ASSERT_TRUE(tampon.open(QIODevice::WriteOnly) && petite.save(&tampon, "PNG"));
    const ImageChargee r = decoder_image(
        png, QStringLiteral("petite.png"), [](QSize entiere) { return taille_de_jeu(entiere, ecran()).demande(); });
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    const QImage& grande = r.image;
    EXPECT_EQ(r.entiere, QSize(2, 1));
    ASSERT_EQ(grande.size(), QSize(192, 96));
    EXPECT_EQ(grande.pixel(95, 50), qRgb(255, 0, 0));
    EXPECT_EQ(grande.pixel(96, 50), qRgb(0, 0, 255));
}

// Sur un écran dense, la mise en page reste en pixels logiques et l'image
// garde jusqu'à logique x densité pixels, jamais plus que le fichier n'en a.
TEST(TailleDeJeu, SurUnEcranDenseLaPhotoGardeLesPixelsDeLEcran) {
    struct Cas {
        QSize entiere;
        double densite_ecran;
        QSize logique, pixels;
        double densite;
    };
    for (const Cas& c : {
             Cas{{4000, 3000}, 1.25, {1063, 797}, {1329, 996}, 1.25},
             Cas{{4000, 3000}, 1.5, {1063, 797}, {1595, 1196}, 1.5},
             Cas{{4000, 3000}, 2, {1063, 797}, {2126, 1594}, 2},
             Cas{{4000, 3000}, 3, {1063, 797}, {3189, 2391}, 3},
             // Moins de pixels que l'écran n'en montre : tous ceux du fichier.
             Cas{{1500, 1125}, 2, {1063, 797}, {1500, 1125}, 1500.0 / 1063},
             // Une photo qui tient reste telle quelle, comme sur un écran ordinaire.
             Cas{{800, 600}, 2, {800, 600}, {800, 600}, 1},
             Cas{{40, 30}, 2, {160, 120}, {160, 120}, 1},
         }) {
        SCOPED_TRACE(texte(c.entiere) + " à " + std::to_string(c.densite_ecran));
        const TailleDeJeu t = taille_de_jeu(c.entiere, ecran({}, c.densite_ecran));
        EXPECT_EQ(t.logique, c.logique);
        EXPECT_EQ(t.pixels, c.pixels);
        EXPECT_DOUBLE_EQ(t.densite, c.densite);
        // L'image faite à cette taille redonne la taille logique de la mise en page.
        QImage image(t.pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(t.densite);
        EXPECT_EQ(taille_logique(image), t.logique);
    }
}

// Ce que la politique prévoit est ce que Form1 fait : la zone cliente de chaque
// grille, et la fenêtre entière à sa place.
class SurEcran : public Fenetre {
protected:
    QTemporaryDir dossier;

    QScreen* ecran_nomme(const QString& nom) {
        for (QScreen* s : QGuiApplication::screens())
            if (s->name() == nom) return s;
        ADD_FAILURE() << "pas d'écran " << nom.toStdString();
        return QGuiApplication::primaryScreen();
    }
    void montrer_sur(const QString& nom) {
        // Le setScreen de Qt 6.8 (plateforme offscreen) remet la fenêtre au coin de l'écran ; le
        // joueur, lui, l'ouvre là où le jeu la place : la place d'avant lui est rendue.
        const QPoint place = f->pos();
        f->windowHandle()->setScreen(ecran_nomme(nom));
        f->move(place);
        f->show();
        ASSERT_EQ(f->screen()->name(), nom);
    }
    void charger(QSize taille, const char* format = "BMP") {
        QImage image(taille, QImage::Format_RGB32);
        for (int y = 0; y < taille.height(); ++y)
            for (int x = 0; x < taille.width(); ++x)
                image.setPixel(x, y, qRgb(x * 255 / taille.width(), y * 255 / taille.height(), 128));
        const QString chemin = dossier.filePath(QStringLiteral("photo.") + QString::fromLatin1(format).toLower());
        ASSERT_TRUE(image.save(chemin, format));
        ASSERT_TRUE(f->changer_photo(chemin));
        ASSERT_TRUE(interactions.messages.empty());
    }
    Ecran ecran_mesure() {
        Ecran e = ecran();
        e.disponible = f->screen()->availableGeometry();
        e.cadre = QMargins(
            f->geometry().left() - f->frameGeometry().left(), f->geometry().top() - f->frameGeometry().top(),
            f->frameGeometry().right() - f->geometry().right(), f->frameGeometry().bottom() - f->geometry().bottom());
        e.barre_menus = f->menuBar()->height();
        e.largeur_min = f->menuBar()->sizeHint().width();
        e.densite = f->screen()->devicePixelRatio();
        return e;
    }
    // Sur chacune des sept grilles, la fenêtre entière est celle que la
    // politique prévoit, et sur l'écran.
    void sur_chaque_grille_la_fenetre_tient() {
        const Ecran e = ecran_mesure();
        const QSize logique = taille_logique(f->PictureClip1.source());
        for (std::size_t i = 0; i < grilles.size(); ++i) {
            f->mnu_découp_val_Click(static_cast<int>(i));
            ASSERT_TRUE(interactions.messages.empty());
            EXPECT_EQ(f->frameGeometry(), fenetre_entiere(logique, grilles[i], e)) << grilles[i].libelle;
            EXPECT_TRUE(f->screen()->availableGeometry().contains(f->frameGeometry())) << grilles[i].libelle;
        }
    }
};

TEST_F(SurEcran, UnePhotoDe12MegapixelsTientSurUnEcranDe1280Sur1024) {
    montrer_sur("moyen");
    // Le cadre de la plateforme offscreen : 2 pixels de chaque côté, mesurés sur la fenêtre montrée.
    EXPECT_EQ(ecran_mesure().cadre, QMargins(2, 2, 2, 2));
    charger({4000, 3000}, "JPG");
    EXPECT_EQ(f->PictureClip1.source().size(), QSize(1055, 791));
    EXPECT_EQ(f->PictureClip1.source().devicePixelRatio(), 1.0);
    sur_chaque_grille_la_fenetre_tient();
}

TEST_F(SurEcran, LaPhotoQuiTientJusteResteTelleQuelle) {
    montrer_sur("moyen");
    charger({1067, 791});
    EXPECT_EQ(f->PictureClip1.source().size(), QSize(1067, 791));
    sur_chaque_grille_la_fenetre_tient();
    charger({1068, 791});
    EXPECT_EQ(f->PictureClip1.source().size(), QSize(1067, 790));
    charger({1067, 792});
    EXPECT_EQ(f->PictureClip1.source().size(), QSize(1066, 791));
}

TEST_F(SurEcran, SurUnEcranDoubleLaPhotoGardeDeuxPixelsParPixelLogique) {
    montrer_sur("moyen-double");
    charger({4000, 3000}, "JPG");
    const QImage& source = f->PictureClip1.source();
    EXPECT_EQ(source.size(), QSize(2110, 1582));
    EXPECT_EQ(source.devicePixelRatio(), 2.0);
    EXPECT_EQ(f->pict_modèle->image().devicePixelRatio(), 2.0);
    // La mise en page en pixels logiques : le modèle et les vues à leur taille logique plus leur bordure.
    EXPECT_EQ(f->pict_modèle->size(), QSize(1055 + 4, 791 + 4));
    EXPECT_EQ(vue(1)->size(), QSize(1055 / 4 + 2, 791 / 4 + 2));
    EXPECT_EQ(vue(1)->image().size(), QSize(1055 / 4 * 2, 791 / 4 * 2));
    EXPECT_EQ(vue(1)->image().devicePixelRatio(), 2.0);
    sur_chaque_grille_la_fenetre_tient();
}

TEST_F(SurEcran, UnePetitePhotoEstAgrandieEnPixelsNets) {
    montrer_sur("moyen");
    charger({40, 30});
    const QImage source = f->PictureClip1.source().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(source.size(), QSize(160, 120));
    EXPECT_EQ(source.pixel(0, 0), source.pixel(3, 3));
    EXPECT_EQ(source.pixel(4, 0), source.pixel(7, 3));
    EXPECT_NE(source.pixel(3, 0), source.pixel(4, 0));
    charger({1, 1});
    EXPECT_EQ(f->PictureClip1.source().size(), QSize(96, 96));
    for (std::size_t i = 0; i < grilles.size(); ++i) {
        f->mnu_découp_val_Click(static_cast<int>(i));
        EXPECT_GE(vue(1)->width(), 16 + 2) << grilles[i].libelle;
        EXPECT_GE(vue(1)->height(), 16 + 2) << grilles[i].libelle;
    }
}

TEST_F(SurEcran, LaFenetreNEstJamaisPlusEtroiteQueSaBarreDeMenus) {
    montrer_sur("moyen");
    const int barre = f->menuBar()->sizeHint().width();
    auto titres_visibles = [&] {
        for (QAction* a : f->menuBar()->actions())
            if (!f->menuBar()->rect().contains(f->menuBar()->actionGeometry(a))) return false;
        const auto* extension = f->menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        return !extension || !extension->isVisible();
    };
    // Un bandeau de 10 x 1000 : réduit à 8 x 791, sa fenêtre ferait au plus 111 pixels de large.
    charger({10, 1000});
    EXPECT_EQ(f->PictureClip1.source().size(), QSize(8, 791));
    EXPECT_EQ(f->width(), barre);
    EXPECT_TRUE(titres_visibles());
    // Les twips restent ceux du moteur.
    f->controles().fixer_form_largeur(600);
    EXPECT_EQ(f->largeur_twips(), 600);
    EXPECT_EQ(f->width(), barre);
    EXPECT_TRUE(titres_visibles());
    EXPECT_EQ(f->controles().lire_cadre_largeur(Cadre::Frame1), 4 * (8 / 4 + 2) * 15 + 400);
}
