#include "chargeur/formats/webp/webp.h"

#include "chargeur/couleur.h"
#include "chargeur/formats/webp/vp8l.h"
#include "chargeur/memoire.h"
#include "chargeur/preparation.h"
#include "chargeur/reducteur.h"

#include <QColorSpace>
#include <QRect>
#include <QtEndian>

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace taquin {
namespace {

// Ce qu'on lit d'abord du fichier pour en connaître l'en-tête ; plus, s'il le faut (un profil ICC
// ou la première image d'une animation plus grands).
constexpr qint64 debut_lu = 64 << 10;

// Les morceaux dans lesquels le fichier est versé au décodeur incrémental.
constexpr qint64 morceau = 256 << 10;

// Un canevas d'animation jusqu'à cette taille (en octets, entier) est décodé entier, la première
// image posée à sa place ; plus grand, il est décodé réduit (voir decoder_webp).
constexpr qint64 petit_canevas = 16 << 20;

struct LibererDemux {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct LibererDecodeur {
    void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};

// Le lecteur de Qt ne distingue aucun défaut : tronqué, incohérent ou d'une variante inconnue, un
// WebP qu'il ne décode pas est « endommagé ». On garde ses mots.
Decodage illisible() { return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles")); }

Decodage refus_libwebp(VP8StatusCode etat) {
    return etat == VP8_STATUS_OUT_OF_MEMORY ? Decodage::refus(Echec::memoire) : illisible();
}

// Le refus que dit l'issue de notre décodeur VP8L ; un Decodage sans échec s'il a réussi.
Decodage refus_vp8l(vp8l::Issue issue) {
    switch (issue) {
        case vp8l::Issue::ok:
            return {};
        case vp8l::Issue::lecture:
            return Decodage::refus(Echec::lecture);
        case vp8l::Issue::memoire:
            return Decodage::refus(Echec::memoire);
        case vp8l::Issue::invalide:
            break;
    }
    return illisible();
}

// Ce que le début du fichier dit de l'image.
struct Entete {
    QByteArray octets;  // le début du fichier, qui contient tout ce qui suit
    WebPBitstreamFeatures traits{};
    QSize canevas;
    QColorSpace espace;
    bool animation = false;
    QRect cadre;            // pour une animation : la place de sa première image dans le canevas
    qint64 debut_flux = 0;  // ... et ses octets (ALPH puis VP8, ou VP8L), dans `octets`
    qint64 taille_flux = 0;
    // Une image (ou une première image d'animation) sans pertes, que notre décodeur lit : le début
    // de son flux VP8L, après l'en-tête du bloc.
    bool sans_pertes = false;
    qint64 debut_vp8l = 0;
    // Une image avec pertes et alpha : son bloc ALPH (son début, la taille de ses données), que
    // notre décodeur lit, avant le bloc VP8 que libwebp lit seul.
    bool alph = false;
    qint64 debut_alph = 0;
    qint64 taille_alph = 0;
};

// Note le flux VP8L du bloc qui commence à `bloc` dans `e.octets`, s'il en est un ; faux si l'en-tête
// du bloc et du flux n'y est pas encore.
bool noter_vp8l(Entete& e, qint64 bloc) {
    if (bloc + 8 + 5 > e.octets.size()) return false;
    const char* b = e.octets.constData() + bloc;
    e.sans_pertes = std::memcmp(b, "VP8L", 4) == 0;
    e.debut_vp8l = bloc + 8;
    return true;
}

enum class Lu { complet, incomplet, invalide };

// Analyse `e.octets`, le début du fichier (tout le fichier si `tout`).
Lu analyser(Entete& e, bool tout) {
    const WebPData donnees{reinterpret_cast<const uint8_t*>(e.octets.constData()), size_t(e.octets.size())};
    WebPDemuxState etat = WEBP_DEMUX_PARSE_ERROR;
    const std::unique_ptr<WebPDemuxer, LibererDemux> demux(WebPDemuxPartial(&donnees, &etat));
    if (!demux) {
        return etat == WEBP_DEMUX_PARSING_HEADER && !tout ? Lu::incomplet : Lu::invalide;
    }
    if (etat < WEBP_DEMUX_PARSED_HEADER) {
        return tout ? Lu::invalide : Lu::incomplet;
    }
    const bool fini = etat == WEBP_DEMUX_DONE;
    const uint32_t drapeaux = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
    e.canevas = QSize(int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH)),
                      int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT)));
    if (drapeaux & ICCP_FLAG) {
        WebPChunkIterator profil;
        if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &profil)) {
            e.espace =
                espace_icc(QByteArray(reinterpret_cast<const char*>(profil.chunk.bytes), qsizetype(profil.chunk.size)));
            WebPDemuxReleaseChunkIterator(&profil);
        } else if (!fini) {
            return Lu::incomplet;
        }
    }
    // Les traits que le lecteur de Qt lit sur les premiers octets : l'alpha y décide du format.
    const VP8StatusCode traits = WebPGetFeatures(donnees.bytes, donnees.size, &e.traits);
    if (traits == VP8_STATUS_NOT_ENOUGH_DATA) {
        return tout ? Lu::invalide : Lu::incomplet;
    }
    if (traits != VP8_STATUS_OK) {
        return Lu::invalide;
    }
    e.animation = (drapeaux & ANIMATION_FLAG) != 0;
    if (!e.animation && e.traits.format == 2) {
        // Sans pertes : le flux est lu par morceaux ; seuls ses premiers octets sont utiles ici.
        WebPIterator image;
        if (!WebPDemuxGetFrame(demux.get(), 1, &image)) {
            return fini || tout ? Lu::invalide : Lu::incomplet;
        }
        const qint64 bloc = reinterpret_cast<const char*>(image.fragment.bytes) - e.octets.constData();
        WebPDemuxReleaseIterator(&image);
        if (!noter_vp8l(e, bloc)) {
            return tout ? Lu::invalide : Lu::incomplet;
        }
        e.cadre = QRect(QPoint(0, 0), e.canevas);
    }
    if (!e.animation && e.traits.format != 2 && e.traits.has_alpha) {
        WebPIterator image;
        if (!WebPDemuxGetFrame(demux.get(), 1, &image)) {
            if (!tout && !fini) return Lu::incomplet;
        } else {
            const qint64 bloc = reinterpret_cast<const char*>(image.fragment.bytes) - e.octets.constData();
            WebPDemuxReleaseIterator(&image);
            if (bloc + 9 > e.octets.size()) {
                return tout ? Lu::invalide : Lu::incomplet;
            }
            if (std::memcmp(e.octets.constData() + bloc, "ALPH", 4) == 0) {
                e.alph = true;
                e.debut_alph = bloc;
                e.taille_alph = qint64(qFromLittleEndian<quint32>(e.octets.constData() + bloc + 4));
            }
        }
    }
    if (e.animation) {
        WebPIterator image;
        if (!WebPDemuxGetFrame(demux.get(), 1, &image)) {
            return fini ? Lu::invalide : Lu::incomplet;
        }
        const bool complete = image.complete != 0;
        e.cadre = QRect(image.x_offset, image.y_offset, image.width, image.height);
        e.debut_flux = reinterpret_cast<const char*>(image.fragment.bytes) - e.octets.constData();
        e.taille_flux = qint64(image.fragment.size);
        WebPDemuxReleaseIterator(&image);
        if (!noter_vp8l(e, e.debut_flux)) {
            return fini || tout ? Lu::invalide : Lu::incomplet;
        }
        if (!complete && !e.sans_pertes) {
            return fini || tout ? Lu::invalide : Lu::incomplet;
        }
        if (!QRect(QPoint(0, 0), e.canevas).contains(e.cadre)) {
            return Lu::invalide;
        }
    }
    return Lu::complet;
}

