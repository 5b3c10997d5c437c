#include "element_menu.h"

namespace taquin {

ElementMenu::ElementMenu(const QString& libelle, QObject* parent)
    : QObject(parent), action_(new QAction(libelle, this)) {
    connect(action_, &QAction::triggered, this, [this] {
        action_->setChecked(coche_);  // annuler la bascule faite par Qt
        emit clic();
    });
}

// Un élément cochable mais décoché montrerait une case vide : la coche ôtée,
// l'élément cesse d'être cochable.
void ElementMenu::cocher(bool coche) {
    coche_ = coche;
    action_->setCheckable(coche);
    action_->setChecked(coche);
}

}  // namespace taquin
