#include "chargeur/image.h"

#include "chargeur/chemin_natif.h"
#include "chargeur/decodage.h"
#include "chargeur/entree.h"
#include "chargeur/formats.h"
#include "chargeur/limites.h"
#include "chargeur/livraison.h"
#include "chargeur/refus.h"
#include "chargeur/source.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace taquin {
namespace {

// Les grands tampons d'un décodage (pixels décodés, bandes, images intermédiaires) sont libérés
// à la fin de chaque chargement. glibc, elle, relève son seuil de mmap après chaque grande
// libération : une grande allocation d'après viendrait alors du tas et y resterait une fois
// libérée, et la mémoire résidente grandirait de chargement en chargement. Un seuil fixe rend les
// choses égales d'un chargement à l'autre : au-delà de 16 Mio (une photo entière), chaque
// allocation est rendue au système ; en deçà, le tas resservira les mêmes tampons sans payer
// leurs défauts de page à chaque chargement.
void fixer_le_seuil_de_mmap() {
#ifdef __GLIBC__
    static const bool fixe = mallopt(M_MMAP_THRESHOLD, 16 << 20) == 1;
    (void)fixe;
#endif
}

// Les lecteurs de la table des formats, dans son ordre. Chaque format déclare ses deux fonctions
// dans son dossier ; elles sont redites ici telles que la table les veut.
struct Lecteur {
    bool (*reconnait)(const QByteArray& debut);
    Decodage (*lit)(const Entree& entree);
};

#define TAQUIN_DECLARER(nom, extensions, types_mime, reconnu, lu) \
    bool reconnu(const QByteArray&);                              \
    Decodage lu(const Entree&);
}  // namespace
TAQUIN_FORMATS_IMAGE(TAQUIN_DECLARER)
namespace {
#undef TAQUIN_DECLARER

#define TAQUIN_LECTEUR(nom, extensions, types_mime, reconnu, lu) Lecteur{reconnu, lu},
constexpr std::array lecteurs{TAQUIN_FORMATS_IMAGE(TAQUIN_LECTEUR)};
#undef TAQUIN_LECTEUR
static_assert(lecteurs.size() == formats_image.size());

// Le lecteur du premier format qui reconnaît `entree.debut`. Ce que la table ne reconnaît pas
// n'est pas lu : les greffons de Qt liraient bien d'autres formats (MNG, XPM…), mais sans nos
// bornes, et l'image entière.
Decodage decoder_selon_la_table(const Entree& entree) {
    for (const Lecteur& l : lecteurs) {
        if (l.reconnait(entree.debut)) {
            return l.lit(entree);
        }
    }
    return Decodage::refus(Echec::pas_une_image);
}

// Décode ce que donnent `source` et `appareil` (les mêmes octets, vus par position et comme
// un flux pour les lecteurs de Qt), dont `debut` sont les premiers octets, puis en fait l'image
// demandée.
Decodage decoder_et_livrer(const SourceOctets& source, QIODevice& appareil, const QByteArray& debut,
                           const QByteArray& suffixe, const Politique& politique) {
    fixer_le_seuil_de_mmap();
    Decodage d;
    try {
        d = decoder_selon_la_table(Entree{source, appareil, debut, suffixe, politique});
        if (d.ok()) {
            d.image = livrer(std::move(d.image), d.demande);
            if (d.image.isNull()) {
                d = Decodage::refus(Echec::memoire);
            }
        }
    } catch (const std::bad_alloc&) {
        d = Decodage::refus(Echec::memoire);
    }
    return d;
}

ImageChargee decoder(const SourceOctets& source, QIODevice& appareil, const QByteArray& debut, const QString& nom,
                     const Politique& politique) {
    Decodage d = decoder_et_livrer(source, appareil, debut, QFileInfo(nom).suffix().toLower().toLatin1(), politique);
    if (!d.ok()) {
        return refus(nom, raison(d, source.taille()));
    }
    ImageChargee r;
    r.image = std::move(d.image);
    r.entiere = d.entiere;
    return r;
}

}  // namespace

ImageChargee charger_image(const QString& chemin, const Politique& politique) {
    return charger_image(CheminNatif(chemin), politique);
}

ImageChargee charger_image(const CheminNatif& chemin, const Politique& politique) {
    if (chemin.vide()) {
        ImageChargee r;
        r.erreur = QStringLiteral("Aucun fichier d'image n'a été choisi.");
        return r;
    }
    const QString nom = chemin.nom_du_fichier();
    QFile fichier;
    if (const QString pourquoi = ouvrir_image(chemin, fichier); !pourquoi.isEmpty()) {
        return refus(nom, pourquoi);
    }

    // Le fichier est lu à mesure : par position pour nos décodeurs et libheif, comme un flux par
    // les lecteurs de Qt ; jamais copié en entier. Les premiers octets, qui disent le format, sont
    // lus par position aussi, hors du tampon du QFile : un coup d'œil (peek) y laisserait ce
    // tampon alloué d'un chargement à l'autre.
    const SourceFichier source(fichier);
    char debut[16];
    const qint64 n = source.lire(0, sizeof debut, debut);
    if (n < 0) {
        return refus(nom, QStringLiteral("erreur de lecture du fichier"));
    }
    if (n == 0) {
        return refus(nom, QStringLiteral("le fichier est vide"));
    }
    return decoder(source, fichier, QByteArray(debut, int(n)), nom, politique);
}

Decodage decoder_ouvert(QFile& fichier, const QByteArray& suffixe, const Politique& politique) {
    const SourceFichier source(fichier);
    char debut[16];
    const qint64 n = source.lire(0, sizeof debut, debut);
    if (n < 0) {
        return Decodage::refus(Echec::lecture);
    }
    if (n == 0) {
        return Decodage::refus(Echec::tronquee);
    }
    return decoder_et_livrer(source, fichier, QByteArray(debut, int(n)), suffixe, politique);
}

ImageChargee decoder_image(const QByteArray& octets, const QString& nom, const Politique& politique) {
    if (octets.isEmpty()) {
        return refus(nom, QStringLiteral("le fichier est vide"));
    }
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    const SourceMemoire source(octets);
    return decoder(source, tampon, octets.left(16), nom, politique);
}

}  // namespace taquin