// Lit le début du fichier, de plus en plus long, jusqu'à ce qu'il dise tout de l'en-tête.
Decodage lire_entete(const SourceOctets& source, Entete& e) {
    qint64 n = std::min(source.taille(), debut_lu);
    for (;;) {
        std::optional<QByteArray> lus = source.extraire(0, n);
        if (!lus) {
            return Decodage::refus(Echec::lecture);
        }
        e.octets = std::move(*lus);
        const bool tout = e.octets.size() < n || e.octets.size() >= source.taille();
        switch (analyser(e, tout)) {
            case Lu::complet:
                return {};
            case Lu::invalide:
                return illisible();
            case Lu::incomplet:
                break;
        }
        if (tout) {
            return illisible();
        }
        n = std::min(source.taille(), n * 4);
    }
}

// La taille à laquelle libwebp décode : celle demandée quand elle est plus petite, l'image entière
// sinon (livrer() agrandit). libwebp fait la moyenne de chaque pixel rendu sur la surface qu'il
// couvre, comme le lissage de Qt d'une image entière : ainsi décodés, les pixels d'un WebP opaque
// sans pertes sont à un niveau près ceux du décodage entier lissé. D'un WebP avec pertes, libwebp
// réduit les plans Y, U et V avant de les convertir, et celui des couleurs, de demi-résolution, le
// reste, sans le suréchantillonnage lissé du décodage entier : les bords francs de couleur s'en
// écartent de quelques niveaux. Décoder plus grand pour y remédier ne vaut pas mieux : au double de
// la taille demandée, puis réduite par blocs de 2 × 2 ou lissée, l'image s'écarte autant du
// décodage entier lissé, pour une image de travail quatre fois plus grande ; aux blocs de
// chargeur/blocs.h puis lissée, plus.
QSize taille_decodee(QSize entiere, const Demande& voulue) {
    return voulue.filtre == Filtre::lisse ? entiere.boundedTo(voulue.taille) : entiere;
}

