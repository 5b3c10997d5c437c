#include "chargeur/formats/bmp/pixels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace taquin {
namespace {

// Conversion d'un canal masqué en valeur sur 8 bits, par table. Les canaux de plus de
// 16 bits perdent d'abord leurs bits de poids faible, sans effet visible sur 8 bits.
class Canal {
public:
    Canal(const MasqueCanal& m, quint8 si_absent) {
        if (m.largeur == 0) {
            table_.assign(1, si_absent);
            return;
        }
        const int utiles = std::min(m.largeur, 16);
        masque_ = m.bits;
        decalage_ = m.decalage + (m.largeur - utiles);
        const quint32 maximum = (quint32(1) << utiles) - 1;
        table_.resize(size_t(maximum) + 1);
        for (quint32 x = 0; x <= maximum; ++x) {
            table_[x] = quint8((quint64(x) * 255 + maximum / 2) / maximum);
        }
    }

    quint8 operator()(quint32 pixel) const { return table_[(pixel & masque_) >> decalage_]; }

private:
    quint32 masque_ = 0;
    int decalage_ = 0;
    std::vector<quint8> table_;
};

// 64 bits : quatre entiers signés 16 bits en virgule fixe s2.13 (8192 vaut 1), couleurs en
// lumière linéaire. Le rendu se fait en sRGB, valeurs hors de [0, 1] ramenées aux bornes.
struct Tables64 {
    std::vector<quint8> couleur = std::vector<quint8>(65536);
    std::vector<quint8> alpha = std::vector<quint8>(65536);

    Tables64() {
        for (int brut = 0; brut < 65536; ++brut) {
            const double v = std::clamp(double(qint16(quint16(brut))) / 8192.0, 0.0, 1.0);
            const double srgb = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
            couleur[size_t(brut)] = quint8(std::lround(std::clamp(srgb, 0.0, 1.0) * 255.0));
            alpha[size_t(brut)] = quint8(std::lround(v * 255.0));
        }
    }
};

// Une ligne du fichier en pixels tels que le jeu les montre (ARGB32, non prémultipliés).
class Convertisseur {
public:
    explicit Convertisseur(const EnteteBmp& e)
        : largeur_(int(e.largeur)),
          bpp_(e.bits_par_pixel),
          alpha_(bpp_ == 64 || e.masques[3].largeur > 0),
          couleurs_(int(e.palette.size())) {
        // Palette complétée : les indices au-delà de la palette réelle sont refusés.
        for (int i = 0; i < couleurs_; ++i) {
            palette_[i] = e.palette[i];
        }
        if (bpp_ == 64) {
            tables64_ = std::make_unique<Tables64>();
        } else if (bpp_ == 16 || bpp_ == 32) {
            rouge_.emplace(e.masques[0], 0);
            vert_.emplace(e.masques[1], 0);
            bleu_.emplace(e.masques[2], 0);
            opacite_.emplace(e.masques[3], 255);
        }
        const auto octet = [&](int i, quint32 bits) { return e.masques[size_t(i)].bits == bits; };
        bgr_ = bpp_ == 24 || (bpp_ == 32 && octet(0, 0xFF0000) && octet(1, 0xFF00) && octet(2, 0xFF) && !alpha_);
    }

    bool alpha() const { return alpha_; }

    // Octets par pixel quand ses trois premiers sont bleu, vert, rouge sur 8 bits et qu'il est
    // opaque (24 bits, 32 bits sans alpha) ; 0 sinon.
    int octets_bgr() const { return bgr_ ? bpp_ / 8 : 0; }

