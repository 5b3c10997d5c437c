// L'étalon du démarrage du jeu : une fenêtre Qt nue avec autant de widgets
// que celle du jeu et les mêmes menus, montrant la même image découpée en
// 4 x 4 cellules, écrite de la façon la plus simple que Qt permette, et rien de plus.
// Places et tailles sont celles du jeu : sa place fixe (place_fixe.h) et ce que son
// moteur donne à une grille de 4 x 4 (Module1), calculées avant de créer la fenêtre.
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <array>

#include "module1.h"
#include "place_fixe.h"
#include "ressources.h"
#include "twips.h"

namespace {

// Les places et tailles du jeu pour une grille de 4 x 4 cellules de l x h pixels, en pixels.
struct Disposition {
    QRect cadre, barre;
    std::array<QRect, 16> vues;  // dans le cadre, bordure comprise ; la première est aussi le modèle
    QSize fenetre;               // sous la barre de menus
    QPoint client;               // la zone cliente sur l'écran

    Disposition(int l, int h) {
        using namespace taquin;
        namespace fixe = taquin::place_fixe;
        const float larg_vue = en_twips(l + 2), haut_vue = en_twips(h + 2);
        const auto [cadre_l, cadre_h] = Module1::taille_cadre(4, 4, larg_vue, haut_vue);
        const auto [form_l, form_h] = Module1::taille_form(4, 4, larg_vue, haut_vue);
        cadre = QRect(fixe::pixels(fixe::cadre_gauche), fixe::pixels(fixe::cadre_haut), en_pixels(cadre_l),
                      en_pixels(cadre_h));
        barre = QRect(fixe::pixels(fixe::barre_gauche), fixe::pixels(fixe::barre_haut), en_pixels(cadre_l),
                      fixe::pixels(fixe::barre_hauteur));
        for (int k = 0; k < 16; ++k) {
            const auto [g, d] = Module1::place_vue(k / 4 + 1, k % 4 + 1, larg_vue, haut_vue);
            vues[static_cast<std::size_t>(k)] = QRect(en_pixels(g), en_pixels(d), l + 2, h + 2);
        }
        fenetre = QSize(en_pixels(form_l), en_pixels(form_h));
        client = QPoint(fixe::pixels(fixe::client_gauche), fixe::pixels(fixe::client_haut));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    QMainWindow fenetre;
    fenetre.setWindowTitle(QStringLiteral("Fenêtre nue"));
    QMenu* fichier = fenetre.menuBar()->addMenu(QStringLiteral("Fichier"));
    for (const char* e : {"Mélanger", "Montrer modèle", "Quitter"})
        fichier->addAction(QString::fromUtf8(e));
    QMenu* options = fenetre.menuBar()->addMenu(QStringLiteral("Options"));
    options->addAction(QStringLiteral("Changer photo"));
    QMenu* decoupage = options->addMenu(QStringLiteral("Découpage"));
    for (const char* e : {"3x3", "4x4", "5x4", "4x5", "6x4", "4x6", "5x5"})
        decoupage->addAction(QString::fromLatin1(e));

    auto* client = new QWidget(&fenetre);
    fenetre.setCentralWidget(client);

    // Le second cadre du jeu, caché, avec l'image entière dedans.
    const QImage photo(QString::fromLatin1(taquin::ressources::photographie_tuiles));
    const int l = photo.width() / 4, h = photo.height() / 4;
    const Disposition d(l, h);
    auto* modele = new QGroupBox(QStringLiteral("Modèle "), client);
    modele->setGeometry(d.cadre);
    auto* entiere = new QLabel(modele);
    entiere->setPixmap(QPixmap::fromImage(photo));
    entiere->move(d.vues[0].topLeft());
    modele->hide();

    auto* barre = new QProgressBar(client);
    barre->setGeometry(d.barre);
    barre->hide();

    // 25 petites images, les 16 premières montrant les cellules du 4 x 4,
    // celle du coin haut gauche et les neuf dernières cachées, comme au
    // démarrage du jeu.
    auto* plateau = new QGroupBox(QStringLiteral("Photographie ... "), client);
    plateau->setGeometry(d.cadre);
    for (int k = 0; k < 25; ++k) {
        auto* vue = new QLabel(plateau);
        vue->setFrameShape(QFrame::Box);
        vue->setLineWidth(1);
        if (k < 16) {
            vue->setPixmap(QPixmap::fromImage(photo.copy((k % 4) * l, (k / 4) * h, l, h)));
            vue->setGeometry(d.vues[static_cast<std::size_t>(k)]);
        }
        vue->setVisible(k >= 1 && k < 16);
    }

    // La zone cliente à la place de celle du jeu, la barre de menus au-dessus.
    const int menu = fenetre.menuBar()->heightForWidth(d.fenetre.width());
    fenetre.setFixedSize(d.fenetre.width(), menu + d.fenetre.height());
    fenetre.move(d.client.x(), d.client.y() - menu);
    fenetre.show();
    return QApplication::exec();
}
