#pragma once
// Lecture bornée d'entiers petit-boutistes dans un tampon d'octets.
#include <QByteArray>
#include <QtGlobal>

namespace taquin {

class Octets {
public:
    explicit Octets(const QByteArray& tampon)
        : debut_(reinterpret_cast<const uchar*>(tampon.constData())), taille_(tampon.size()) {}

    qint64 taille() const { return taille_; }

    // Vrai si [position, position + longueur) est entièrement dans le tampon.
    bool contient(qint64 position, qint64 longueur) const {
        return position >= 0 && longueur >= 0 && position <= taille_ && longueur <= taille_ - position;
    }

    // Les lectures suivantes supposent contient(position, n) vérifié par l'appelant.
    const uchar* a(qint64 position) const { return debut_ + position; }
    quint8 u8(qint64 position) const { return debut_[position]; }
    quint16 u16(qint64 position) const { return quint16(debut_[position] | (debut_[position + 1] << 8)); }
    quint32 u32(qint64 position) const {
        return quint32(debut_[position]) | (quint32(debut_[position + 1]) << 8) |
               (quint32(debut_[position + 2]) << 16) | (quint32(debut_[position + 3]) << 24);
    }
    qint32 i32(qint64 position) const { return qint32(u32(position)); }

private:
    const uchar* debut_;
    qint64 taille_;
};

}  // namespace taquin