    // Faux si un indice dépasse la palette.
    bool convertir(const uchar* s, QRgb* d) const {
        const int largeur = largeur_;
        const int bpp = bpp_;
        if (bpp <= 8) {
            const int masque = (1 << bpp) - 1;
            for (int x = 0; x < largeur; ++x) {
                const qint64 bit = qint64(x) * bpp;
                const int indice = (s[bit / 8] >> (8 - bpp - int(bit % 8))) & masque;
                if (indice >= couleurs_) {
                    return false;
                }
                d[x] = palette_[indice];
            }
        } else if (bpp == 24) {
            for (int x = 0; x < largeur; ++x, s += 3) {
                d[x] = qRgb(s[2], s[1], s[0]);
            }
        } else if (bpp == 64) {
            const Tables64& t = *tables64_;
            for (int x = 0; x < largeur; ++x, s += 8) {
                const auto mot = [s](int i) { return size_t(s[2 * i] | (s[2 * i + 1] << 8)); };
                d[x] = qRgba(t.couleur[mot(2)], t.couleur[mot(1)], t.couleur[mot(0)], t.alpha[mot(3)]);
            }
        } else {
            const Canal& rouge = *rouge_;
            const Canal& vert = *vert_;
            const Canal& bleu = *bleu_;
            const Canal& opacite = *opacite_;
            const int octets = bpp / 8;
            for (int x = 0; x < largeur; ++x, s += octets) {
                quint32 v = quint32(s[0]) | (quint32(s[1]) << 8);
                if (octets == 4) {
                    v |= (quint32(s[2]) << 16) | (quint32(s[3]) << 24);
                }
                d[x] = qRgba(rouge(v), vert(v), bleu(v), alpha_ ? opacite(v) : 255);
            }
        }
        return true;
    }

private:
    int largeur_;
    int bpp_;
    bool alpha_;
    bool bgr_ = false;
    int couleurs_;
    QRgb palette_[256] = {};
    std::optional<Canal> rouge_, vert_, bleu_, opacite_;
    std::unique_ptr<Tables64> tables64_;
};

// Sommes des blocs d'une ligne de blocs en cours : bleu, vert, rouge, alpha par bloc.
class Sommes {
public:
    Sommes(int largeur, int kx) : largeur_(largeur), kx_(kx), blocs_((largeur + kx - 1) / kx), s_(size_t(blocs_) * 4) {}

    // Pixels opaques, bleu, vert, rouge sur 8 bits, `octets` par pixel.
    void ajouter_bgr(const uchar* p, int octets) {
        quint32* s = s_.data();
        for (int bx = 0; bx < blocs_; ++bx, s += 4) {
            const int n = std::min(kx_, largeur_ - bx * kx_);
            quint32 b = 0, g = 0, r = 0;
            for (int i = 0; i < n; ++i, p += octets) {
                b += p[0];
                g += p[1];
                r += p[2];
            }
            s[0] += b;
            s[1] += g;
            s[2] += r;
        }
    }

    // Pixels ARGB32 ; avec alpha, les couleurs sont sommées prémultipliées.
    void ajouter_argb(const QRgb* p, bool alpha) {
        quint32* s = s_.data();
        for (int bx = 0; bx < blocs_; ++bx, s += 4) {
            const int n = std::min(kx_, largeur_ - bx * kx_);
            quint32 b = 0, g = 0, r = 0, a = 0;
            for (int i = 0; i < n; ++i) {
                const QRgb c = alpha ? qPremultiply(p[i]) : p[i];
                b += qBlue(c);
                g += qGreen(c);
                r += qRed(c);
                a += qAlpha(c);
            }
            p += n;
            s[0] += b;
            s[1] += g;
            s[2] += r;
            s[3] += a;
        }
    }

    // Moyennes des blocs de `lignes` lignes dans `d`, puis remise à zéro.
    void vider(QRgb* d, int lignes, bool alpha) {
        quint32* s = s_.data();
        for (int bx = 0; bx < blocs_; ++bx, s += 4) {
            const int n = std::min(kx_, largeur_ - bx * kx_) * lignes;
            const float inverse = 1.0f / float(n);
            const auto moyenne = [inverse](quint32 v) { return int(float(v) * inverse + 0.5f); };
            d[bx] = alpha ? qRgba(moyenne(s[2]), moyenne(s[1]), moyenne(s[0]), moyenne(s[3]))
                          : qRgb(moyenne(s[2]), moyenne(s[1]), moyenne(s[0]));
            s[0] = s[1] = s[2] = s[3] = 0;
        }
    }

private:
    int largeur_;
    int kx_;
    int blocs_;
    std::vector<quint32> s_;
};

// Ce que partagent les fils qui décodent : tout est en lecture seule, sauf les lignes de
// l'image de sortie, que chacun écrit dans sa propre tranche.
struct Travail {
    const SourceOctets& source;
    const EnteteBmp& e;
    const Convertisseur& convertisseur;
    Reduction reduction;
    qint64 pas;     // octets d'une ligne dans le fichier, remplissage compris
    qint64 utiles;  // octets utiles d'une ligne (la dernière peut s'arrêter là)
    uchar* sortie;  // première ligne de l'image de sortie
    qint64 pas_sortie;
    std::atomic<bool>& arret;  // un autre fil a échoué : inutile de continuer
};

// Environ 1 Mio lu à la fois.
constexpr qint64 octets_par_bande = qint64(1) << 20;

// Lecture d'une tranche de l'image par un fil : les lignes du fichier, par bandes, chacune
// convertie à sa place dans l'image ou, avec réduction, ajoutée aux sommes de ses blocs.
class LectureTranche {
public:
    explicit LectureTranche(const Travail& t)
        : t_(t),
          hauteur_(int(t.e.hauteur)),
          ky_(t.reduction.ky),
          reduite_(t.reduction.kx > 1 || ky_ > 1),
          haut_en_bas_(t.e.de_haut_en_bas),
          alpha_(t.convertisseur.alpha()),
          octets_bgr_(t.convertisseur.octets_bgr()) {
        if (reduite_) {
            const int largeur = int(t.e.largeur);
            sommes_.emplace(largeur, t.reduction.kx);
            if (octets_bgr_ == 0) {
                ligne_.resize(size_t(largeur));
            }
        }
    }

