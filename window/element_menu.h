// A menu item whose check mark is set only by the program: choosing the
// item does not toggle it, the handler decides.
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
