/*
 * Reports whether every embedded resource path exists, so a missing photo or icon can be detected
 * before use.
 */
#include "ressources.h"

#include <QFile>

namespace taquin::ressources {

bool disponibles() {
    return QFile::exists(QLatin1String(photographie_modele)) && QFile::exists(QLatin1String(photographie_tuiles)) &&
           QFile::exists(QLatin1String(icone));
}

}  // namespace taquin::ressources