// Prépare `config` pour décoder une image de `source` pixels à `rendue` pixels (réduite par libwebp
// si elles diffèrent) dans `pixels`, de `pas` octets par ligne et `taille` octets en tout.
void regler(WebPDecoderConfig& config, QSize source, QSize rendue, uchar* pixels, int pas, qsizetype taille) {
    if (rendue != source) {
        config.options.use_scaling = 1;
        config.options.scaled_width = rendue.width();
        config.options.scaled_height = rendue.height();
    }
    // Les pixels de QImage::Format_(A)RGB32, un mot par pixel : B, G, R, A en mémoire sur un
    // processeur petit-boutiste. libwebp met 255 en alpha d'une image opaque.
    config.output.colorspace = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? MODE_BGRA : MODE_ARGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = pas;
    config.output.u.RGBA.size = size_t(taille);
}

// Décode les octets [debut, fin) de `source`, versés par morceaux : libwebp ne garde que ce qu'il
// n'a pas encore décodé d'un flux VP8 sans alpha ; le reste (VP8L, alpha) est lu d'un coup.
VP8StatusCode decoder_flux(const SourceOctets& source, const Entete& e, qint64 debut, qint64 fin, bool par_morceaux,
                           WebPDecoderConfig& config, bool& erreur_de_lecture) {
    const qint64 deja_lu = e.octets.size();
    if (fin <= deja_lu) {
        return WebPDecode(reinterpret_cast<const uint8_t*>(e.octets.constData() + debut), size_t(fin - debut), &config);
    }
    if (const char* tout = source.en_memoire(debut, fin - debut); tout != nullptr || !par_morceaux) {
        std::optional<QByteArray> lus;
        if (tout == nullptr) {
            lus = source.extraire(debut, fin - debut);
            if (!lus) {
                erreur_de_lecture = true;
                return VP8_STATUS_NOT_ENOUGH_DATA;
            }
            tout = lus->constData();
            fin = debut + lus->size();
        }
        return WebPDecode(reinterpret_cast<const uint8_t*>(tout), size_t(fin - debut), &config);
    }
    const std::unique_ptr<WebPIDecoder, LibererDecodeur> decodeur(WebPIDecode(nullptr, 0, &config));
    if (!decodeur) {
        return VP8_STATUS_OUT_OF_MEMORY;
    }
    VP8StatusCode etat = VP8_STATUS_SUSPENDED;
    if (debut < deja_lu) {
        etat = WebPIAppend(decodeur.get(), reinterpret_cast<const uint8_t*>(e.octets.constData() + debut),
                           size_t(deja_lu - debut));
    }
    std::vector<char> tampon;
    for (qint64 position = std::max(debut, deja_lu); etat == VP8_STATUS_SUSPENDED && position < fin;) {
        tampon.resize(size_t(std::min(morceau, fin - position)));
        const qint64 lus = source.lire(position, qint64(tampon.size()), tampon.data());
        if (lus < 0) {
            erreur_de_lecture = true;
            return VP8_STATUS_NOT_ENOUGH_DATA;
        }
        if (lus == 0) {
            break;  // le fichier a raccourci
        }
        position += lus;
        etat = WebPIAppend(decodeur.get(), reinterpret_cast<const uint8_t*>(tampon.data()), size_t(lus));
    }
    return etat;
}

