#include "chargeur/formats/ico/ico.h"

#include "chargeur/formats/png/png.h"
#include "chargeur/formats/qt/qt.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// Une image du répertoire, telle que ses propres données la décrivent : le répertoire ne dit
// que 1 à 256 pixels de côté (0 pour 256 ou plus), et bien des icônes s'y trompent.
struct ImageIcone {
    int rang = 0;
    qint64 position = 0;
    qint64 longueur = 0;
    bool png = false;
    qint64 largeur = 0;
    qint64 hauteur = 0;
    qint64 pixels = 0;  // largeur × hauteur
    int bits = 0;       // par pixel
};

// L'image de rang `rang` ; std::nullopt si ses données ne commencent ni par un PNG ni par un
// en-tête BITMAPINFOHEADER (ou plus long) lisible, `coupee` levé si le fichier s'arrête avant.
std::optional<ImageIcone> image_du_repertoire(const SourceOctets& source, int rang, bool& coupee) {
    char e[entree_repertoire];
    if (source.lire(entete + qint64(rang) * entree_repertoire, entree_repertoire, e) != entree_repertoire) {
        coupee = true;
        return std::nullopt;
    }
    ImageIcone i;
    i.rang = rang;
    i.longueur = qFromLittleEndian<quint32>(e + 8);
    i.position = qFromLittleEndian<quint32>(e + 12);
    char d[26];
    if (source.lire(i.position, sizeof d, d) != sizeof d) {
        coupee = coupee || i.position + qint64(sizeof d) > source.taille();
        return std::nullopt;
    }
    if (std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
        // IHDR : largeur, hauteur, bits par échantillon, type de couleur.
        i.png = true;
        i.largeur = qFromBigEndian<quint32>(d + 16);
        i.hauteur = qFromBigEndian<quint32>(d + 20);
        // Jusqu'à (2³² - 1)², que qint64 ne tient pas : au plus son maximum, pour comparer.
        i.pixels = qint64(std::min(quint64(i.largeur) * quint64(i.hauteur), quint64(INT64_MAX)));
        i.bits = 32;
        return i;
    }
    if (qFromLittleEndian<quint32>(d) < 40) {
        return std::nullopt;
    }
    // La hauteur d'un BMP d'icône compte l'image et son masque.
    i.largeur = qAbs(qint64(qFromLittleEndian<qint32>(d + 4)));
    i.hauteur = qAbs(qint64(qFromLittleEndian<qint32>(d + 8))) / 2;
    i.pixels = i.largeur * i.hauteur;
    i.bits = qFromLittleEndian<quint16>(d + 14);
    return i;
}

// La plus grande image de l'icône, à nombre de bits égal la plus profonde, à égalité la
// première ; std::nullopt si aucune n'est lisible, `coupee` levé si le fichier s'arrête avant
// l'une d'elles.
std::optional<ImageIcone> plus_grande_image(const SourceOctets& source, bool& coupee) {
    char n[2];
    if (source.lire(4, 2, n) != 2) {
        coupee = true;
        return std::nullopt;
    }
    const int nombre = qFromLittleEndian<quint16>(n);
    std::optional<ImageIcone> choisie;
    for (int rang = 0; rang < nombre; ++rang) {
        const std::optional<ImageIcone> i = image_du_repertoire(source, rang, coupee);
        if (i &&
            (!choisie || i->pixels > choisie->pixels || (i->pixels == choisie->pixels && i->bits > choisie->bits))) {
            choisie = i;
        }
    }
    return choisie;
}

}  // namespace

bool est_ico(const QByteArray& debut) { return est_repertoire(debut, 1); }

bool est_cur(const QByteArray& debut) { return est_repertoire(debut, 2); }

Decodage decoder_icone(const Entree& entree) {
    const qint64 taille = entree.source.taille();
    bool coupee = false;
    const std::optional<ImageIcone> i = plus_grande_image(entree.source, coupee);
    if (!i) {
        return coupee ? Decodage::refus(Echec::tronquee)
                      : Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
    }
    if (i->png) {
        return decoder_png(SourcePartie(entree.source, i->position, i->longueur), entree.politique);
    }
    if (i->position + i->longueur > taille) {
        return Decodage::refus(Echec::tronquee);
    }
    // Le lecteur de Qt alloue l'image que l'en-tête du BMP annonce, sans borne : une image BMP
    // d'icône n'a pas plus de 256 pixels de côté.
    if (i->largeur > 256 || i->hauteur > 256) {
        return Decodage::refus(Echec::endommagee, QStringLiteral("image BMP d'icône de plus de 256 pixels"));
    }
    Decodage d = decoder_avec_qt(entree.appareil, taille, LectureQt{"ico", false, i->rang}, entree.politique);
    if (d.echec == Echec::pas_une_image) {
        return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
    }
    return d;
}

}  // namespace taquin
