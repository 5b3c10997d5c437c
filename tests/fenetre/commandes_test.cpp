/*
 * Tests the window's menu commands: the Ctrl+M about box, choosing a grid, showing the model,
 * changing the photo, and refusing unreadable files or grids that would not fit. The Fenetre
 * fixture records dialogs in interactions, so no real dialog opens. Each test calls a handler,
 * then checks the model m(), the board plateau(), the menu checks and the captured messages.
 * Commandes adds a temporary directory that holds the BMP files the photo change reads.
 */
#include "fenetre_essai.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "grilles.h"

using namespace taquin;
using namespace taquin::essai;

namespace {

// Une image dont chaque pixel dit d'où il vient.
QImage motif(int largeur, int hauteur) {
    // Each pixel encodes its own coordinates, so any crop can be compared with image.copy of the
    // same region. Red is x%256, green is y%256 and blue counts 256-pixel blocks. For example,
    // pixel (300, 10) gives (44, 10, 1).
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 + y / 256 * 16) % 256));
    return image;
}

// The temporary directory lives as long as the fixture, so files written by one test never reach
// another.
class Commandes : public Fenetre {
protected:
    QTemporaryDir dossier;
    QString fichier(const QString& nom, const QImage& image) {
        const QString chemin = dossier.filePath(nom);
        // EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(image.save(chemin, "BMP"));
        return chemin;
    }
    QString fichier_octets(const QString& nom, const QByteArray& octets) {
        const QString chemin = dossier.filePath(nom);
        // Writes raw bytes, so empty, text or truncated files can be made. QFile closes on scope
        // exit, so the bytes are on disk before the path is used.
        QFile f(chemin);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(octets);
        return chemin;
    }
    void choisir(const QString& chemin) {
        // Queues the path as the answer to the next file dialog before running the handler. With
        // nothing queued, the dialog counts as cancelled, as AnnulerNeChangeRien relies on.
        interactions.choix.push_back(chemin);
        f->mnu_chge_photo_Click();
    }
    void relacher(Qt::KeyboardModifiers modificateurs, Qt::Key touche = Qt::Key_M) {
        // Sends a key release, not a press, because the about box must react on release.
        QTest::keyRelease(f->windowHandle(), touche, modificateurs);
    }
};

}  // namespace

TEST_F(Commandes, AProposSurCtrlMSeul) {
    f->show();
    vue(7)->setFocus();  // aperçu clavier : la fenêtre voit la touche en premier
    relacher(Qt::ControlModifier);
    ASSERT_EQ(interactions.messages.size(), 1u);
    EXPECT_EQ(interactions.messages[0].titre, "A propos...");
    EXPECT_EQ(interactions.messages[0].texte, "Ce jeu a été fabriqué par Vorlaine.");
    EXPECT_EQ(interactions.messages[0].icone, Interactions::Icone::Aucune);

    // Plain M, Shift+M, Ctrl+Shift+M and Ctrl+Alt+M must all leave the single message untouched.
    for (Qt::KeyboardModifiers autres :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::ControlModifier | Qt::ShiftModifier, Qt::ControlModifier | Qt::AltModifier})
        relacher(autres);
    relacher(Qt::ControlModifier, Qt::Key_N);
    EXPECT_EQ(interactions.messages.size(), 1u);

    // With the model shown and focus on the model picture, Ctrl+M must still reach the window.
    f->mnu_fich_montr_mod_Click();
    f->pict_modèle->setFocus();
    relacher(Qt::ControlModifier);
    EXPECT_EQ(interactions.messages.size(), 2u);
}

// For each grid, view 0 (the empty slot) stays hidden and views 1 up to cells-1 are shown, checked
// across all 25 views.
TEST_F(Commandes, LesSeptGrillesLignesDAbord) {
    for (std::size_t i = 0; i < grilles.size(); ++i) {
        f->mnu_découp_val_Click(static_cast<int>(i));
        EXPECT_EQ(m().nb_lig, grilles[i].lignes);
        EXPECT_EQ(m().nb_col.valeur(), grilles[i].colonnes);
        EXPECT_EQ(m().nb_cases.valeur(), grilles[i].lignes * grilles[i].colonnes);
        EXPECT_EQ(m().tab_jeu.lignes(), grilles[i].lignes);
        EXPECT_EQ(coches(), 1);
        EXPECT_TRUE(f->mnu_découp_val[i]->coche());
        for (int k = 0; k < 25; ++k)
            EXPECT_EQ(vue_montree(k), k >= 1 && k < grilles[i].lignes * grilles[i].colonnes);
    }
    // « 5x4 », c'est cinq lignes de quatre : la vue 19 termine la ligne 5, en colonne 4.
    f->mnu_découp_val_Click(2);
    // View 19 on four columns sits at column 19%4=3 and row 19/4=4. Its place is therefore the
    // 200/300 twip origin plus 3 cell widths and 4 cell heights.
    EXPECT_EQ(f->controles().lire_vue_gauche(19), 200 + 3 * m().larg_case.valeur());
    EXPECT_EQ(f->controles().lire_vue_haut(19), 300 + 4 * m().haut_case);
    EXPECT_TRUE(interactions.messages.empty());
}

