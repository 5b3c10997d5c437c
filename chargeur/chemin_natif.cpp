#include "chargeur/chemin_natif.h"

#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace taquin {
namespace {

bool suite(unsigned char o) { return (o & 0xC0) == 0x80; }

// La longueur de la séquence UTF-8 valide qui commence en `p` (il reste `n` octets), 0 si
// l'octet n'en commence aucune : ni séquence trop longue, ni moitié de paire UTF-16, ni
// point de code au-delà de U+10FFFF.
int sequence_utf8(const unsigned char* p, qsizetype n) {
    const unsigned char o = p[0];
    if (o < 0x80) return 1;
    int longueur;
    unsigned char min = 0x80, max = 0xBF;  // bornes du deuxième octet
    if (o >= 0xC2 && o <= 0xDF) {
        longueur = 2;
    } else if (o >= 0xE0 && o <= 0xEF) {
        longueur = 3;
        if (o == 0xE0) min = 0xA0;
        if (o == 0xED) max = 0x9F;
    } else if (o >= 0xF0 && o <= 0xF4) {
        longueur = 4;
        if (o == 0xF0) min = 0x90;
        if (o == 0xF4) max = 0x8F;
    } else {
        return 0;
    }
    if (n < longueur || p[1] < min || p[1] > max) return 0;
    for (int i = 2; i < longueur; ++i)
        if (!suite(p[i])) return 0;
    return longueur;
}

const QString n_existe_pas = QStringLiteral("le fichier n'existe pas");
const QString boucle = QStringLiteral("les liens symboliques tournent en rond");
const QString pas_ordinaire = QStringLiteral("ce n'est pas un fichier ordinaire");

}  // namespace

QString CheminNatif::nom_lisible(const QByteArray& octets) {
    QString r;
    r.reserve(octets.size());
    const auto* p = reinterpret_cast<const unsigned char*>(octets.constData());
    const qsizetype n = octets.size();
    for (qsizetype i = 0; i < n;) {
        if (const int l = sequence_utf8(p + i, n - i)) {
            r += QString::fromUtf8(octets.constData() + i, l);
            i += l;
        } else {
            r += p[i] >= 0xA0 ? QChar(char16_t(p[i])) : QChar(QChar::ReplacementCharacter);
            ++i;
        }
    }
    return r;
}

QString CheminNatif::nom_du_fichier() const {
    const QByteArray nom = octets_.mid(octets_.lastIndexOf('/') + 1);
    return nom_lisible(nom.isEmpty() ? octets_ : nom);
}

CheminNatif CheminNatif::depuis_url(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    QByteArray chemin = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // Comme QUrl::toLocalFile : un hôte nommé donne un chemin de partage réseau, « //hôte/… ».
    const QString hote = url.host();
    if (!hote.isEmpty() && hote != QLatin1String("localhost")) chemin.prepend("//" + QFile::encodeName(hote));
    return CheminNatif(std::move(chemin));
}

CheminNatif CheminNatif::depuis_argument(int argc, const char* const* argv, const QString& lu) {
    for (int i = argc - 1; i >= 1; --i)
        if (QString::fromLocal8Bit(argv[i]) == lu) return CheminNatif(QByteArray(argv[i]));
    return CheminNatif(lu);
}

QString ouvrir_en_lecture(const CheminNatif& chemin, QFile& fichier) {
    // Un octet nul couperait le nom : aucun fichier ne s'appelle ainsi.
    if (chemin.octets().contains('\0')) return n_existe_pas;
    const char* const c = chemin.octets().constData();
    struct stat etat;
    if (::stat(c, &etat) != 0) return errno == ELOOP ? boucle : n_existe_pas;
    if (S_ISDIR(etat.st_mode)) return QStringLiteral("c'est un dossier, pas un fichier");
    if (!S_ISREG(etat.st_mode)) return pas_ordinaire;

    // Sans attente : si le fichier a été remplacé par un tube entre-temps, l'ouverture ne bloque pas.
    const int fd = ::open(c, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        switch (errno) {
            case EACCES:
            case EPERM:
                return QStringLiteral("accès refusé");
            case ELOOP:
                return boucle;
            case ENOENT:
                return n_existe_pas;
            default:
                return QStringLiteral("le fichier ne peut pas être ouvert");
        }
    }
    // C'est le fichier ouvert qui compte, pas celui vu un instant plus tôt.
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        ::close(fd);
        return pas_ordinaire;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!fichier.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("le fichier ne peut pas être ouvert");
    }
    return {};
}

}  // namespace taquin