// Les lignes de notre décodeur VP8L posées dans une image entière, ou versées au réducteur, à la
// place de l'image dans le canevas.
class VersImage final : public vp8l::Lignes {
public:
    VersImage(QImage& image, QPoint coin) : image_(image), coin_(coin) {}
    void ligne(int y, const uint32_t* argb, int largeur) override {
        std::memcpy(image_.scanLine(coin_.y() + y) + qsizetype(coin_.x()) * 4, argb, std::size_t(largeur) * 4);
    }

private:
    QImage& image_;
    QPoint coin_;
};

class VersReducteur final : public vp8l::Lignes {
public:
    VersReducteur(ReducteurBlocs& r, QPoint coin) : r_(r), coin_(coin) {}
    void ligne(int y, const uint32_t* argb, int largeur) override {
        r_.verser(coin_.x(), coin_.y() + y, largeur, argb);
    }

private:
    ReducteurBlocs& r_;
    QPoint coin_;
};

// Le plan alpha d'un WebP avec pertes, ligne par ligne : défiltré (comme libwebp), puis posé dans
// l'alpha de l'image décodée par libwebp, directement si elle est entière, sinon moyenné sur la
// surface que couvre chaque pixel rendu, comme libwebp réduit les couleurs.
class Alpha final : public vp8l::Lignes {
public:
    Alpha(QImage& image, QSize entiere, int filtre) : image_(image), entiere_(entiere), filtre_(filtre) {
        haut_.resize(std::size_t(entiere.width()));
        ligne_.resize(std::size_t(entiere.width()));
        if (image.size() != entiere) {
            sommes_.assign(std::size_t(image.width()) * 2, 0);
            rangee_.assign(std::size_t(image.width()), 0);
        }
    }

