#include "icone.h"

#include <QtEndian>

namespace taquin {

std::optional<SourcePartie> png_d_une_icone(const SourceOctets& source, const QByteArray& debut) {
    // Le répertoire : 0, le type (1 icône, 2 curseur), le nombre d'images ; puis, pour chacune,
    // 16 octets dont la longueur (à 8) et la position (à 12) de ses données.
    constexpr qsizetype entete = 6;
    constexpr qsizetype entree = 16;
    if (debut.size() < entete || qFromLittleEndian<quint16>(debut.constData()) != 0) {
        return std::nullopt;
    }
    const quint16 type = qFromLittleEndian<quint16>(debut.constData() + 2);
    if ((type != 1 && type != 2) || qFromLittleEndian<quint16>(debut.constData() + 4) == 0) {
        return std::nullopt;
    }
    char premiere[entree];
    if (source.lire(entete, entree, premiere) != entree) {
        return std::nullopt;
    }
    const qint64 longueur = qFromLittleEndian<quint32>(premiere + 8);
    const qint64 position = qFromLittleEndian<quint32>(premiere + 12);
    char signature[8];
    if (source.lire(position, sizeof signature, signature) != sizeof signature ||
        QByteArray::fromRawData(signature, sizeof signature) != QByteArrayLiteral("\x89PNG\r\n\x1a\n")) {
        return std::nullopt;
    }
    return SourcePartie(source, position, longueur);
}

}  // namespace taquin