    // Les lignes de blocs [b0, b1) de l'image, dans l'ordre du fichier.
    Decodage lire(int b0, int b1) {
        // Lignes de l'image [y0, y1), lignes du fichier [r0, r1).
        const int y0 = b0 * ky_;
        const int y1 = std::min(qint64(b1) * ky_, qint64(hauteur_));
        const int r0 = haut_en_bas_ ? y0 : hauteur_ - y1;
        const int r1 = haut_en_bas_ ? y1 : hauteur_ - y0;

        const int lignes_par_bande = int(std::clamp<qint64>(octets_par_bande / t_.pas, 1, r1 - r0));
        for (int r = r0; r < r1; r += lignes_par_bande) {
            if (t_.arret.load(std::memory_order_relaxed)) {
                return Decodage{};
            }
            const int n = std::min(lignes_par_bande, r1 - r);
            const char* octets = nullptr;
            if (Decodage refus = lire_bande(r, n, octets); refus.echec != Echec::aucun) {
                return refus;
            }
            for (int i = 0; i < n; ++i) {
                const auto* s = reinterpret_cast<const uchar*>(octets + qint64(i) * t_.pas);
                const int y = haut_en_bas_ ? r + i : hauteur_ - 1 - (r + i);
                if (!(reduite_ ? sommer_ligne(s, y) : convertir_ligne(s, y))) {
                    return Decodage::refus(Echec::endommagee, QStringLiteral("couleur absente de la palette"));
                }
            }
        }
        return Decodage{};
    }

private:
    // Les `n` lignes du fichier à partir de la ligne `r` : en place si la source est en
    // mémoire, sinon lues dans la bande.
    Decodage lire_bande(int r, int n, const char*& octets) {
        const qint64 position = t_.e.debut_pixels + qint64(r) * t_.pas;
        const qint64 voulus = qint64(n - 1) * t_.pas + t_.utiles;
        octets = t_.source.en_memoire(position, voulus);
        if (octets != nullptr) {
            return Decodage{};
        }
        bande_.resize(size_t(n) * size_t(t_.pas));
        const qint64 lus =
            t_.source.lire(position, std::min(qint64(n) * t_.pas, t_.source.taille() - position), bande_.data());
        if (lus < 0) {
            return Decodage::refus(Echec::lecture);
        }
        if (lus < voulus) {
            return Decodage::refus(Echec::tronquee);  // le fichier a raccourci entre-temps
        }
        octets = bande_.data();
        return Decodage{};
    }

    // Sans réduction : la ligne `y` de l'image. Faux si un indice dépasse la palette.
    bool convertir_ligne(const uchar* s, int y) {
        return t_.convertisseur.convertir(s, reinterpret_cast<QRgb*>(t_.sortie + y * t_.pas_sortie));
    }

    // Avec réduction : la ligne `y` ajoutée aux sommes de ses blocs, qui donnent leurs
    // moyennes une fois complets. Faux si un indice dépasse la palette.
    bool sommer_ligne(const uchar* s, int y) {
        if (octets_bgr_ != 0) {
            sommes_->ajouter_bgr(s, octets_bgr_);
        } else {
            if (!t_.convertisseur.convertir(s, ligne_.data())) {
                return false;
            }
            sommes_->ajouter_argb(ligne_.data(), alpha_);
        }
        // Le bloc est complet à sa dernière ligne dans l'ordre du fichier.
        const int by = y / ky_;
        const int premiere = by * ky_;
        const int apres = std::min(premiere + ky_, hauteur_);
        if (y == (haut_en_bas_ ? apres - 1 : premiere)) {
            sommes_->vider(reinterpret_cast<QRgb*>(t_.sortie + by * t_.pas_sortie), apres - premiere, alpha_);
        }
        return true;
    }

