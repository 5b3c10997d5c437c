#include "dialogue_ouverture.h"

#include <QStringList>

#include "interactions.h"

namespace taquin {

// « bitmaps (*.bmp)|*.bmp|textes (*.txt)|*.txt » donne « bitmaps (*.bmp)\ntextes (*.txt) » :
// Qt lit les motifs entre les parenthèses de chaque description.
QString DialogueOuverture::filtre_qt(const QString& filtre) {
    const QStringList parties = filtre.split(u'|');
    QStringList descriptions;
    for (qsizetype i = 0; i < parties.size(); i += 2)
        descriptions << parties[i];
    return descriptions.join(u'\n');
}

bool DialogueOuverture::montrer_ouvrir() {
    const auto choix = interactions_.ouvrir_fichier(parent_, filtre_qt(filtre_));
    if (!choix) return false;
    chemin_ = *choix;
    return true;
}

}  // namespace taquin
