#include "element_menu.h"

namespace taquin {

ElementMenu::ElementMenu(const QString& libelle, QObject* parent)
    : QObject(parent), action_(new QAction(libelle, this)) {
    action_->setCheckable(true);
    connect(action_, &QAction::triggered, this, [this] {
        action_->setChecked(coche_);  // annuler la bascule faite par Qt
        emit clic();
    });
}

void ElementMenu::cocher(bool coche) {
    coche_ = coche;
    action_->setChecked(coche);
}

}  // namespace taquin
