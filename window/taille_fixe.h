// La fenêtre du jeu garde sa taille fixe, quoi que fasse le gestionnaire de
// fenêtres : certains l'agrandissent malgré ses bornes de taille égales (le
// double clic sur la barre de titre de weston, sous XWayland). Un état agrandi
// ou plein écran est aussitôt quitté, et une taille imposée rendue.
#pragma once

#include <QObject>

class QWidget;

namespace taquin {

class GardeTailleFixe : public QObject {
    Q_OBJECT

public:
    // Garde `fenetre` (une fenêtre de premier niveau), dont elle devient l'enfant.
    explicit GardeTailleFixe(QWidget& fenetre);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void retablir();

    QWidget& fenetre_;
    bool prevu_ = false;
};

}  // namespace taquin
