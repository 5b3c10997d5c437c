#include "chargeur/formats/tga/tga.h"

#include "chargeur/formats/qt/qt.h"

#include <QImageReader>
#include <QtEndian>

namespace taquin {
namespace {

// L'en-tête : longueur de l'identifiant, présence d'une table de couleurs, sorte d'image, table
// (premier indice, nombre, bits par entrée), origine, largeur (à 12), hauteur (à 14), bits par
// pixel (à 16), descripteur (à 17).
constexpr qsizetype entete = 18;

bool sorte_connue(uchar sorte) { return sorte == 1 || sorte == 2 || sorte == 3 || (sorte >= 9 && sorte <= 11); }

}  // namespace

bool est_tga(const QByteArray& debut) {
    if (debut.size() < 16) {
        return false;
    }
    const auto* o = reinterpret_cast<const uchar*>(debut.constData());
    const uchar table = o[1];
    const uchar sorte = o[2];
    const quint16 entrees = qFromLittleEndian<quint16>(o + 5);
    const uchar bits_entree = o[7];
    const bool indexee = sorte == 1 || sorte == 9;
    if (table > 1 || !sorte_connue(sorte) || indexee != (table == 1)) {
        return false;
    }
    if (table == 1 &&
        (entrees == 0 || (bits_entree != 15 && bits_entree != 16 && bits_entree != 24 && bits_entree != 32))) {
        return false;
    }
    if (table == 0 && (entrees != 0 || bits_entree != 0)) {
        return false;
    }
    return qFromLittleEndian<quint16>(o + 12) != 0 && qFromLittleEndian<quint16>(o + 14) != 0;
}

Decodage decoder_tga(const Entree& entree) {
    uchar o[entete];
    const qint64 lus = entree.source.lire(0, entete, reinterpret_cast<char*>(o));
    if (lus < 0) {
        return Decodage::refus(Echec::lecture);
    }
    if (lus < entete) {
        return Decodage::refus(Echec::tronquee);
    }
    const uchar bits = o[16];
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) {
        return Decodage::refus(Echec::pas_une_image);
    }
    // Sans compression, l'en-tête dit la taille des données : plus court, le fichier est coupé.
    const qint64 taille = entree.source.taille();
    if (o[2] <= 3) {
        const qint64 octets =
            entete + o[0] + qint64(qFromLittleEndian<quint16>(o + 5)) * ((o[7] + 7) / 8) +
            qint64(qFromLittleEndian<quint16>(o + 12)) * qFromLittleEndian<quint16>(o + 14) * ((bits + 7) / 8);
        if (taille < octets) {
            return Decodage::refus(Echec::tronquee);
        }
    }
    // Le lecteur de Qt ne lit que les TGA 2.0, qui finissent par leur pied.
    char pied[18];
    if (entree.source.lire(taille - qint64(sizeof pied), sizeof pied, pied) != qint64(sizeof pied) ||
        QByteArray(pied, sizeof pied) != QByteArray("TRUEVISION-XFILE.\0", 18)) {
        return Decodage::refus(Echec::non_prise_en_charge, QStringLiteral("TGA sans le pied de la version 2.0"));
    }
    if (!QImageReader::supportedImageFormats().contains("tga")) {
        return Decodage::refus(Echec::non_prise_en_charge,
                               QStringLiteral("TGA : le greffon de Qt qui le lit n'est pas installé"));
    }
    if (o[2] >= 9) {
        return Decodage::refus(Echec::non_prise_en_charge, QStringLiteral("TGA compressé (RLE)"));
    }
    Decodage d = decoder_avec_qt(entree.appareil, taille, LectureQt{"tga"}, entree.politique);
    if (d.echec == Echec::pas_une_image) {
        return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
    }
    return d;
}

}  // namespace taquin