    // Une ligne de valeurs filtrées.
    void octets(int y, const uchar* v, int n) {
        uchar* a = ligne_.data();
        const uchar* h = haut_.data();
        if (y == 0 || filtre_ == 0) {
            if (filtre_ == 0) {
                std::memcpy(a, v, std::size_t(n));
            } else {
                uchar g = 0;
                for (int x = 0; x < n; ++x)
                    a[x] = g = uchar(g + v[x]);
            }
        } else if (filtre_ == 1) {
            uchar g = h[0];
            for (int x = 0; x < n; ++x)
                a[x] = g = uchar(g + v[x]);
        } else if (filtre_ == 2) {
            for (int x = 0; x < n; ++x)
                a[x] = uchar(h[x] + v[x]);
        } else {
            int g = h[0];
            int hg = h[0];
            for (int x = 0; x < n; ++x) {
                const int p = std::clamp(g + h[x] - hg, 0, 255);
                a[x] = uchar(p + v[x]);
                g = a[x];
                hg = h[x];
            }
        }
        std::swap(ligne_, haut_);
        poser(y, haut_.data(), n);
    }
    void ligne(int y, const uint32_t* argb, int n) override {
        verts_.resize(std::size_t(n));
        for (int x = 0; x < n; ++x)
            verts_[std::size_t(x)] = uchar((argb[x] >> 8) & 0xFF);
        octets(y, verts_.data(), n);
    }

private:
    // En unités de 1/L de pixel rendu (L, H : la taille entière ; l, h : la rendue), le pixel x de
    // la ligne couvre [x·l, (x+1)·l) et le pixel rendu x', [x'·L, (x'+1)·L) : au plus deux.
    void poser(int y, const uchar* a, int n) {
        if (sommes_.empty()) {
            auto* p = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < n; ++x)
                p[x] = (p[x] & 0x00FFFFFFu) | (QRgb(a[x]) << 24);
            return;
        }
        const qint64 L = entiere_.width(), l = image_.width(), H = entiere_.height(), h = image_.height();
        std::fill(rangee_.begin(), rangee_.end(), 0);
        for (qint64 x = 0; x < n; ++x) {
            const qint64 debut = x * l, fin = debut + l;
            const qint64 i = debut / L;
            const qint64 dans = std::min(fin, (i + 1) * L) - debut;
            rangee_[std::size_t(i)] += quint64(a[x]) * quint64(dans);
            if (dans < l) rangee_[std::size_t(i + 1)] += quint64(a[x]) * quint64(l - dans);
        }
        const qint64 debut = y * h, fin = debut + h;
        const qint64 j = debut / H;
        const qint64 dans = std::min(fin, (j + 1) * H) - debut;
        quint64* s0 = sommes_.data() + std::size_t(j % 2) * std::size_t(l);
        quint64* s1 = sommes_.data() + std::size_t((j + 1) % 2) * std::size_t(l);
        for (qint64 i = 0; i < l; ++i) {
            s0[i] += rangee_[std::size_t(i)] * quint64(dans);
            if (dans < h) s1[i] += rangee_[std::size_t(i)] * quint64(h - dans);
        }
        if (fin >= (j + 1) * H) {
            // La rangée rendue j est complète.
            const quint64 poids = quint64(L) * quint64(H);
            auto* p = reinterpret_cast<QRgb*>(image_.scanLine(int(j)));
            for (qint64 i = 0; i < l; ++i) {
                p[i] = (p[i] & 0x00FFFFFFu) | (QRgb((s0[i] + poids / 2) / poids) << 24);
                s0[i] = 0;
            }
        }
    }

    QImage& image_;
    QSize entiere_;
    int filtre_;
    std::vector<uchar> haut_, ligne_, verts_;
    std::vector<quint64> sommes_;  // deux rangées rendues en cours
    std::vector<quint64> rangee_;  // la ligne reçue, réduite en largeur
};

// Un WebP avec pertes et alpha : libwebp décode le bloc VP8 seul, au fil des morceaux et réduit ;
// notre décodeur lit le bloc ALPH, au fil des lignes. Rien de vide si le bloc VP8 ne suit pas
// directement (libwebp lit alors le tout).
std::optional<Decodage> decoder_pertes_alpha(const SourceOctets& source, const Entete& e, qint64 fin,
                                             const Cible& cible) {
    const qint64 vp8 = e.debut_alph + 8 + e.taille_alph + (e.taille_alph & 1);
    char entete[9];
    if (vp8 + 8 > fin || e.taille_alph < 1) {
        return illisible();
    }
    if (source.lire(vp8, 8, entete) != 8 || source.lire(e.debut_alph + 8, 1, entete + 8) != 1) {
        return Decodage::refus(Echec::lecture);
    }
    if (std::memcmp(entete, "VP8 ", 4) != 0) {
        return std::nullopt;
    }
    const int methode = entete[8] & 0x03;
    const int filtre = (entete[8] >> 2) & 0x03;
    // Comme libwebp : une compression inconnue, un pré-traitement inconnu ou les bits réservés
    // mis rendent le fichier illisible.
    if (methode > 1 || ((entete[8] >> 4) & 0x03) > 1 || ((entete[8] >> 6) & 0x03) != 0) {
        return illisible();
    }
    const QSize entiere = e.canevas;
    const QSize decodee = taille_decodee(entiere, cible.demande());
    QImage image = image_neuve(decodee.width(), decodee.height(), QImage::Format_ARGB32);
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return illisible();
    }
    regler(config, entiere, decodee, image.bits(), int(image.bytesPerLine()), image.sizeInBytes());
    bool erreur_de_lecture = false;
    const VP8StatusCode etat = decoder_flux(source, e, vp8, fin, true, config, erreur_de_lecture);
    WebPFreeDecBuffer(&config.output);
    if (erreur_de_lecture) {
        return Decodage::refus(Echec::lecture);
    }
    if (etat != VP8_STATUS_OK) {
        return refus_libwebp(etat);
    }
    Alpha alpha(image, entiere, filtre);
    const qint64 debut = e.debut_alph + 9;
    const qint64 taille = e.taille_alph - 1;
    if (methode == 1) {
        if (Decodage refus = refus_vp8l(vp8l::decoder_sans_entete(source, debut, taille, entiere, alpha));
            refus.echec != Echec::aucun) {
            return refus;
        }
    } else {
        // Sans compression : une ligne d'octets après l'autre.
        const qint64 w = entiere.width();
        if (taille < w * entiere.height()) {
            return illisible();
        }
        std::vector<uchar> ligne(static_cast<std::size_t>(w));
        for (int y = 0; y < entiere.height(); ++y) {
            if (source.lire(debut + y * w, w, reinterpret_cast<char*>(ligne.data())) != w) {
                return Decodage::refus(Echec::lecture);
            }
            alpha.octets(y, ligne.data(), int(w));
        }
    }
    if (espace_connu(e.espace)) {
        image.setColorSpace(e.espace);
    }
    return cible.rendre(std::move(image));
}

