#include "chargeur/formats/ico/ico.h"

#include "chargeur/formats/png/png.h"
#include "chargeur/formats/qt/qt.h"

#include <QtEndian>

#include <optional>

namespace taquin {
namespace {

// Le répertoire : 0, le type (1 icône, 2 curseur), le nombre d'images ; puis, pour chacune,
// 16 octets dont la longueur (à 8) et la position (à 12) de ses données.
constexpr qsizetype entete = 6;
constexpr qsizetype entree_repertoire = 16;

bool est_repertoire(const QByteArray& debut, quint16 type) {
    return debut.size() >= entete && qFromLittleEndian<quint16>(debut.constData()) == 0 &&
           qFromLittleEndian<quint16>(debut.constData() + 2) == type &&
           qFromLittleEndian<quint16>(debut.constData() + 4) != 0;
}

// Le PNG qui est la première image de l'icône `source`, tel que le répertoire le situe ;
// std::nullopt pour une autre image.
std::optional<SourcePartie> png_de_la_premiere_image(const SourceOctets& source) {
    char premiere[entree_repertoire];
    if (source.lire(entete, entree_repertoire, premiere) != entree_repertoire) {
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

}  // namespace

bool est_ico(const QByteArray& debut) { return est_repertoire(debut, 1); }

bool est_cur(const QByteArray& debut) { return est_repertoire(debut, 2); }

Decodage decoder_icone(const Entree& entree) {
    if (const std::optional<SourcePartie> png = png_de_la_premiere_image(entree.source)) {
        return decoder_png(*png, entree.politique);
    }
    return decoder_avec_qt(entree.appareil, entree.source.taille(), {}, entree.suffixe, entree.politique);
}

}  // namespace taquin