TEST_F(Commandes, LaMemeGrilleRedonneUnePartieResolue) {
    // Moving tile 3 and then picking the current 4x4 grid again resets the board to solved.
    f->Picture1_Click(3);
    f->mnu_découp_val_Click(1);
    EXPECT_EQ(plateau()[3], 3);
    EXPECT_EQ(coches(), 1);
}

// Showing the model swaps which frame is hidden and toggles the check. Doing it twice must leave
// the board exactly as it was.
TEST_F(Commandes, MontrerModeleDeuxFoisRendLePlateauTelQuel) {
    f->Picture1_Click(3);
    f->Picture1_Click(15);
    const auto avant = plateau();
    f->mnu_fich_montr_mod_Click();
    EXPECT_TRUE(f->Frame1->isHidden());
    EXPECT_FALSE(f->Frame2->isHidden());
    EXPECT_TRUE(f->mnu_fich_montr_mod->coche());
    f->mnu_fich_montr_mod_Click();
    EXPECT_FALSE(f->Frame1->isHidden());
    EXPECT_TRUE(f->Frame2->isHidden());
    EXPECT_FALSE(f->mnu_fich_montr_mod->coche());
    EXPECT_EQ(plateau(), avant);
}

TEST_F(Commandes, ChoisirLElementNeBasculePasSaCoche) {
    // trigger() already flips the QAction's checked state. The handler must not flip it back, so
    // the item ends checked exactly once.
    f->mnu_fich_montr_mod->action()->trigger();  // comme le ferait un clic dans le menu
    EXPECT_TRUE(f->mnu_fich_montr_mod->coche());
    EXPECT_TRUE(f->mnu_fich_montr_mod->action()->isChecked());
    f->mnu_découp_val[4]->action()->trigger();
    EXPECT_EQ(coches(), 1);
    EXPECT_TRUE(f->mnu_découp_val[4]->action()->isChecked());
}

// Grid 6 gives 25 cells. Changing grid or photo while the model is shown keeps Frame1 hidden, and
// hiding the model afterwards shows a solved board.
TEST_F(Commandes, GrilleOuPhotoSousLeModeleLeGardeMontre) {
    f->mnu_fich_montr_mod_Click();
    f->mnu_découp_val_Click(6);
    choisir(fichier("autre.bmp", motif(150, 120)));
    EXPECT_TRUE(f->Frame1->isHidden());
    EXPECT_TRUE(f->mnu_fich_montr_mod->coche());
    f->mnu_fich_montr_mod_Click();
    EXPECT_EQ(m().nb_cases.valeur(), 25);
    EXPECT_EQ(plateau()[24], 24);
}

TEST_F(Commandes, ChangerPhotoAvecEspacesEtAccents) {
    f->mnu_découp_val_Click(2);
    const QImage image = motif(160, 150);
    choisir(fichier("Été à Cassis.bmp", image));
    // If messages is not empty, the first one is printed to explain the failure.
    ASSERT_TRUE(interactions.messages.empty()) << interactions.messages[0].texte.toStdString();
    EXPECT_EQ(interactions.filtres.at(0), "bitmaps (*.bmp)");
    EXPECT_EQ(f->pict_modèle->image().convertToFormat(QImage::Format_RGB32), image);
    EXPECT_EQ(f->PictureClip1.source().convertToFormat(QImage::Format_RGB32), image);
    // Chacun sa propre image, pas une seule partagée.
    EXPECT_NE(f->pict_modèle->image().constBits(), f->PictureClip1.source().constBits());
    // La grille reste à 5 lignes de 4 : cellules de 40 x 30.
    EXPECT_EQ(m().nb_cases.valeur(), 20);
    EXPECT_EQ(coches(), 1);
    EXPECT_TRUE(f->mnu_découp_val[2]->coche());
    // A 160x150 photo on 4 columns and 5 rows gives 40x30 cells. View 5 is row 1, column 1, so its
    // image is the crop at (40, 30).
    EXPECT_EQ(vue(5)->image().convertToFormat(QImage::Format_RGB32), image.copy(40, 30, 40, 30));
    // Each view is its cell plus 2 pixels at 15 twips per pixel: (40 + 2) * 15 = 630.
    EXPECT_EQ(m().larg_case.valeur(), 42 * 15);
}

// One recorded filter proves the dialog opened once. Nothing chosen means nothing changes.
TEST_F(Commandes, AnnulerNeChangeRien) {
    f->Picture1_Click(3);
    const auto avant = plateau();
    const QImage modele = f->pict_modèle->image();
    f->mnu_chge_photo_Click();  // rien de prévu : le joueur annule
    EXPECT_EQ(interactions.filtres.size(), 1u);
    EXPECT_EQ(plateau(), avant);
    EXPECT_EQ(f->pict_modèle->image(), modele);
    EXPECT_TRUE(interactions.messages.empty());
}