// Une image sans pertes (ou la première image sans pertes d'une animation) par notre décodeur : ses
// lignes vont au réducteur, qui ne garde que la taille demandée ; les pixels hors de la première
// image restent transparents. Une image pas plus grande que demandée est remplie telle quelle.
Decodage decoder_sans_pertes(const SourceOctets& source, const Entete& e, qint64 fin, const Cible& cible,
                             QImage::Format format) {
    vp8l::Entete flux;
    if (!vp8l::lire_entete(reinterpret_cast<const unsigned char*>(e.octets.constData() + e.debut_vp8l),
                           e.octets.size() - e.debut_vp8l, flux)) {
        return illisible();
    }
    // Comme libwebp, le flux peut lire jusqu'à la fin des octets de l'image (ceux du fichier, ou de
    // la première image d'une animation), au-delà de la taille de son bloc.
    const qint64 taille = (e.animation ? e.debut_flux + e.taille_flux : fin) - e.debut_vp8l;
    const QSize entiere = e.canevas;
    const bool alpha = format == QImage::Format_ARGB32;
    QImage image;
    vp8l::Issue issue = vp8l::Issue::ok;
    if (!cible.reduite()) {
        image = image_neuve(entiere.width(), entiere.height(), format);
        if (image.isNull()) {
            return Decodage::refus(Echec::memoire);
        }
        if (e.cadre.size() != entiere) {
            image.fill(Qt::transparent);
        }
        VersImage lignes(image, e.cadre.topLeft());
        issue = vp8l::decoder(source, e.debut_vp8l, taille, e.cadre.size(), lignes);
    } else {
        ReducteurBlocs reducteur = cible.reducteur(alpha);
        if (!reducteur.pret()) {
            return Decodage::refus(Echec::memoire);
        }
        VersReducteur lignes(reducteur, e.cadre.topLeft());
        issue = vp8l::decoder(source, e.debut_vp8l, taille, e.cadre.size(), lignes);
        image = reducteur.terminer();
    }
    if (Decodage refus = refus_vp8l(issue); refus.echec != Echec::aucun) {
        return refus;
    }
    if (espace_connu(e.espace) && !image.isNull()) {
        image.setColorSpace(e.espace);
    }
    return cible.rendre(std::move(image));
}

}  // namespace

bool est_webp(const QByteArray& debut) {
    return debut.size() >= 12 && debut.startsWith("RIFF") && debut.mid(8, 4) == "WEBP";
}

