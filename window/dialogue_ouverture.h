// CommonDialog1 : un dialogue d'ouverture de fichier, avec un filtre de la forme
// « description|motif » (« bitmaps (*.bmp)|*.bmp ») et le nom du dernier fichier choisi.
#pragma once

#include <QString>

#include "chargeur/chemin_natif.h"

class QWidget;

namespace taquin {

class Interactions;

class DialogueOuverture {
public:
    DialogueOuverture(Interactions& interactions, QWidget* parent) : interactions_(interactions), parent_(parent) {}

    void definir_filtre(const QString& filtre) { filtre_ = filtre; }
    // Le filtre tel que le prend le dialogue de Qt : les descriptions, une par ligne.
    static QString filtre_qt(const QString& filtre);

    // Modal ; false si le joueur annule, et le nom de fichier reste tel qu'il était.
    bool montrer_ouvrir();
    // Le dernier fichier choisi : les octets de son nom, et ce nom lisible.
    const CheminNatif& chemin() const { return chemin_; }
    QString nom_fichier() const { return chemin_.lisible(); }

private:
    Interactions& interactions_;
    QWidget* parent_;
    QString filtre_;
    CheminNatif chemin_;
};

}  // namespace taquin
