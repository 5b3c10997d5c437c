#include "chargeur/formats/png/png.h"

#include "chargeur/couleur.h"
#include "chargeur/limites.h"
#include "chargeur/memoire.h"
#include "chargeur/preparation.h"
#include "chargeur/reducteur.h"

#include <QColorSpace>
#include <QPointF>
#include <QRgb>

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace taquin {
namespace {

// Ce que le fichier dit de ses couleurs, tel que libpng l'a lu (les octets du profil ICC
// restent à libpng).
struct Couleurs {
    const png_byte* icc = nullptr;
    png_uint_32 octets_icc = 0;
    bool srgb = false;
    double gamma = 0;
    bool chrm = false;
    double blanc_x = 0, blanc_y = 0, rouge_x = 0, rouge_y = 0, vert_x = 0, vert_y = 0, bleu_x = 0, bleu_y = 0;
};

// Une chromaticité que Qt accepte pour des primaires.
bool chromaticite_valide(double x, double y) { return x >= 0 && x <= 1 && y > 0 && y <= 1; }

// L'espace de couleur que le lecteur PNG de Qt 6.4 tire des mêmes blocs : un profil ICC lisible
// d'abord, puis sRGB, puis gAMA (avec les primaires de cHRM si elles sont valides, sinon
// celles de sRGB) ; invalide si le fichier n'en dit rien.
QColorSpace espace_de(const Couleurs& c) {
    if (c.icc != nullptr && c.octets_icc > 0) {
        const QColorSpace icc = espace_icc(QByteArray(reinterpret_cast<const char*>(c.icc), qsizetype(c.octets_icc)));
        if (espace_connu(icc)) {
            return icc;
        }
    }
    if (c.srgb) {
        return QColorSpace(QColorSpace::SRgb);
    }
    if (c.gamma > 0) {
        const float gamma = 1.0f / float(c.gamma);
        if (c.chrm && chromaticite_valide(c.blanc_x, c.blanc_y) && chromaticite_valide(c.rouge_x, c.rouge_y) &&
            chromaticite_valide(c.vert_x, c.vert_y) && chromaticite_valide(c.bleu_x, c.bleu_y)) {
            return QColorSpace(QPointF(c.blanc_x, c.blanc_y), QPointF(c.rouge_x, c.rouge_y),
                               QPointF(c.vert_x, c.vert_y), QPointF(c.bleu_x, c.bleu_y),
                               QColorSpace::TransferFunction::Gamma, gamma);
        }
        return QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, gamma);
    }
    return {};
}

// L'état d'une lecture, que libpng rend à ses fonctions de rappel. Ses fonctions membres ne
// touchent pas à libpng : aucun longjmp ne traverse leurs objets.
struct Lecture {
    Lecture(const SourceOctets& s, const Politique& p) : source(s), politique(p) {}

    const SourceOctets& source;
    const Politique& politique;
    qint64 position = 0;
    bool coupe = false;           // les données s'arrêtent avant la fin de l'image
    bool erreur_lecture = false;  // le système n'a pas pu les lire
    bool memoire = false;         // libpng n'a pas pu allouer
    Decodage refus;               // décidé avant le décodage

    std::optional<Cible> cible;  // faite une fois la taille annoncée
    QColorSpace espace;
    std::optional<ReducteurBlocs> reducteur;  // vide quand les pixels vont droit dans `image`
    QImage image;                             // l'image entière, quand elle n'est pas plus grande que demandée
    std::vector<QRgb> ligne;                  // une ligne lue (d'une passe, si l'image est entrelacée)
    std::vector<QRgb> eparse;                 // une ligne de l'image, où une passe pose ses pixels

    bool annoncer(png_uint_32 largeur, png_uint_32 hauteur, bool alpha, bool entrelacee) noexcept;
    void noter_couleurs(const Couleurs& c) noexcept;
    png_bytep destination(int y) noexcept;
    void ligne_lue(int y) noexcept;
    void passe_lue(int passe, int rang) noexcept;
};

// Les dimensions sont vérifiées et la demande prise avant toute allocation à leur mesure.
bool Lecture::annoncer(png_uint_32 largeur, png_uint_32 hauteur, bool alpha, bool entrelacee) noexcept {
    try {
        // libpng refuse plus de 2^31 - 1 pixels de côté : tout tient sur un int.
        cible.emplace(source.taille(), politique, QSize(int(largeur), int(hauteur)));
        if (!cible->prete()) {
            refus = cible->refus();
            return false;
        }
        ligne.resize(largeur);
        if (!cible->reduite()) {
            image = image_neuve(int(largeur), int(hauteur), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            if (image.isNull()) {
                refus = Decodage::refus(Echec::memoire);
                return false;
            }
        } else {
            // Les passes d'Adam7 reviennent sur toute la hauteur ; les sommes des blocs, elles,
            // suivent la taille réduite.
            reducteur.emplace(cible->reducteur(alpha, entrelacee ? int(hauteur) : 1));
            if (!reducteur->pret()) {
                refus = Decodage::refus(Echec::memoire);
                return false;
            }
            if (entrelacee) {
                eparse.assign(largeur, 0);
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        refus = Decodage::refus(Echec::memoire);
        return false;
    }
}

void Lecture::noter_couleurs(const Couleurs& c) noexcept {
    try {
        espace = espace_de(c);
    } catch (const std::bad_alloc&) {
        espace = {};  // les pixels bruts restent la meilleure approximation
    }
}

png_bytep Lecture::destination(int y) noexcept {
    if (!reducteur) {
        return image.scanLine(y);
    }
    return reinterpret_cast<png_bytep>(ligne.data());
}

void Lecture::ligne_lue(int y) noexcept {
    if (reducteur) {
        reducteur->verser(0, y, int(ligne.size()), ligne.data());
    }
}

// Une ligne de la passe `passe` (0 à 6) d'Adam7, la `rang`-ième de sa sous-image, mise à sa place.
void Lecture::passe_lue(int passe, int rang) noexcept {
    const int largeur = cible->rangee().width();
    const int y = int(PNG_ROW_FROM_PASS_ROW(png_uint_32(rang), passe));
    const int x0 = int(PNG_PASS_START_COL(passe));
    const int pas = 1 << PNG_PASS_COL_SHIFT(passe);
    const int n = int(PNG_PASS_COLS(png_uint_32(largeur), passe));
    if (!reducteur) {
        auto* vers = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int i = 0; i < n; ++i) {
            vers[x0 + i * pas] = ligne[std::size_t(i)];
        }
        return;
    }
    // Les pixels de la passe sont posés dans une ligne entière restée à zéro ailleurs : un
    // pixel nul ne compte pas dans les sommes de son bloc, et chaque pixel de l'image est versé
    // une fois, par sa passe.
    if (rang == 0) {
        std::fill(eparse.begin(), eparse.end(), 0);
    }
    for (int i = 0; i < n; ++i) {
        eparse[std::size_t(x0 + i * pas)] = ligne[std::size_t(i)];
    }
    reducteur->verser(x0, y, (n - 1) * pas + 1, eparse.data() + x0);
}

void lire_octets(png_structp png, png_bytep vers, size_t n) {
    auto* l = static_cast<Lecture*>(png_get_io_ptr(png));
    const qint64 lus = l->source.lire(l->position, qint64(n), reinterpret_cast<char*>(vers));
    if (lus != qint64(n)) {
        (lus < 0 ? l->erreur_lecture : l->coupe) = true;
        png_error(png, "fin des données");
    }
    l->position += lus;
}

void erreur_png(png_structp png, png_const_charp message) {
    if (message != nullptr && std::strstr(message, "memory") != nullptr) {
        static_cast<Lecture*>(png_get_error_ptr(png))->memoire = true;
    }
    png_longjmp(png, 1);
}

void avertissement_png(png_structp, png_const_charp) {}

// Vrai si le PNG a un alpha que Qt montre : un canal alpha, ou un tRNS qui rend transparente
// au moins une couleur possible (Qt lit les gris de 1 à 8 bits et les palettes en couleurs
// indexées, dont seule une entrée transparente donne un alpha).
bool a_de_l_alpha(png_structp png, png_infop info, int type, int bits) {
    if ((type & PNG_COLOR_MASK_ALPHA) != 0) {
        return true;
    }
    png_bytep alphas = nullptr;
    int nombre = 0;
    png_color_16p couleur = nullptr;
    if (png_get_tRNS(png, info, &alphas, &nombre, &couleur) == 0) {
        return false;
    }
    if (type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < nombre; ++i) {
            if (alphas[i] != 255) {
                return true;
            }
        }
        return false;
    }
    if (type == PNG_COLOR_TYPE_GRAY && bits <= 8) {
        return couleur != nullptr && couleur->gray < (1 << bits);
    }
    return true;
}

// Les bornes de libpng, prises à celles du chargeur (limites.h). Les dimensions sont jugées par
// verifier_annonce, avec les refus du chargeur : libpng n'arrête plus de lui-même, comme un
// fichier endommagé, un côté de plus d'un million. Un bloc annexe plus long que sa borne n'est
// pour libpng qu'une erreur « bénigne » : il l'avertit, puis alloue le bloc annoncé (jusqu'à
// 2 Gio pour 57 octets de fichier). Faire des erreurs bénignes des erreurs l'arrêterait, mais
// refuserait aussi ce que les visionneuses montrent : un bKGD, un cHRM ou un profil ICC faux, un
// sRGB redit, un tRNS trop long, des données compressées en trop après l'image. C'est donc
// l'allocation qui est bornée (allouer, plus bas) : le bloc trop grand est sauté sans être alloué.
void borner(png_structp png) {
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, png_alloc_size_t(limites::octets_bloc_png_max));
    png_set_chunk_cache_max(png, png_uint_32(limites::blocs_png_max));
}

// Les allocations de libpng. La plus grande qu'une image acceptée demande est un bloc annexe à sa
// borne ; les lignes (32767 pixels de 8 octets au plus) et l'état de zlib sont bien en deçà.
// Au-delà, rien : libpng saute le bloc qu'il voulait lire, comme faute de mémoire.
constexpr png_alloc_size_t allocation_png_max = png_alloc_size_t(limites::octets_bloc_png_max) + (1 << 20);

// Un bloc refusé qui dépasse la fin du fichier dit que ce fichier est coupé, si la lecture en
// échoue ensuite.
png_voidp allouer(png_structp png, png_alloc_size_t octets) {
    if (octets <= allocation_png_max) {
        return std::malloc(octets);
    }
    auto* l = static_cast<Lecture*>(png_get_mem_ptr(png));
    if (qint64(octets) > l->source.taille() - l->position) {
        l->coupe = true;
    }
    return nullptr;
}

void liberer(png_structp, png_voidp p) { std::free(p); }

// Toute la lecture par libpng. En cas d'erreur, libpng revient au setjmp par longjmp : il n'y a
// ici que des variables simples, et l'état vit dans `l`, hors de portée du saut.
bool lire_png(Lecture* l) {
    png_structp png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, l, erreur_png, avertissement_png, l, allouer, liberer);
    if (png == nullptr) {
        l->memoire = true;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        l->memoire = true;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
    // Comme Qt : un flux deflate à la fenêtre mal annoncée se lit quand même.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
    borner(png);
    png_set_read_fn(png, l, lire_octets);
    png_read_info(png, info);

    png_uint_32 largeur = 0;
    png_uint_32 hauteur = 0;
    int bits = 0;
    int type = 0;
    int entrelacement = 0;
    png_get_IHDR(png, info, &largeur, &hauteur, &bits, &type, &entrelacement, nullptr, nullptr);
    const bool alpha = a_de_l_alpha(png, info, type, bits);
    const bool entrelacee = entrelacement != PNG_INTERLACE_NONE;
    if (!l->annoncer(largeur, hauteur, alpha, entrelacee)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    Couleurs c;
    png_charp nom = nullptr;
    int compression = 0;
    png_bytep profil = nullptr;
    if (png_get_iCCP(png, info, &nom, &compression, &profil, &c.octets_icc) != 0) {
        c.icc = profil;
    }
    int intention = -1;
    c.srgb = png_get_sRGB(png, info, &intention) != 0 && intention >= 0 && intention <= 3;
    if (png_get_gAMA(png, info, &c.gamma) == 0) {
        c.gamma = 0;
    }
    c.chrm = png_get_cHRM(png, info, &c.blanc_x, &c.blanc_y, &c.rouge_x, &c.rouge_y, &c.vert_x, &c.vert_y, &c.bleu_x,
                          &c.bleu_y) != 0;
    l->noter_couleurs(c);

    // Tout en 8 bits par canal, 4 octets par pixel rangés comme un QRgb.
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (type == PNG_COLOR_TYPE_GRAY && bits < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (alpha && png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(png);
    }
    if (bits == 16) {
        png_set_scale_16(png);
    }
    if ((type & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    const bool canal_alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || (alpha && png_get_valid(png, info, PNG_INFO_tRNS));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);  // B, G, R, A en mémoire
    if (!canal_alpha) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
#else
    png_set_swap_alpha(png);  // A, R, G, B en mémoire
    if (!canal_alpha) {
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
#endif
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(largeur) * 4) {
        png_error(png, "format de ligne inattendu");
    }

    if (!entrelacee) {
        for (png_uint_32 y = 0; y < hauteur; ++y) {
            png_read_row(png, l->destination(int(y)), nullptr);
            l->ligne_lue(int(y));
        }
    } else {
        // Sans la gestion d'entrelacement de libpng : chaque passe rend sa sous-image ligne à
        // ligne, et ses pixels vont à leur place.
        for (int passe = 0; passe < 7; ++passe) {
            const png_uint_32 lignes = PNG_PASS_ROWS(hauteur, passe);
            if (lignes == 0 || PNG_PASS_COLS(largeur, passe) == 0) {
                continue;  // libpng saute les passes vides
            }
            for (png_uint_32 rang = 0; rang < lignes; ++rang) {
                png_read_row(png, reinterpret_cast<png_bytep>(l->ligne.data()), nullptr);
                l->passe_lue(passe, int(rang));
            }
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool est_png(const QByteArray& debut) { return debut.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")); }

Decodage decoder_png(const SourceOctets& source, const Politique& politique) {
    Lecture l(source, politique);
    if (!lire_png(&l)) {
        if (l.refus.echec != Echec::aucun) {
            return l.refus;
        }
        if (l.erreur_lecture) {
            return Decodage::refus(Echec::lecture);
        }
        if (l.memoire) {
            return Decodage::refus(Echec::memoire);
        }
        if (l.coupe) {
            return Decodage::refus(Echec::tronquee);
        }
        return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
    }
    QImage image = l.reducteur ? l.reducteur->terminer() : std::move(l.image);
    if (espace_connu(l.espace) && !image.isNull()) {
        image.setColorSpace(l.espace);
    }
    return l.cible->rendre(std::move(image));
}

Decodage decoder_png(const Entree& entree) { return decoder_png(entree.source, entree.politique); }

}  // namespace taquin