    const Travail& t_;
    const int hauteur_;
    const int ky_;
    const bool reduite_;
    const bool haut_en_bas_;
    const bool alpha_;
    const int octets_bgr_;
    std::vector<char> bande_;
    std::vector<QRgb> ligne_;
    std::optional<Sommes> sommes_;
};

// Fil de décodage : les erreurs, même d'allocation, restent dans son résultat.
void decoder_tranche_sans_exception(const Travail& t, int b0, int b1, Decodage& resultat) {
    try {
        resultat = LectureTranche(t).lire(b0, b1);
    } catch (const std::bad_alloc&) {
        resultat = Decodage::refus(Echec::memoire);
    }
    if (resultat.echec != Echec::aucun) {
        t.arret.store(true, std::memory_order_relaxed);
    }
}

// Deux fils à partir d'un mégapixel : en dessous, lancer un fil coûte plus qu'il ne rapporte ;
// au-dessus, le second fil raccourcit le chargement d'une grande photo (quand d'autres programmes
// occupent déjà les deux cœurs, un seul fil irait plus vite).
constexpr qint64 pixels_pour_deux_fils = qint64(1) << 20;

// Les lignes de blocs [0, blocs_y) de l'image : deux tranches, chacune lue et réduite par son
// fil, si l'image est grande. Rend Echec::aucun, ou le refus qui vient le plus tôt dans le
// fichier.
Decodage lire_tranches(const Travail& t, int blocs_y) {
    const bool deux_fils =
        blocs_y >= 2 && t.e.largeur * t.e.hauteur >= pixels_pour_deux_fils && std::thread::hardware_concurrency() >= 2;
    const int milieu = deux_fils ? blocs_y / 2 : blocs_y;
    Decodage premiere;
    Decodage seconde;
    std::thread fil;
    if (deux_fils) {
        try {
            fil = std::thread(decoder_tranche_sans_exception, std::cref(t), milieu, blocs_y, std::ref(seconde));
        } catch (const std::system_error&) {
            // Pas de second fil : celui-ci fera tout.
        }
    }
    decoder_tranche_sans_exception(t, 0, fil.joinable() ? milieu : blocs_y, premiere);
    if (fil.joinable()) {
        fil.join();
    }
    const Decodage& avant = t.e.de_haut_en_bas ? premiere : seconde;
    const Decodage& apres = t.e.de_haut_en_bas ? seconde : premiere;
    return avant.echec != Echec::aucun ? avant : apres;
}

}  // namespace

Decodage decoder_pixels_bmp(const SourceOctets& source, const EnteteBmp& e, Reduction reduction) {
    const int largeur = int(e.largeur);
    const int hauteur = int(e.hauteur);
    reduction.kx = std::clamp(reduction.kx, 1, std::min(cote_bloc_max, largeur));
    reduction.ky = std::clamp(reduction.ky, 1, std::min(cote_bloc_max, hauteur));
    const bool reduite = reduction.kx > 1 || reduction.ky > 1;
    const int blocs_x = (largeur + reduction.kx - 1) / reduction.kx;
    const int blocs_y = (hauteur + reduction.ky - 1) / reduction.ky;

    const Convertisseur convertisseur(e);
    const bool alpha = convertisseur.alpha();
    const auto format = !alpha    ? QImage::Format_RGB32
                        : reduite ? QImage::Format_ARGB32_Premultiplied
                                  : QImage::Format_ARGB32;
    // L'allocateur ordinaire : l'image réduite d'une grande photo est petite, et les grandes
    // pages (memoire.h) n'y gagnent rien.
    QImage image(blocs_x, blocs_y, format);
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }

    const qint64 bits_ligne = qint64(largeur) * e.bits_par_pixel;
    std::atomic<bool> arret{false};
    const Travail travail{source,
                          e,
                          convertisseur,
                          reduction,
                          (bits_ligne + 31) / 32 * 4,
                          (bits_ligne + 7) / 8,
                          image.bits(),
                          image.bytesPerLine(),
                          arret};

    if (Decodage refus = lire_tranches(travail, blocs_y); refus.echec != Echec::aucun) {
        return refus;
    }
    return Decodage::reussite(std::move(image), QSize(largeur, hauteur));
}

}  // namespace taquin
