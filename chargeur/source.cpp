/*
 * Implements the byte sources that decoders read from. SourceOctets::extraire builds a buffer on
 * top of the virtual lire. SourceMemoire copies from its QByteArray or shares it. SourcePartie
 * clips positions to its window and forwards them, shifted by debut_, to the parent source.
 * SourceFichier reads with pread on the descriptor, or through QFile seek and read under a mutex
 * when there is no descriptor.
 */
#include "chargeur/source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace taquin {

std::optional<QByteArray> SourceOctets::extraire(qint64 position, qint64 longueur) const {
    // Out-of-range or empty requests give an empty buffer; only a read error gives std::nullopt.
    if (position < 0 || position >= taille_ || longueur <= 0) {
        return QByteArray();
    }
    // Clamped to the data: with taille 100, position 90 and longueur 50, 10 bytes are read.
    longueur = qMin(longueur, taille_ - position);
    QByteArray tampon(qsizetype(longueur), Qt::Uninitialized);
    const qint64 lus = lire(position, longueur, tampon.data());
    if (lus < 0) {
        return std::nullopt;
    }
    // A short read, for example from a file that shrank, shrinks the buffer to what was actually
    // read.
    tampon.truncate(qsizetype(lus));
    return tampon;
}

qint64 SourceMemoire::lire(qint64 position, qint64 longueur, char* vers) const {
    if (position < 0 || longueur <= 0 || position >= octets_.size()) {
        return 0;  // rien à copier : `vers` peut alors être nul
    }
    const qint64 n = qMin(longueur, qint64(octets_.size()) - position);
    std::memcpy(vers, octets_.constData() + position, size_t(n));
    return n;
}

const char* SourceMemoire::en_memoire(qint64 position, qint64 longueur) const {
    // Comparing longueur with size - position avoids overflowing position + longueur.
    if (position < 0 || longueur < 0 || position > octets_.size() || longueur > octets_.size() - position) {
        return nullptr;
    }
    return octets_.constData() + position;
}

std::optional<QByteArray> SourceMemoire::extraire(qint64 position, qint64 longueur) const {
    if (position < 0 || position >= octets_.size() || longueur <= 0) {
        return QByteArray();
    }
    longueur = qMin(longueur, qint64(octets_.size()) - position);
    // The whole buffer is returned as is; otherwise fromRawData points into octets_ without
    // copying, hence the lifetime rule.
    if (position == 0 && longueur == octets_.size()) {
        return octets_;
    }
    return QByteArray::fromRawData(octets_.constData() + position, qsizetype(longueur));
}

SourcePartie::SourcePartie(const SourceOctets& source, qint64 debut, qint64 taille)
    : SourceOctets(debut < 0 || debut >= source.taille() || taille <= 0 ? 0 : qMin(taille, source.taille() - debut)),
      source_(source),
      debut_(debut) {}

qint64 SourcePartie::dans_la_partie(qint64 position, qint64 longueur) const {
    if (position < 0 || longueur <= 0 || position >= taille()) {
        return 0;
    }
    return qMin(longueur, taille() - position);
}

qint64 SourcePartie::lire(qint64 position, qint64 longueur, char* vers) const {
    const qint64 n = dans_la_partie(position, longueur);
    // A span outside the part returns 0 without calling the parent, so `vers` is never touched.
    return n == 0 ? 0 : source_.lire(debut_ + position, n, vers);
}

const char* SourcePartie::en_memoire(qint64 position, qint64 longueur) const {
    if (position < 0 || longueur < 0 || position > taille() || longueur > taille() - position) {
        return nullptr;
    }
    return source_.en_memoire(debut_ + position, longueur);
}

std::optional<QByteArray> SourcePartie::extraire(qint64 position, qint64 longueur) const {
    const qint64 n = dans_la_partie(position, longueur);
    return n == 0 ? std::optional<QByteArray>(QByteArray()) : source_.extraire(debut_ + position, n);
}

SourceFichier::SourceFichier(QFile& fichier)
    : SourceOctets(fichier.size()), fichier_(fichier), descripteur_(fichier.handle()) {}

qint64 SourceFichier::lire(qint64 position, qint64 longueur, char* vers) const {
    qint64 lus = 0;
    if (descripteur_ >= 0) {
        // pread may return fewer bytes than asked, so it loops; EINTR is retried and 0 means end
        // of file.
        while (lus < longueur) {
            const ssize_t n = ::pread(descripteur_, vers + lus, size_t(longueur - lus), off_t(position + lus));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return -1;
            }
            if (n == 0) {
                break;  // fin du fichier
            }
            lus += n;
        }
        return lus;
    }
    // seek moves the QFile's shared position, so the mutex keeps each seek and read pair whole
    // when two threads read at once.
    const std::lock_guard<std::mutex> garde(verrou_);
    if (!fichier_.seek(position)) {
        // A failed seek reports no bytes read rather than an error.
        return 0;
    }
    while (lus < longueur) {
        const qint64 n = fichier_.read(vers + lus, longueur - lus);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        lus += n;
    }
    return lus;
}

}  // namespace taquin
