#include "bmp_rle.h"

#include "memoire.h"
#include "octets.h"

#include <optional>

namespace taquin {
namespace {

Decodage flux_invalide(const QString& detail) { return Decodage::refus(Echec::endommagee, detail); }

// Lecture d'un flux RLE, code après code, dans une image déjà transparente. Chaque code lu
// rend le refus, ou rien pour continuer.
class LectureRle {
public:
    LectureRle(const Octets& o, const EnteteBmp& e, QImage& image)
        : e_(e),
          image_(image),
          largeur_(int(e.largeur)),
          hauteur_(int(e.hauteur)),
          p_(o.a(e.debut_pixels)),
          fin_(p_ + e.octets_pixels),
          rle4_(e.codage == CodageBmp::rle4),
          rle24_(e.codage == CodageBmp::rle24) {}

    // Tout le flux, jusqu'au code de fin d'image ou à la dernière ligne.
    Decodage lire_flux() {
        for (;;) {
            if (fin_ - p_ < 2) {
                if (y_ >= hauteur_) {
                    return Decodage{};  // toutes les lignes sont là, seul manque le code de fin
                }
                return Decodage::refus(Echec::tronquee);
            }
            const int n = p_[0];
            const int c = p_[1];
            p_ += 2;
            std::optional<Decodage> refus;
            if (n > 0) {
                refus = plage_codee(n, c);
            } else if (c == 0) {  // fin de ligne
                x_ = 0;
                ++y_;
            } else if (c == 1) {  // fin d'image
                return Decodage{};
            } else if (c == 2) {
                refus = deplacement();
            } else {
                refus = plage_absolue(c);
            }
            if (refus) {
                return std::move(*refus);
            }
        }
    }

    // Aucun pixel sauté : l'image est opaque.
    bool complete() const { return ecrits_ == qint64(largeur_) * hauteur_; }

private:
    // Plage codée : n pixels d'une couleur (RLE 4 : deux couleurs en alternance).
    std::optional<Decodage> plage_codee(int n, int c) {
        if (!place_pour(n)) {
            return flux_invalide(QStringLiteral("plage de pixels hors de l'image"));
        }
        if (rle24_) {
            if (fin_ - p_ < 2) {
                return Decodage::refus(Echec::tronquee);
            }
            const QRgb v = qRgb(p_[1], p_[0], c);
            p_ += 2;
            for (int i = 0; i < n; ++i) {
                ligne_[x_ + i] = v;
            }
        } else if (rle4_) {
            QRgb paire[2];
            if (!couleur(c >> 4, paire[0]) || !couleur(c & 0x0F, paire[1])) {
                return flux_invalide(QStringLiteral("couleur absente de la palette"));
            }
            for (int i = 0; i < n; ++i) {
                ligne_[x_ + i] = paire[i & 1];
            }
        } else {
            QRgb v;
            if (!couleur(c, v)) {
                return flux_invalide(QStringLiteral("couleur absente de la palette"));
            }
            for (int i = 0; i < n; ++i) {
                ligne_[x_ + i] = v;
            }
        }
        x_ += n;
        ecrits_ += n;
        return std::nullopt;
    }

    // Déplacement : les pixels sautés restent transparents.
    std::optional<Decodage> deplacement() {
        if (fin_ - p_ < 2) {
            return Decodage::refus(Echec::tronquee);
        }
        x_ += p_[0];
        y_ += p_[1];
        p_ += 2;
        if (x_ > largeur_ || y_ > hauteur_) {
            return flux_invalide(QStringLiteral("déplacement hors de l'image"));
        }
        return std::nullopt;
    }

    // Plage absolue : c pixels donnés un à un, complétés à un nombre pair d'octets.
    std::optional<Decodage> plage_absolue(int c) {
        const qint64 octets = rle24_ ? qint64(c) * 3 : rle4_ ? (c + 1) / 2 : c;
        const qint64 avec_bourrage = octets + (octets & 1);
        if (fin_ - p_ < avec_bourrage) {
            return Decodage::refus(Echec::tronquee);
        }
        if (!place_pour(c)) {
            return flux_invalide(QStringLiteral("plage de pixels hors de l'image"));
        }
        for (int i = 0; i < c; ++i) {
            QRgb v;
            if (rle24_) {
                v = qRgb(p_[3 * i + 2], p_[3 * i + 1], p_[3 * i]);
            } else {
                const int indice = rle4_ ? (i & 1 ? p_[i / 2] & 0x0F : p_[i / 2] >> 4) : p_[i];
                if (!couleur(indice, v)) {
                    return flux_invalide(QStringLiteral("couleur absente de la palette"));
                }
            }
            ligne_[x_ + i] = v;
        }
        p_ += avec_bourrage;
        x_ += c;
        ecrits_ += c;
        return std::nullopt;
    }

    // Prépare l'écriture de `n` pixels à partir de (x, y) ; faux s'ils sortent de l'image.
    bool place_pour(int n) {
        if (y_ >= hauteur_ || n > largeur_ - x_) {
            return false;
        }
        ligne_ = reinterpret_cast<QRgb*>(image_.scanLine(hauteur_ - 1 - y_));
        return true;
    }

    // Faux si l'indice dépasse la palette.
    bool couleur(int indice, QRgb& c) const {
        if (indice >= int(e_.palette.size())) {
            return false;
        }
        c = e_.palette[indice];
        return true;
    }

    const EnteteBmp& e_;
    QImage& image_;
    const int largeur_;
    const int hauteur_;
    const uchar* p_;
    const uchar* const fin_;
    const bool rle4_;
    const bool rle24_;
    int x_ = 0;
    int y_ = 0;  // ligne comptée depuis le bas de l'image
    qint64 ecrits_ = 0;
    QRgb* ligne_ = nullptr;
};

}  // namespace

Decodage decoder_rle_bmp(const QByteArray& tampon, const EnteteBmp& e) {
    QImage image = image_neuve(int(e.largeur), int(e.hauteur), QImage::Format_ARGB32);
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    image.fill(Qt::transparent);
    LectureRle lecture(Octets(tampon), e, image);
    if (Decodage refus = lecture.lire_flux(); refus.echec != Echec::aucun) {
        return refus;
    }
    if (lecture.complete()) {
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return Decodage::reussite(std::move(image));
}

}  // namespace taquin
