#include "chargeur/formats/bmp/entete.h"

#include "chargeur/limites.h"
#include "chargeur/octets.h"

#include <bit>

namespace taquin {
namespace {

constexpr qint64 taille_entete_fichier = 14;

// Valeurs du champ de compression.
constexpr quint32 bi_rgb = 0;
constexpr quint32 bi_rle8 = 1;
constexpr quint32 bi_rle4 = 2;
constexpr quint32 bi_bitfields = 3;  // Huffman 1D en OS/2 2.x
constexpr quint32 bi_jpeg = 4;       // RLE 24 bits en OS/2 2.x
constexpr quint32 bi_png = 5;
constexpr quint32 bi_alphabitfields = 6;

// Espace de couleur d'un en-tête V4/V5 : profil ICC incorporé au fichier.
constexpr quint32 profil_incorpore = 0x4D424544;  // « MBED »
// Au-delà, un « profil » n'en est pas un : on l'ignore.
constexpr quint32 taille_profil_max = 4 << 20;

// Champs bruts des en-têtes, avant interprétation.
struct Champs {
    qint64 entete = 0;  // position de l'en-tête d'image
    quint32 taille_entete = 0;
    quint32 position_pixels = 0;  // 0 : juste après la palette
    quint32 compression = bi_rgb;
    quint32 taille_donnees = 0;
    quint32 couleurs_utilisees = 0;
    bool os2_v1 = false;
    bool os2_v2 = false;
};

Decodage endommagee(const QString& detail) { return Decodage::refus(Echec::endommagee, detail); }

Decodage non_prise_en_charge(const QString& detail) { return Decodage::refus(Echec::non_prise_en_charge, detail); }

bool est_entete_windows(quint32 taille) {
    return taille == 40 || taille == 52 || taille == 56 || taille == 108 || taille == 124;
}

// OS/2 2.x : 16 à 64 octets, les champs absents valant zéro. Une taille de 40 est lue
// comme un en-tête Windows, dont elle partage la disposition.
bool est_entete_os2_v2(quint32 taille) {
    return taille >= 16 && taille <= 64 && taille % 2 == 0 && !est_entete_windows(taille);
}

bool commence_par(const Octets& o, qint64 position, const char* signature, qint64 longueur) {
    if (!o.contient(position, longueur)) {
        return false;
    }
    for (qint64 i = 0; i < longueur; ++i) {
        if (o.u8(position + i) != quint8(signature[i])) {
            return false;
        }
    }
    return true;
}

bool masque_valide(quint32 bits, int bits_par_pixel) {
    if (bits_par_pixel < 32 && (bits >> bits_par_pixel) != 0) {
        return false;  // bits hors du pixel
    }
    if (bits == 0) {
        return true;
    }
    const quint32 decale = bits >> std::countr_zero(bits);
    return (decale & (decale + 1)) == 0;  // bits contigus
}

MasqueCanal canal(quint32 bits) {
    MasqueCanal m;
    m.bits = bits;
    if (bits != 0) {
        m.decalage = std::countr_zero(bits);
        m.largeur = std::popcount(bits);
    }
    return m;
}

// Position du BMP dans le fichier : 0, ou la fin de l'en-tête d'un tableau de bitmaps OS/2
// (« BA »). Un tel tableau enchaîne des fichiers BMP complets, prévus pour des écrans
// différents ; on montre le premier. Ses positions comptent depuis le début du fichier
// entier, comme celles d'un BMP seul.
Decodage trouver_bmp(const Octets& o, qint64& base) {
    base = 0;
    if (commence_par(o, 0, "BA", 2)) {
        base = taille_entete_fichier;
        if (!o.contient(base, 2)) {
            return Decodage::refus(Echec::tronquee);
        }
        if (!commence_par(o, base, "BM", 2)) {
            for (const char* autre : {"CI", "IC", "CP", "PT"}) {
                if (commence_par(o, base, autre, 2)) {
                    return non_prise_en_charge(QStringLiteral("icône ou pointeur OS/2"));
                }
            }
            return Decodage::refus(Echec::pas_une_image);
        }
    } else if (!commence_par(o, 0, "BM", 2)) {
        return Decodage::refus(Echec::pas_une_image);
    }
    return Decodage{};
}

// En-tête de fichier du BMP qui commence à `base`, puis taille et famille de l'en-tête
// d'image, qui doit être là tout entier.
Decodage lire_entete_fichier(const Octets& o, qint64 base, Champs& c, EnteteBmp& e) {
    c.entete = base + taille_entete_fichier;
    if (!o.contient(c.entete, 4)) {
        return Decodage::refus(Echec::tronquee);
    }
    e.taille_annoncee = o.u32(base + 2);
    c.position_pixels = o.u32(base + 10);
    c.taille_entete = o.u32(c.entete);
    c.os2_v1 = c.taille_entete == 12;
    c.os2_v2 = est_entete_os2_v2(c.taille_entete);
    if (!c.os2_v1 && !c.os2_v2 && !est_entete_windows(c.taille_entete)) {
        return endommagee(QStringLiteral("en-tête d'image de %1 octets, taille inconnue").arg(c.taille_entete));
    }
    if (!o.contient(c.entete, c.taille_entete)) {
        return Decodage::refus(Echec::tronquee);
    }
    e.taille_entete = int(c.taille_entete);
    return Decodage{};
}

// Champs de l'en-tête d'image, côtés sur 16 bits non signés en OS/2 1.x, sur 32 bits signés
// ailleurs ; ceux qu'un en-tête court n'a pas gardent leur valeur par défaut. Rend le nombre
// de plans de couleur.
int lire_entete_image(const Octets& o, Champs& c, EnteteBmp& e) {
    const qint64 h = c.entete;
    if (c.os2_v1) {
        e.largeur = o.u16(h + 4);
        e.hauteur = o.u16(h + 6);
        e.bits_par_pixel = o.u16(h + 10);
        return o.u16(h + 8);
    }
    e.largeur = o.i32(h + 4);
    e.hauteur = o.i32(h + 8);
    e.bits_par_pixel = o.u16(h + 14);
    if (c.taille_entete >= 20) {
        c.compression = o.u32(h + 16);
    }
    if (c.taille_entete >= 24) {
        c.taille_donnees = o.u32(h + 20);
    }
    if (c.taille_entete >= 36) {
        c.couleurs_utilisees = o.u32(h + 32);
    }
    return o.u16(h + 12);
}

// Un seul plan, des côtés non nuls ; une hauteur négative range les lignes de haut en bas.
Decodage verifier_dimensions(int plans, EnteteBmp& e) {
    if (plans != 1) {
        return endommagee(QStringLiteral("nombre de plans de couleur égal à %1").arg(plans));
    }
    if (e.largeur <= 0) {
        return endommagee(QStringLiteral("largeur nulle ou négative"));
    }
    if (e.hauteur == 0) {
        return endommagee(QStringLiteral("hauteur nulle"));
    }
    if (e.hauteur < 0) {
        e.hauteur = -e.hauteur;
        e.de_haut_en_bas = true;
    }
    return Decodage{};
}

// En-tête de fichier et en-tête d'image : dimensions, profondeur, compression.
Decodage lire_champs(const Octets& o, Champs& c, EnteteBmp& e) {
    qint64 base = 0;
    if (Decodage d = trouver_bmp(o, base); d.echec != Echec::aucun) {
        return d;
    }
    if (Decodage d = lire_entete_fichier(o, base, c, e); d.echec != Echec::aucun) {
        return d;
    }
    return verifier_dimensions(lire_entete_image(o, c, e), e);
}

// Compression n° 4 : flux JPEG sous Windows, RLE 24 bits sous OS/2 2.x. Un en-tête de
// 40 octets peut venir des deux : on tranche sur la signature JPEG des données.
Decodage choisir_jpeg_ou_rle24(const SourceOctets& source, const Champs& c, EnteteBmp& e) {
    const int bpp = e.bits_par_pixel;
    bool signature_jpeg = false;
    if (c.position_pixels != 0) {
        char debut[3];
        signature_jpeg = source.lire(c.position_pixels, 3, debut) == 3 &&
                         QByteArray::fromRawData(debut, 3) == QByteArrayLiteral("\xFF\xD8\xFF");
    }
    if (c.os2_v2 || (c.taille_entete == 40 && bpp == 24 && !signature_jpeg)) {
        if (bpp != 24) {
            return endommagee(QStringLiteral("compression RLE 24 bits sur %1 bits par pixel").arg(bpp));
        }
        e.codage = CodageBmp::rle24;
    } else {
        e.codage = CodageBmp::jpeg;
    }
    return Decodage{};
}

// Nature du codage, selon la compression, la profondeur et la famille d'en-tête.
Decodage choisir_codage(const SourceOctets& source, const Champs& c, EnteteBmp& e) {
    const int bpp = e.bits_par_pixel;
    switch (c.compression) {
        case bi_rgb:
            if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32 && bpp != 64) {
                return endommagee(QStringLiteral("profondeur de %1 bits par pixel").arg(bpp));
            }
            e.codage = CodageBmp::rgb;
            break;
        case bi_rle8:
        case bi_rle4: {
            const int attendue = c.compression == bi_rle8 ? 8 : 4;
            if (bpp != attendue) {
                return endommagee(
                    QStringLiteral("compression RLE %1 bits sur %2 bits par pixel").arg(attendue).arg(bpp));
            }
            e.codage = c.compression == bi_rle8 ? CodageBmp::rle8 : CodageBmp::rle4;
            break;
        }
        case bi_bitfields:
            if (c.os2_v2 || bpp == 1) {
                return non_prise_en_charge(QStringLiteral("compression Huffman d'OS/2"));
            }
            [[fallthrough]];
        case bi_alphabitfields:
            if (c.os2_v2 || (bpp != 16 && bpp != 32)) {
                return endommagee(QStringLiteral("masques de couleur sur %1 bits par pixel").arg(bpp));
            }
            e.codage = CodageBmp::bitfields;
            break;
        case bi_jpeg:
            if (Decodage d = choisir_jpeg_ou_rle24(source, c, e); d.echec != Echec::aucun) {
                return d;
            }
            break;
        case bi_png:
            if (c.os2_v2) {
                return endommagee(QStringLiteral("compression inconnue (n° %1)").arg(c.compression));
            }
            e.codage = CodageBmp::png;
            break;
        case 11:
        case 12:
        case 13:
            return non_prise_en_charge(QStringLiteral("image en quadrichromie (CMJN)"));
        default:
            return endommagee(QStringLiteral("compression inconnue (n° %1)").arg(c.compression));
    }

