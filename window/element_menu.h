// Un élément de menu dont seul le programme pose la coche : choisir l'élément
// ne la bascule pas, c'est le gestionnaire qui décide. Un élément sans coche ne
// montre rien à côté de son libellé : il n'est cochable que tant qu'il est coché.
#pragma once

#include <QAction>
#include <QObject>

namespace taquin {

class ElementMenu : public QObject {
    Q_OBJECT

public:
    ElementMenu(const QString& libelle, QObject* parent);

    QAction* action() const { return action_; }
    bool coche() const { return coche_; }
    void cocher(bool coche);

signals:
    void clic();

private:
    QAction* action_;
    bool coche_ = false;
};

}  // namespace taquin
