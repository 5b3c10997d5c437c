#include "chargeur/formats/pnm/pnm.h"

#include "chargeur/preparation.h"
#include "chargeur/reducteur.h"

#include <QRgba64>

#include <algorithm>
#include <climits>
#include <vector>

namespace taquin {
namespace {

// Les octets de la source, lus par morceaux, pour l'en-tête et les images écrites en chiffres.
class Flux {
public:
    explicit Flux(const SourceOctets& source) : source_(source), tampon_(std::size_t(256) << 10) {}

    // L'octet suivant, -1 en fin de données (ou sur une erreur de lecture, que erreur() dit).
    int octet() {
        if (i_ == n_ && !recharger()) {
            return -1;
        }
        return uchar(tampon_[std::size_t(i_++)]);
    }
    qint64 position() const { return debut_ + i_; }
    bool erreur() const { return erreur_; }
    bool fini() const { return fini_; }

private:
    bool recharger() {
        if (fini_) {
            return false;
        }
        debut_ += n_;
        i_ = 0;
        n_ = source_.lire(debut_, qint64(tampon_.size()), tampon_.data());
        if (n_ <= 0) {
            erreur_ = n_ < 0;
            fini_ = true;
            n_ = 0;
            return false;
        }
        return true;
    }

    const SourceOctets& source_;
    std::vector<char> tampon_;
    qint64 debut_ = 0;  // position du premier octet du tampon
    qint64 i_ = 0;
    qint64 n_ = 0;
    bool fini_ = false;
    bool erreur_ = false;
};

bool espace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool chiffre(int c) { return c >= '0' && c <= '9'; }

// Un entier écrit en chiffres, comme le lit le lecteur de Qt : les blancs et les commentaires
// (de « # » à la fin de la ligne, « \n ») avant lui sont sautés, l'octet qui le termine est consommé (et
// la fin de la ligne d'un « # »). -1 pour autre chose qu'un chiffre, la fin des données ou un
// nombre au-delà de INT_MAX.
int entier(Flux& f) {
    const auto sauter_ligne = [&f] {
        for (int c = f.octet(); c != -1 && c != '\n';) {
            c = f.octet();
        }
    };
    int c = f.octet();
    for (; !chiffre(c); c = f.octet()) {
        if (c == '#') {
            sauter_ligne();
        } else if (!espace(c)) {
            return -1;
        }
    }
    int v = c - '0';
    for (c = f.octet(); chiffre(c); c = f.octet()) {
        if (v > (INT_MAX - (c - '0')) / 10) {
            return -1;
        }
        v = 10 * v + (c - '0');
    }
    if (c == '#') {
        sauter_ligne();
    }
    return v;
}

// Un pixel d'un PBM en chiffres (P1), comme netpbm le lit : un seul chiffre, 0 ou 1, que des
// blancs ou des commentaires séparent ou non de ses voisins (netpbm les écrit collés, « 0011 »).
// -1 pour autre chose, ou la fin des données.
int pixel_pbm(Flux& f) {
    for (int c = f.octet();; c = f.octet()) {
        if (c == '0' || c == '1') {
            return c - '0';
        }
        if (c == '#') {
            for (c = f.octet(); c != -1 && c != '\n';) {
                c = f.octet();
            }
        } else if (!espace(c)) {
            return -1;
        }
    }
}

// Ce que dit l'en-tête.
struct Entete {
    char sorte = 0;  // '1' à '6'
    int largeur = 0;
    int hauteur = 0;
    int max = 1;  // la plus grande valeur d'un échantillon
    qint64 donnees = 0;
};

bool lire_entete(Flux& f, Entete& e) {
    // « P », le chiffre de la sorte, un blanc.
    if (f.octet() != 'P') {
        return false;
    }
    e.sorte = char(f.octet());
    if (e.sorte < '1' || e.sorte > '6' || !espace(f.octet())) {
        return false;
    }
    e.largeur = entier(f);
    e.hauteur = entier(f);
    e.max = e.sorte == '1' || e.sorte == '4' ? 1 : entier(f);
    e.donnees = f.position();
    return e.largeur > 0 && e.hauteur > 0 && e.max > 0 && e.max <= 0xFFFF;
}

// Les valeurs que le lecteur de Qt donne aux échantillons. Un gris v vaut 255 v / max, tronqué
// et pris sur 8 bits ; une couleur, sur 16 bits puis arrondie à 8, sauf pour max = 255 où elle
// est gardée (sur 8 bits). Une valeur au-delà de max déborde comme chez lui, sur 16 bits d'abord.
inline uchar gris(int v, int max) { return uchar(quint32(quint16(v)) * 255 / quint32(max)); }
inline uchar couleur(int v, int max) {
    if (max == 255) {
        return uchar(v);
    }
    const quint16 v16 = quint16(quint32(quint16(v)) * 0xFFFFu / quint32(max));
    return uchar(QRgba64::fromRgba64(v16, 0, 0, 0xFFFF).red8());
}

// Une ligne de l'image, en valeurs lues (échantillons de 1 à 16 bits), mise en pixels.
class Ligne {
public:
    explicit Ligne(const Entete& e) : e_(e), pixels_(std::size_t(e.largeur)) {
        if (e.max < 256) {  // des échantillons d'un octet : leurs valeurs en tables
            for (int v = 0; v < 256; ++v) {
                table_gris_[std::size_t(v)] = gris(v, e.max);
                table_couleur_[std::size_t(v)] = couleur(v, e.max);
            }
        }
    }
    // `valeurs` : un échantillon par pixel (gris, noir et blanc) ou trois (couleur).
    const QRgb* depuis(const int* valeurs) {
        const int n = e_.largeur;
        switch (e_.sorte) {
            case '1':
            case '4':
                for (int x = 0; x < n; ++x)
                    pixels_[std::size_t(x)] = (valeurs[x] & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                break;
            case '2':
            case '5':
                for (int x = 0; x < n; ++x) {
                    const int g = gris(valeurs[x], e_.max);
                    pixels_[std::size_t(x)] = qRgb(g, g, g);
                }
                break;
            default:
                for (int x = 0; x < n; ++x) {
                    const int* v = valeurs + 3 * x;
                    pixels_[std::size_t(x)] = qRgb(couleur(v[0], e_.max), couleur(v[1], e_.max), couleur(v[2], e_.max));
                }
        }
        return pixels_.data();
    }
    // Une ligne binaire (P4, P5 ou P6) telle que dans le fichier.
    const QRgb* depuis_octets(const uchar* o) {
        const int n = e_.largeur;
        switch (e_.sorte) {
            case '4':
                for (int x = 0; x < n; ++x) {
                    pixels_[std::size_t(x)] = (o[x >> 3] >> (7 - (x & 7)) & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                }
                break;
            case '5':
                for (int x = 0; x < n; ++x) {
                    const int g = e_.max < 256 ? table_gris_[o[x]] : gris(o[2 * x] << 8 | o[2 * x + 1], e_.max);
                    pixels_[std::size_t(x)] = qRgb(g, g, g);
                }
                break;
            default:
                if (e_.max < 256) {
                    for (int x = 0; x < n; ++x, o += 3) {
                        pixels_[std::size_t(x)] =
                            qRgb(table_couleur_[o[0]], table_couleur_[o[1]], table_couleur_[o[2]]);
                    }
                } else {
                    for (int x = 0; x < n; ++x, o += 6) {
                        pixels_[std::size_t(x)] =
                            qRgb(couleur(o[0] << 8 | o[1], e_.max), couleur(o[2] << 8 | o[3], e_.max),
                                 couleur(o[4] << 8 | o[5], e_.max));
                    }
                }
        }
        return pixels_.data();
    }

private:
    const Entete& e_;
    std::vector<QRgb> pixels_;
    uchar table_gris_[256] = {};
    uchar table_couleur_[256] = {};
};

// Octets d'une ligne binaire.
qint64 octets_par_ligne(const Entete& e) {
    const qint64 l = e.largeur;
    const qint64 octet_ou_deux = e.max < 256 ? 1 : 2;
    switch (e.sorte) {
        case '4':
            return (l + 7) / 8;
        case '5':
            return l * octet_ou_deux;
        default:
            return 3 * l * octet_ou_deux;
    }
}

Decodage illisible() { return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles")); }

}  // namespace

Decodage decoder_pnm(const SourceOctets& source, const Politique& politique) {
    Flux f(source);
    Entete e;
    if (!lire_entete(f, e)) {
        return f.erreur() ? Decodage::refus(Echec::lecture) : illisible();
    }
    const Cible cible(source.taille(), politique, QSize(e.largeur, e.hauteur));
    if (!cible.prete()) {
        return cible.refus();
    }
    const bool binaire = e.sorte >= '4';
    const qint64 pas = octets_par_ligne(e);
    // Une image binaire dit d'avance la taille de ses données : plus courte, elle est refusée avant
    // toute allocation. En chiffres, il faut au moins deux octets par échantillon, un par pixel d'un PBM.
    const qint64 echantillons = qint64(e.largeur) * e.hauteur * (e.sorte == '3' || e.sorte == '6' ? 3 : 1);
    const qint64 octets_min = e.sorte == '1' ? echantillons : 2 * echantillons - 1;
    if (binaire ? e.donnees + pas * e.hauteur > source.taille() : octets_min > source.taille() - e.donnees) {
        return Decodage::refus(Echec::tronquee);
    }
    ReducteurBlocs reducteur = cible.reducteur(false);
    if (!reducteur.pret()) {
        return Decodage::refus(Echec::memoire);
    }
    Ligne ligne(e);
    if (binaire) {
        // Sans conversion pour le cas courant (P6, max 255) : les octets vont tels quels au réducteur.
        const bool brut = e.sorte == '6' && e.max == 255;
        std::vector<char> octets(static_cast<std::size_t>(pas));
        for (int y = 0; y < e.hauteur; ++y) {
            const qint64 lus = source.lire(e.donnees + pas * y, pas, octets.data());
            if (lus < 0) {
                return Decodage::refus(Echec::lecture);
            }
            if (lus < pas) {
                return Decodage::refus(Echec::tronquee);  // le fichier a raccourci
            }
            const auto* o = reinterpret_cast<const uchar*>(octets.data());
            if (brut) {
                reducteur.verser_rgb(0, y, e.largeur, o);
            } else {
                reducteur.verser(0, y, e.largeur, ligne.depuis_octets(o));
            }
        }
    } else {
        const int par_pixel = e.sorte == '3' ? 3 : 1;
        std::vector<int> valeurs(std::size_t(e.largeur) * std::size_t(par_pixel));
        for (int y = 0; y < e.hauteur; ++y) {
            for (int& v : valeurs) {
                v = e.sorte == '1' ? pixel_pbm(f) : entier(f);
                if (v < 0) {
                    if (f.erreur()) return Decodage::refus(Echec::lecture);
                    return f.fini() ? Decodage::refus(Echec::tronquee) : illisible();
                }
            }
            reducteur.verser(0, y, e.largeur, ligne.depuis(valeurs.data()));
        }
    }
    return cible.rendre(reducteur.terminer());
}

bool est_pbm(const QByteArray& debut) { return debut.startsWith("P1") || debut.startsWith("P4"); }
bool est_pgm(const QByteArray& debut) { return debut.startsWith("P2") || debut.startsWith("P5"); }
bool est_ppm(const QByteArray& debut) { return debut.startsWith("P3") || debut.startsWith("P6"); }

Decodage decoder_pnm(const Entree& entree) { return decoder_pnm(entree.source, entree.politique); }

}  // namespace taquin