    const bool compresse = e.codage != CodageBmp::rgb && e.codage != CodageBmp::bitfields;
    if (compresse && e.de_haut_en_bas) {
        return endommagee(QStringLiteral("image compressée rangée de haut en bas"));
    }
    return Decodage{};
}

// Masques de couleur des images de 16 et 32 bits. `suite` avance sur ceux qui suivent
// l'en-tête.
Decodage lire_masques(const Octets& o, const Champs& c, qint64& suite, EnteteBmp& e) {
    const int bpp = e.bits_par_pixel;
    if (e.codage == CodageBmp::rgb) {
        if (bpp == 16) {
            e.masques = {canal(0x7C00), canal(0x03E0), canal(0x001F), canal(0)};
        } else if (bpp == 32) {
            e.masques = {canal(0xFF0000), canal(0xFF00), canal(0xFF), canal(0)};
        }
        return Decodage{};
    }
    if (e.codage != CodageBmp::bitfields) {
        return Decodage{};
    }

    quint32 m[4] = {0, 0, 0, 0};
    const int nombre = c.compression == bi_alphabitfields ? 4 : 3;
    if (c.taille_entete == 40) {
        // Les masques suivent l'en-tête.
        if (!o.contient(suite, 4 * nombre)) {
            return Decodage::refus(Echec::tronquee);
        }
        for (int i = 0; i < nombre; ++i) {
            m[i] = o.u32(suite + 4 * i);
        }
        suite += 4 * nombre;
    } else {
        // Les masques font partie de l'en-tête ; l'alpha à partir de 56 octets.
        if (nombre == 4 && c.taille_entete < 56) {
            return endommagee(QStringLiteral("masque alpha absent"));
        }
        for (int i = 0; i < (c.taille_entete >= 56 ? 4 : 3); ++i) {
            m[i] = o.u32(c.entete + 40 + 4 * i);
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (!masque_valide(m[i], bpp)) {
            return endommagee(QStringLiteral("masque de couleur invalide"));
        }
        for (int j = 0; j < i; ++j) {
            if ((m[i] & m[j]) != 0) {
                return endommagee(QStringLiteral("masques de couleur qui se chevauchent"));
            }
        }
    }
    if ((m[0] | m[1] | m[2]) == 0) {
        return endommagee(QStringLiteral("masques de couleur tous vides"));
    }
    for (int i = 0; i < 4; ++i) {
        e.masques[size_t(i)] = canal(m[i]);
    }
    return Decodage{};
}

// Palette, obligatoire jusqu'à 8 bits par pixel et ignorée au-delà. `suite` avance sur elle.
Decodage lire_palette(const Octets& o, const Champs& c, qint64& suite, EnteteBmp& e) {
    const int bpp = e.bits_par_pixel;
    if (bpp > 8 || e.codage == CodageBmp::jpeg || e.codage == CodageBmp::png) {
        return Decodage{};
    }
    const qint64 taille_couleur = c.os2_v1 ? 3 : 4;  // OS/2 1.x : pas d'octet réservé
    const qint64 maximum = qint64(1) << bpp;
    qint64 nombre = c.couleurs_utilisees != 0 ? qint64(c.couleurs_utilisees) : maximum;
    // Plus longue que nécessaire : le surplus est ignoré.
    nombre = qMin(nombre, maximum);
    if (c.position_pixels != 0) {
        // Plus courte qu'annoncé : seules comptent les couleurs placées avant les pixels.
        nombre = qMin(nombre, (qint64(c.position_pixels) - suite) / taille_couleur);
    }
    if (nombre <= 0) {
        return endommagee(QStringLiteral("palette absente"));
    }
    if (!o.contient(suite, nombre * taille_couleur)) {
        return Decodage::refus(Echec::tronquee);
    }
    e.palette.reserve(nombre);
    for (qint64 i = 0; i < nombre; ++i) {
        const uchar* bgr = o.a(suite + i * taille_couleur);
        e.palette.append(qRgb(bgr[2], bgr[1], bgr[0]));
    }
    suite += nombre * taille_couleur;
    return Decodage{};
}

// Profil de couleur d'un en-tête V5 ; sa position compte depuis le début de l'en-tête
// d'image. Un profil hors du fichier est ignoré, les pixels restant lisibles.
void lire_profil(const SourceOctets& source, const Octets& o, const Champs& c, EnteteBmp& e) {
    if (c.taille_entete < 124 || o.u32(c.entete + 56) != profil_incorpore) {
        return;
    }
    const qint64 position = c.entete + qint64(o.u32(c.entete + 112));
    const quint32 taille = o.u32(c.entete + 116);
    if (taille <= taille_profil_max && position <= source.taille() && taille <= source.taille() - position) {
        if (const auto profil = source.extraire(position, taille); profil && profil->size() == qsizetype(taille)) {
            e.profil_icc = *profil;
        }
    }
}

}  // namespace

Decodage lire_entete_bmp(const SourceOctets& source, EnteteBmp& e) {
    // Les positions lues ci-dessous restent sous 1200 octets (deux en-têtes de fichier, un
    // en-tête d'image de 124 octets, des masques et 256 couleurs) : hors de ce début, elles
    // sont hors du fichier.
    const std::optional<QByteArray> tampon = source.extraire(0, octets_entetes_max);
    if (!tampon) {
        return Decodage::refus(Echec::lecture);
    }
    const Octets o(*tampon);
    e = EnteteBmp{};
    Champs c;
    if (Decodage d = lire_champs(o, c, e); d.echec != Echec::aucun) {
        return d;
    }
    if (Decodage d = choisir_codage(source, c, e); d.echec != Echec::aucun) {
        return d;
    }

    // Après l'en-tête viennent les masques éventuels, puis la palette, puis (en principe)
    // les pixels.
    qint64 suite = c.entete + c.taille_entete;
    if (Decodage d = lire_masques(o, c, suite, e); d.echec != Echec::aucun) {
        return d;
    }
    if (c.position_pixels != 0 && c.position_pixels < suite) {
        return endommagee(QStringLiteral("données d'image placées dans l'en-tête"));
    }
    if (Decodage d = lire_palette(o, c, suite, e); d.echec != Echec::aucun) {
        return d;
    }
    lire_profil(source, o, c, e);

    e.debut_pixels = c.position_pixels != 0 ? qint64(c.position_pixels) : suite;
    if (e.debut_pixels >= source.taille()) {
        return Decodage::refus(Echec::tronquee);
    }
    e.octets_pixels = source.taille() - e.debut_pixels;
    const bool flux = e.codage == CodageBmp::jpeg || e.codage == CodageBmp::png;
    if (flux && c.taille_donnees != 0 && c.taille_donnees < e.octets_pixels) {
        e.octets_pixels = c.taille_donnees;
    }
    return Decodage{};
}

Decodage verifier_place_bmp(const EnteteBmp& e) {
    const qint64 l = e.largeur;
    const qint64 h = e.hauteur;
    const qint64 dispo = e.octets_pixels;

    if (e.codage == CodageBmp::rgb || e.codage == CodageBmp::bitfields) {
        // Octets par ligne, lignes alignées sur 4 octets ; la dernière peut se passer de
        // son remplissage. l < 2^31 et bpp <= 64 : pas de débordement.
        const qint64 bits_ligne = l * e.bits_par_pixel;
        const qint64 pas = (bits_ligne + 31) / 32 * 4;
        const qint64 derniere = (bits_ligne + 7) / 8;
        if (derniere > dispo || h - 1 > (dispo - derniere) / pas) {
            // Le fichier annonçait-il lui-même assez d'octets ? Alors il a été coupé, et on
            // dit pourquoi il ne pourrait de toute façon pas servir.
            const double requis = double(e.debut_pixels) + double(h - 1) * double(pas) + double(derniere);
            const double fin = double(e.debut_pixels) + double(dispo);
            if (double(e.taille_annoncee) >= requis && double(e.taille_annoncee) > fin) {
                if (!limites::dimensions_acceptables(l, h)) {
                    return Decodage::refus_dimensions(Echec::trop_grande, l, h);
                }
                return Decodage::refus(Echec::tronquee);
            }
            return Decodage::refus_dimensions(Echec::impossible, l, h);
        }
    } else if (e.codage != CodageBmp::jpeg && e.codage != CodageBmp::png) {
        if (l > limites::pixels_par_octet_rle * dispo / h) {
            return Decodage::refus_dimensions(Echec::impossible, l, h);
        }
    }
    if (!limites::dimensions_acceptables(l, h)) {
        return Decodage::refus_dimensions(Echec::trop_grande, l, h);
    }
    return Decodage{};
}

}  // namespace taquin
