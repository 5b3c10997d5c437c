#include "chargeur/formats/bmp/rle.h"

#include "chargeur/blocs.h"
#include "chargeur/memoire.h"
#include "chargeur/reducteur.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace taquin {
namespace {

Decodage flux_invalide(const QString& detail) { return Decodage::refus(Echec::endommagee, detail); }

// Le flux est lu par morceaux de cette taille (hors source déjà en mémoire).
constexpr qint64 octets_par_morceau = qint64(256) << 10;

// Le plus long code : une plage absolue de 255 pixels de 3 octets, bourrage compris.
constexpr qint64 code_max = 2 + 255 * 3 + 1;

// Réduction par blocs d'une image dont les lignes arrivent de bas en haut. Les blocs sont ceux
// de l'image à l'endroit, où la rangée du bas est faite de ce qu'il reste : vues depuis le bas,
// ses `reste_` lignes viennent d'abord, puis des rangées entières. Deux réducteurs les reçoivent
// chacun dans l'ordre ; terminer() remet leurs rangées à l'endroit.
class ReductionMontante {
public:
    ReductionMontante(QSize entiere, int kx, int ky, bool alpha)
        : reste_(entiere.height() - (entiere.height() - 1) / ky * ky),
          bas_(QSize(entiere.width(), reste_), kx, reste_, alpha),
          haut_(QSize(entiere.width(), entiere.height() - reste_), kx, ky, alpha),
          haut_vide_(entiere.height() == reste_) {}

    bool pret() const { return bas_.pret() && (haut_vide_ || haut_.pret()); }

    // `n` pixels de la ligne `u`, comptée depuis le bas de l'image, à partir de la colonne `x`.
    void verser(int x, int u, int n, const QRgb* pixels) {
        if (u < reste_) {
            bas_.verser(x, u, n, pixels);
        } else {
            haut_.verser(x, u - reste_, n, pixels);
        }
    }

    // L'image réduite, à l'endroit ; nulle si la mémoire manque.
    QImage terminer() {
        const QImage bas = bas_.terminer();
        const QImage haut = haut_vide_ ? QImage() : haut_.terminer();
        QImage image(bas.width(), bas.height() + haut.height(), bas.format());
        if (image.isNull()) {
            return {};
        }
        const std::size_t octets = std::size_t(bas.width()) * sizeof(QRgb);
        for (int b = 0; b < haut.height(); ++b) {
            std::memcpy(image.scanLine(b), haut.constScanLine(haut.height() - 1 - b), octets);
        }
        std::memcpy(image.scanLine(image.height() - 1), bas.constScanLine(0), octets);
        return image;
    }

private:
    int reste_;
    ReducteurBlocs bas_;
    ReducteurBlocs haut_;
    bool haut_vide_;
};

// Lecture d'un flux RLE, code après code : dans une image entière déjà transparente, ou ligne
// après ligne dans un tampon versé à la réduction quand la ligne s'achève (les lignes viennent
// dans l'ordre, et un déplacement ne revient jamais en arrière). Chaque code lu rend le refus,
// ou rien pour continuer.
class LectureRle {
public:
    // Vers `image`, de la taille de l'image, déjà transparente.
    LectureRle(const SourceOctets& source, const EnteteBmp& e, QImage& image) : LectureRle(source, e) {
        image_ = &image;
    }

    // Vers `reduction`. `arret_au_saut` : la lecture s'interrompt au premier pixel sauté.
    LectureRle(const SourceOctets& source, const EnteteBmp& e, ReductionMontante& reduction, bool arret_au_saut)
        : LectureRle(source, e) {
        reduction_ = &reduction;
        arret_au_saut_ = arret_au_saut;
        tampon_ligne_.assign(std::size_t(largeur_), 0);  // noir transparent : un pixel sauté n'y compte pas
        ligne_ = tampon_ligne_.data();
    }

