#include "interactions.h"

#include <QFileDialog>
#include <QMessageBox>

namespace taquin {

void InteractionsQt::message(QWidget* parent, const QString& titre, const QString& texte, Icone icone) {
    QMessageBox boite(icone == Icone::Aucune ? QMessageBox::NoIcon : QMessageBox::Warning, titre, texte,
                      QMessageBox::Ok, parent);
    boite.exec();
}

std::optional<QString> InteractionsQt::ouvrir_fichier(QWidget* parent, const QString& filtre) {
    QFileDialog dialogue(parent);
    dialogue.setOption(QFileDialog::DontUseNativeDialog);
    dialogue.setAcceptMode(QFileDialog::AcceptOpen);
    dialogue.setFileMode(QFileDialog::ExistingFile);
    dialogue.setNameFilter(filtre);
    if (dialogue.exec() != QDialog::Accepted || dialogue.selectedFiles().isEmpty()) return std::nullopt;
    return dialogue.selectedFiles().first();
}

}  // namespace taquin
