// L'étalon du démarrage du jeu : une fenêtre Qt nue avec autant de widgets
// que celle du jeu et les mêmes menus, montrant la même image découpée en
// 4 x 4 cellules, écrite de la façon la plus simple que Qt permette, et rien de plus.
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>

#include "ressources.h"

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
    auto* modele = new QGroupBox(QStringLiteral("Modèle "), client);
    modele->setGeometry(27, 7, 361, 305);
    auto* entiere = new QLabel(modele);
    entiere->setPixmap(QPixmap::fromImage(photo));
    entiere->move(40, 56);
    modele->hide();

    auto* barre = new QProgressBar(client);
    barre->setGeometry(27, 0, 243, 9);
    barre->hide();

    // 25 petites images, les 16 premières montrant les cellules du 4 x 4,
    // celle du coin haut gauche et les neuf dernières cachées, comme au
    // démarrage du jeu.
    auto* plateau = new QGroupBox(QStringLiteral("Photographie ... "), client);
    plateau->setGeometry(27, 7, 243, 213);
    const int l = photo.width() / 4, h = photo.height() / 4;
    for (int k = 0; k < 25; ++k) {
        auto* vue = new QLabel(plateau);
        vue->setFrameShape(QFrame::Box);
        vue->setLineWidth(1);
        if (k < 16) {
            vue->setPixmap(QPixmap::fromImage(photo.copy((k % 4) * l, (k / 4) * h, l, h)));
            vue->setGeometry(13 + (k % 4) * (l + 2), 20 + (k / 4) * (h + 2), l + 2, h + 2);
        }
        vue->setVisible(k >= 1 && k < 16);
    }

    fenetre.setFixedSize(309, 299);
    fenetre.move(107, 99);
    fenetre.show();
    return QApplication::exec();
}