    // Tout le flux, jusqu'au code de fin d'image ou à la dernière ligne.
    Decodage lire_flux() {
        for (;;) {
            if (fin_ - p_ < code_max && suivant_ < fin_source_) {
                if (std::optional<Decodage> refus = lire_la_suite()) {
                    return std::move(*refus);
                }
            }
            if (fin_ - p_ < 2) {
                if (y_ >= hauteur_) {
                    return finir();  // toutes les lignes sont là, seul manque le code de fin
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
                if (arret_au_saut_ && saute()) {
                    return interrompre();
                }
            } else if (c == 1) {  // fin d'image
                return finir();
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

    // Vrai si la lecture s'est arrêtée au premier pixel sauté (voir le constructeur).
    bool interrompue() const { return interrompue_; }

private:
    LectureRle(const SourceOctets& source, const EnteteBmp& e)
        : e_(e),
          source_(source),
          largeur_(int(e.largeur)),
          hauteur_(int(e.hauteur)),
          suivant_(e.debut_pixels),
          fin_source_(e.debut_pixels + e.octets_pixels),
          rle4_(e.codage == CodageBmp::rle4),
          rle24_(e.codage == CodageBmp::rle24) {
        if (const char* o = source.en_memoire(e.debut_pixels, e.octets_pixels)) {
            p_ = reinterpret_cast<const uchar*>(o);
            fin_ = p_ + e.octets_pixels;
            suivant_ = fin_source_;
        }
    }

    // Le morceau suivant du flux, derrière les octets pas encore lus du précédent.
    std::optional<Decodage> lire_la_suite() {
        if (tampon_flux_.empty()) {
            tampon_flux_.resize(std::size_t(std::min(octets_par_morceau, fin_source_ - suivant_ + code_max)));
        }
        const qint64 restants = fin_ - p_;
        if (restants > 0) {
            std::memmove(tampon_flux_.data(), p_, std::size_t(restants));
        }
        const qint64 voulus = std::min(qint64(tampon_flux_.size()) - restants, fin_source_ - suivant_);
        const qint64 lus = source_.lire(suivant_, voulus, reinterpret_cast<char*>(tampon_flux_.data() + restants));
        if (lus < 0) {
            return Decodage::refus(Echec::lecture);
        }
        if (lus < voulus) {
            return Decodage::refus(Echec::tronquee);  // le fichier a raccourci entre-temps
        }
        suivant_ += lus;
        p_ = tampon_flux_.data();
        fin_ = p_ + restants + lus;
        return std::nullopt;
    }

    // Un pixel a-t-il été passé sans être écrit ? Chaque pixel est écrit au plus une fois, en
    // avançant : il suffit de compter.
    bool saute() const { return ecrits_ != std::min(qint64(y_) * largeur_ + x_, qint64(largeur_) * hauteur_); }

    Decodage interrompre() {
        interrompue_ = true;
        return Decodage{};
    }

    // Fin du flux : la dernière ligne commencée part à la réduction.
    Decodage finir() {
        if (reduction_ != nullptr) {
            if (arret_au_saut_ && !complete()) {
                return interrompre();
            }
            verser_la_ligne();
        }
        return Decodage{};
    }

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
            std::fill_n(ligne_ + x_, n, v);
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
            std::fill_n(ligne_ + x_, n, v);
        }
        avancer(n);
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
        if (arret_au_saut_ && saute()) {
            return interrompre();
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
        QRgb* d = ligne_ + x_;
        if (rle24_) {
            for (int i = 0; i < c; ++i) {
                d[i] = qRgb(p_[3 * i + 2], p_[3 * i + 1], p_[3 * i]);
            }
        } else {
            for (int i = 0; i < c; ++i) {
                const int indice = rle4_ ? (i & 1 ? p_[i / 2] & 0x0F : p_[i / 2] >> 4) : p_[i];
                if (!couleur(indice, d[i])) {
                    return flux_invalide(QStringLiteral("couleur absente de la palette"));
                }
            }
        }
        p_ += avec_bourrage;
        avancer(c);
        return std::nullopt;
    }

    // Prépare l'écriture de `n` pixels à partir de (x, y) ; faux s'ils sortent de l'image.
    bool place_pour(int n) {
        if (y_ >= hauteur_ || n > largeur_ - x_) {
            return false;
        }
        if (reduction_ == nullptr) {
            ligne_ = reinterpret_cast<QRgb*>(image_->scanLine(hauteur_ - 1 - y_));
        } else if (y_ != y_tampon_) {
            verser_la_ligne();
            y_tampon_ = y_;
            gauche_ = x_;
        }
        return true;
    }

    void avancer(int n) {
        x_ += n;
        ecrits_ += n;
        droite_ = x_;
    }

    // Les pixels écrits de la ligne du tampon partent à la réduction ; le tampon redevient
    // transparent s'il peut y avoir des pixels sautés.
    void verser_la_ligne() {
        if (droite_ <= gauche_) {
            return;
        }
        reduction_->verser(gauche_, y_tampon_, droite_ - gauche_, ligne_ + gauche_);
        if (!arret_au_saut_) {
            std::fill(ligne_ + gauche_, ligne_ + droite_, QRgb(0));
        }
        gauche_ = droite_ = 0;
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
    const SourceOctets& source_;
    const int largeur_;
    const int hauteur_;
    qint64 suivant_;           // position dans la source du prochain morceau à lire
    const qint64 fin_source_;  // fin du flux dans la source
    const uchar* p_ = nullptr;
    const uchar* fin_ = nullptr;
    std::vector<uchar> tampon_flux_;
    const bool rle4_;
    const bool rle24_;
    int x_ = 0;
    int y_ = 0;  // ligne comptée depuis le bas de l'image
    qint64 ecrits_ = 0;
    QRgb* ligne_ = nullptr;

    QImage* image_ = nullptr;  // image entière
    ReductionMontante* reduction_ = nullptr;
    bool arret_au_saut_ = false;
    bool interrompue_ = false;
    std::vector<QRgb> tampon_ligne_;
    int y_tampon_ = -1;  // ligne dont le tampon tient les pixels
    int gauche_ = 0;     // pixels écrits dans le tampon : [gauche_, droite_)
    int droite_ = 0;
};

Decodage decoder_entier(const SourceOctets& source, const EnteteBmp& e) {
    QImage image = image_neuve(int(e.largeur), int(e.hauteur), QImage::Format_ARGB32);
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    image.fill(Qt::transparent);
    LectureRle lecture(source, e, image);
    if (Decodage refus = lecture.lire_flux(); refus.echec != Echec::aucun) {
        return refus;
    }
    if (lecture.complete()) {
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return Decodage::reussite(std::move(image));
}

// Réduite par blocs de `kx` × `ky`. Sans `alpha`, la lecture s'interrompt au premier pixel
// sauté (`interrompue`) : il faut alors la reprendre avec.
Decodage decoder_reduit(const SourceOctets& source, const EnteteBmp& e, int kx, int ky, bool alpha, bool& interrompue) {
    ReductionMontante reduction(QSize(int(e.largeur), int(e.hauteur)), kx, ky, alpha);
    if (!reduction.pret()) {
        return Decodage::refus(Echec::memoire);
    }
    LectureRle lecture(source, e, reduction, !alpha);
    if (Decodage refus = lecture.lire_flux(); refus.echec != Echec::aucun) {
        return refus;
    }
    interrompue = lecture.interrompue();
    if (interrompue) {
        return Decodage{};
    }
    QImage image = reduction.terminer();
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    if (lecture.complete()) {
        image.reinterpretAsFormat(QImage::Format_RGB32);  // l'alpha y vaut partout 255
    }
    return Decodage::reussite(std::move(image));
}

}  // namespace

Decodage decoder_rle_bmp(const SourceOctets& source, const EnteteBmp& e, Reduction reduction) {
    const int kx = reduction.kx;
    const int ky = reduction.ky;
    try {
        if (kx == 1 && ky == 1) {
            return decoder_entier(source, e);
        }
        // Presque toujours, aucun pixel n'est sauté : réduite d'abord sans alpha, plus vite.
        bool interrompue = false;
        Decodage d = decoder_reduit(source, e, kx, ky, false, interrompue);
        if (interrompue) {
            d = decoder_reduit(source, e, kx, ky, true, interrompue);
        }
        return d;
    } catch (const std::bad_alloc&) {
        return Decodage::refus(Echec::memoire);
    }
}

}  // namespace taquin