Decodage decoder_webp(const SourceOctets& source, const Politique& politique) {
    Entete e;
    if (Decodage refus = lire_entete(source, e); refus.echec != Echec::aucun) {
        return refus;
    }
    const Cible cible(source.taille(), politique, e.canevas);
    if (!cible.prete()) {
        return cible.refus();
    }
    // Le lecteur de Qt refuse un fichier plus court que sa taille RIFF, même quand il ne lui manque
    // que des métadonnées d'après l'image.
    const qint64 fin = 8 + qint64(qFromLittleEndian<quint32>(e.octets.constData() + 4));
    if (fin > source.taille()) {
        return illisible();
    }
    const QSize entiere = e.canevas;

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return illisible();
    }
    // Comme le lecteur de Qt : ARGB32 si le fichier annonce de l'alpha, et pour une animation, qu'il
    // compose sur un canevas ARGB32.
    const bool alpha = e.traits.has_alpha || e.animation;
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (e.sans_pertes) {
        return decoder_sans_pertes(source, e, fin, cible, format);
    }
    if (e.alph) {
        if (std::optional<Decodage> d = decoder_pertes_alpha(source, e, fin, cible)) {
            return std::move(*d);
        }
    }
    QImage image;
    qint64 debut = 0;
    qint64 fin_flux = fin;
    if (e.animation) {
        debut = e.debut_flux;
        fin_flux = e.debut_flux + e.taille_flux;
    }
    if (!e.animation || e.cadre.size() == entiere) {
        const QSize decodee = taille_decodee(entiere, cible.demande());
        image = image_neuve(decodee.width(), decodee.height(), format);
        if (image.isNull()) {
            return Decodage::refus(Echec::memoire);
        }
        regler(config, entiere, decodee, image.bits(), int(image.bytesPerLine()), image.sizeInBytes());
    } else if (4 * qint64(entiere.width()) * entiere.height() > petit_canevas) {
        // Une première image plus petite qu'un grand canevas : libwebp la réduit d'autant que le
        // canevas, qui est fait à sa taille réduite ; elle y est posée à sa place, sur du transparent.
        const int kx = cible.kx();
        const int ky = cible.ky();
        image = image_neuve((entiere.width() + kx - 1) / kx, (entiere.height() + ky - 1) / ky, format);
        if (image.isNull()) {
            return Decodage::refus(Echec::memoire);
        }
        image.fill(Qt::transparent);
        const int x0 = e.cadre.x() / kx;
        const int y0 = e.cadre.y() / ky;
        const int x1 = std::min(image.width(), (e.cadre.x() + e.cadre.width() + kx - 1) / kx);
        const int y1 = std::min(image.height(), (e.cadre.y() + e.cadre.height() + ky - 1) / ky);
        uchar* coin = image.scanLine(y0) + qsizetype(x0) * 4;
        regler(config, e.cadre.size(), QSize(std::max(1, x1 - x0), std::max(1, y1 - y0)), coin,
               int(image.bytesPerLine()), image.sizeInBytes() - (coin - image.bits()));
    } else {
        // Une première image plus petite qu'un petit canevas y est décodée à sa place, sur du
        // transparent ; livrer() réduit ensuite le tout.
        image = image_neuve(entiere.width(), entiere.height(), format);
        if (image.isNull()) {
            return Decodage::refus(Echec::memoire);
        }
        image.fill(Qt::transparent);
        uchar* coin = image.scanLine(e.cadre.y()) + qsizetype(e.cadre.x()) * 4;
        regler(config, e.cadre.size(), e.cadre.size(), coin, int(image.bytesPerLine()),
               image.sizeInBytes() - (coin - image.bits()));
    }
    bool erreur_de_lecture = false;
    const bool par_morceaux = e.traits.format == 1 && !e.traits.has_alpha;
    const VP8StatusCode etat = decoder_flux(source, e, debut, fin_flux, par_morceaux, config, erreur_de_lecture);
    WebPFreeDecBuffer(&config.output);
    if (erreur_de_lecture) {
        return Decodage::refus(Echec::lecture);
    }
    if (etat != VP8_STATUS_OK) {
        return refus_libwebp(etat);
    }
    if (espace_connu(e.espace)) {
        image.setColorSpace(e.espace);
    }
    return cible.rendre(std::move(image));
}

Decodage decoder_webp(const Entree& entree) { return decoder_webp(entree.source, entree.politique); }

}  // namespace taquin
