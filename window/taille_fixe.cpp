#include "taille_fixe.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace taquin {

GardeTailleFixe::GardeTailleFixe(QWidget& fenetre) : QObject(&fenetre), fenetre_(fenetre) {
    fenetre.installEventFilter(this);
}

bool GardeTailleFixe::eventFilter(QObject* objet, QEvent* evenement) {
    if (objet == &fenetre_ && !prevu_ &&
        (evenement->type() == QEvent::WindowStateChange || evenement->type() == QEvent::Resize)) {
        // Hors de l'événement : le gestionnaire de fenêtres a fini sa demande.
        prevu_ = true;
        QTimer::singleShot(0, this, &GardeTailleFixe::retablir);
    }
    return QObject::eventFilter(objet, evenement);
}

void GardeTailleFixe::retablir() {
    prevu_ = false;
    const Qt::WindowStates imposes = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (fenetre_.windowState() & imposes) fenetre_.setWindowState(fenetre_.windowState() & ~imposes);
    // Fixe : ses bornes sont égales ; la taille est celle de ses bornes.
    const QSize fixe = fenetre_.minimumSize();
    if (fixe == fenetre_.maximumSize() && fenetre_.size() != fixe) fenetre_.resize(fixe);
}

}  // namespace taquin