// Five failing paths: a missing file, a directory named .bmp, an empty file, text, and half of a
// valid BMP. Each must give one message naming the file, with the board and both images unchanged.
TEST_F(Commandes, UnFichierIlliblePreventEtNeChangeRien) {
    QByteArray bmp;
    {
        // A valid BMP is written and read back so its first half can serve as a truncated file.
        const QString chemin = fichier("bon.bmp", motif(64, 48));
        QFile f(chemin);
        f.open(QIODevice::ReadOnly);
        bmp = f.readAll();
    }
    QDir(dossier.path()).mkdir("dossier.bmp");
    const QString cas[] = {
        dossier.filePath("absent.bmp"),
        dossier.filePath("dossier.bmp"),
        fichier_octets("vide.bmp", {}),
        fichier_octets("texte.bmp", "ceci n'est pas une image"),
        fichier_octets("tronque.bmp", bmp.left(bmp.size() / 2)),
    };
    f->Picture1_Click(3);
    const auto avant = plateau();
    const QImage modele = f->pict_modèle->image();
    const QImage source = f->PictureClip1.source();
    for (const QString& chemin : cas) {
        // Cleared on each pass, so every case's message count is checked alone.
        interactions.messages.clear();
        choisir(chemin);
        ASSERT_EQ(interactions.messages.size(), 1u) << chemin.toStdString();
        EXPECT_TRUE(interactions.messages[0].texte.contains(QFileInfo(chemin).fileName()))
            << interactions.messages[0].texte.toStdString();
        EXPECT_EQ(plateau(), avant);
        EXPECT_EQ(f->pict_modèle->image(), modele);
        EXPECT_EQ(f->PictureClip1.source(), source);
    }
}

// A 2148-pixel-wide photo is kept at 2147 wide. With 2147 on 5 columns the frame is 5 * (429 + 2)
// * 15 + 400 = 32725 twips, which fits in 16 bits. Every grid then builds and shuffles without a
// message.
TEST_F(Commandes, UneImageTropGrandeJoueReduiteSurToutesLesGrilles) {
    choisir(fichier("large.bmp", motif(2148, 300)));
    ASSERT_TRUE(interactions.messages.empty());
    EXPECT_EQ(f->PictureClip1.source().size(), QSize(2147, 300));
    EXPECT_EQ(f->pict_modèle->image().size(), QSize(2147, 300));
    for (std::size_t i = 0; i < grilles.size(); ++i) {
        f->mnu_découp_val_Click(static_cast<int>(i));
        f->mnu_fich_mélanger_Click();
    }
    EXPECT_TRUE(interactions.messages.empty());
    EXPECT_EQ(f->controles().lire_cadre_largeur(Cadre::Frame1), 5 * (2147 / 5 + 2) * 15 + 400);

    choisir(fichier("juste.bmp", motif(2147, 2585)));
    EXPECT_EQ(f->PictureClip1.source().size(), QSize(2147, 2585));
    f->mnu_découp_val_Click(4);  // six lignes : la dernière bouge encore
    f->mnu_fich_mélanger_Click();
    EXPECT_TRUE(interactions.messages.empty());
}

// Une grille dont les cadres ne tiendraient pas sur 16 bits : le joueur est averti,
// la coche, la grille, les images et la partie en cours restent ce qu'elles étaient.
TEST_F(Commandes, UneGrilleQuiNeTientPasGardeLaPartieEtSaCoche) {
    // 2148 pixels : sur 4 colonnes, 4 x (537 + 2) x 15 + 400 tient ; sur 6, 6 x (358 + 2) x 15 + 400 non.
    f->PictureClip1.definir_source(motif(2148, 120));
    // Grid 1 is 4x4: 4 * 539 * 15 + 400 = 32740 fits. Grid 5 on 6 columns gives 6 * 360 * 15 + 400
    // = 32800, which is too wide.
    f->mnu_découp_val_Click(1);
    ASSERT_TRUE(interactions.messages.empty());
    f->Picture1_Click(1);
    const auto avant = plateau();
    const QImage image_vue = vue(2)->image();
    // The refusal must warn and leave the check, model, board and view images of the 4x4 game
    // unchanged.
    f->mnu_découp_val_Click(5);  // « 4x6 »
    ASSERT_EQ(interactions.messages.size(), 1u);
    EXPECT_EQ(interactions.messages[0].icone, Interactions::Icone::Avertissement);
    EXPECT_TRUE(f->mnu_découp_val[1]->coche());
    EXPECT_EQ(coches(), 1);
    EXPECT_EQ(m().nb_col, 4);
    EXPECT_EQ(m().nb_cases, 16);
    EXPECT_EQ(plateau(), avant);
    EXPECT_EQ(vue(2)->image(), image_vue);
    // Visibility still matches 16 cells: views 1 to 15 shown, 16 to 24 hidden.
    for (int k = 1; k < 16; ++k)
        EXPECT_TRUE(vue_montree(k)) << k;
    for (int k = 16; k < 25; ++k)
        EXPECT_FALSE(vue_montree(k)) << k;
}
