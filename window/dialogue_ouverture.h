// CommonDialog1: a file-open dialog with a filter in the "description|pattern"
// form ("bitmaps (*.bmp)|*.bmp") and the name of the file chosen last.
#pragma once

#include <QString>

class QWidget;

namespace taquin {

class Interactions;

class DialogueOuverture {
public:
    DialogueOuverture(Interactions& interactions, QWidget* parent)
        : interactions_(interactions), parent_(parent) {}

    void definir_filtre(const QString& filtre) { filtre_ = filtre; }
    const QString& filtre() const { return filtre_; }
    // The filter as Qt's dialog takes it: the descriptions, one per line.
    static QString filtre_qt(const QString& filtre);

    // Modal; false when the player cancels, and the file name stays as it was.
    bool montrer_ouvrir();
    const QString& nom_fichier() const { return nom_fichier_; }

private:
    Interactions& interactions_;
    QWidget* parent_;
    QString filtre_;
    QString nom_fichier_;
};

}  // namespace taquin
