/*
 * Reads the HEIF/AVIF item metadata of a file and answers narrow questions about its primary item.
 * boite_meta finds the top-level meta box and copies it whole. lire_meta turns its children into a
 * Meta whose maps are keyed by item id and whose offsets are relative to that copy. Each public
 * function calls lire_meta again, then reads properties and a few codec headers from the Meta. All
 * byte reading goes through Lecteur, whose bon flag turns any out-of-range read into a refusal
 * (std::nullopt, false or an empty result).
 */
#include "chargeur/formats/heif/grille.h"

#include "chargeur/limites.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace taquin {
namespace {

// Packs a four-character box type into a big-endian 32-bit value, so code("meta") compares
// directly with the u32 read from a box header; the literal's terminating fifth char is ignored.
constexpr quint32 code(const char (&t)[5]) {
    return quint32(quint8(t[0])) << 24 | quint32(quint8(t[1])) << 16 | quint32(quint8(t[2])) << 8 | quint8(t[3]);
}

// Les octets d'une boîte, lus champ par champ ; toute lecture hors des bornes rend `bon` faux.
struct Lecteur {
    // Held by reference, so the array must outlive the reader; reads are bounded by `fin`, not by
    // o.size(), so a reader over one box cannot spill into its sibling.
    const QByteArray& o;
    qsizetype i;
    qsizetype fin;
    // Once false it stays false, so a chain of reads can be checked once at the end.
    bool bon = true;

    // Reads `octets` bytes big-endian and advances `i`; for example bytes 01 02 with octets = 2
    // give 258. A width of 0 reads nothing and returns 0, which is how absent iloc fields of size
    // 0 come out. On failure `i` does not move and 0 is returned.
    quint64 nombre(int octets) {
        if (octets < 0 || octets > 8 || fin - i < octets) {
            bon = false;
            return 0;
        }
        quint64 v = 0;
        for (int k = 0; k < octets; ++k) {
            v = v << 8 | quint8(o[i++]);
        }
        return v;
    }
    quint32 u8() { return quint32(nombre(1)); }
    quint32 u16() { return quint32(nombre(2)); }
    quint32 u32() { return quint32(nombre(4)); }
};

// Offsets of one box inside the buffer it was read from: header start, payload start and exclusive
// end.
struct Boite {
    quint32 type = 0;
    qsizetype debut = 0;  // l'en-tête
    qsizetype corps = 0;  // après l'en-tête
    qsizetype fin = 0;
};

// Les boîtes filles de [debut, fin) ; faux si l'une déborde.
bool filles(const QByteArray& o, qsizetype debut, qsizetype fin, std::vector<Boite>& boites) {
    // Each header is a 32-bit size then a type; size 1 means a 64-bit size follows and size 0
    // means the box runs to `fin`. The size must cover the header already read and stay inside the
    // range, so `debut` always moves forward and the loop ends. Example: at 0 with header 00 00 00
    // 14 'ispe', the box is {ispe, 0, 8, 20} and the next one starts at 20. Boxes are appended, so
    // a failure can leave earlier ones in `boites`.
    while (debut < fin) {
        Lecteur l{o, debut, fin};
        quint64 taille = l.u32();
        const quint32 type = l.u32();
        if (taille == 1) {
            taille = l.nombre(8);
        } else if (taille == 0) {
            taille = quint64(fin - debut);
        }
        if (!l.bon || taille < quint64(l.i - debut) || taille > quint64(fin - debut)) {
            return false;
        }
        boites.push_back({type, debut, l.i, debut + qsizetype(taille)});
        debut += qsizetype(taille);
    }
    return true;
}

struct Element {
    quint32 type = 0;
    // Offset, inside the meta buffer, of the last byte of the infe box's 24-bit flags; -1 means
    // unset.
    qsizetype drapeaux = -1;  // dans la boîte meta
};

// `debut` and `longueur` copy only the first extent, `etendues` keeps the declared count and
// `toutes` every extent. Construction methods other than 0 and 1 are stored as read and refused by
// the readers that use them.
struct Emplacement {
    int methode = 0;  // 0 : dans le fichier ; 1 : dans idat
    quint64 debut = 0;
    quint64 longueur = 0;
    int etendues = 0;
    std::vector<std::pair<quint64, quint64>> toutes;  // chaque étendue : début et longueur
};

// Every map is keyed by item id. Lookups through operator[] insert an empty entry, so an unknown
// id reads as having no references or properties. An idat whose type is still 0 means no idat box
// was seen.
struct Meta {
    quint32 principal = 0;
    std::map<quint32, Element> elements;
    std::map<quint32, std::vector<quint32>> dimg;
    std::map<quint32, std::vector<quint32>> auxl;  // d'un élément auxiliaire vers ceux qu'il complète
    std::map<quint32, std::vector<quint32>> prem;  // d'un élément aux couleurs prémultipliées vers son alpha
    std::vector<Boite> proprietes;                 // ipco, numérotées à partir de 1
    std::map<quint32, std::vector<quint32>> associations;  // numéros de propriétés, dans l'ordre
    std::map<quint32, Emplacement> emplacements;
    Boite idat;
};

// The version picks the width of the entry count, which is skipped: the infe children are found by
// walking them as boxes instead.
bool lire_iinf(const QByteArray& o, const Boite& b, Meta& m) {
    Lecteur l{o, b.corps, b.fin};
    const quint32 version = l.u8();
    l.nombre(3);
    l.nombre(version == 0 ? 2 : 4);
    std::vector<Boite> entrees;
    if (!l.bon || !filles(o, l.i, b.fin, entrees)) {
        return false;
    }
    for (const Boite& e : entrees) {
        if (e.type != code("infe")) {
            continue;
        }
        Lecteur li{o, e.corps, e.fin};
        const quint32 v = li.u8();
        li.nombre(3);
        // infe version 2 has a 16-bit item id and version 3 a 32-bit one. In both, a 16-bit
        // protection index precedes the four-character item type.
        if (v < 2) {
            continue;  // versions sans type d'élément : pas une image
        }
        const quint32 id = v == 2 ? li.u16() : li.u32();
        li.u16();
        const quint32 type = li.u32();
        if (!li.bon) {
            return false;
        }
        // corps + 3 skips the version byte and the first two flag bytes; if an id repeats, the
        // later infe wins.
        m.elements[id] = {type, e.corps + 3};
    }
    return true;
}

// Each child of iref is a reference box whose type is the kind of reference: a from-id, a 16-bit
// count, then that many to-ids. Ids are 16 bits wide for version 0 and 32 bits otherwise.
bool lire_iref(const QByteArray& o, const Boite& b, Meta& m) {
    Lecteur l{o, b.corps, b.fin};
    const quint32 version = l.u8();
    l.nombre(3);
    std::vector<Boite> refs;
    if (!l.bon || !filles(o, l.i, b.fin, refs)) {
        return false;
    }
    const int octets = version == 0 ? 2 : 4;
    for (const Boite& r : refs) {
        if (r.type != code("dimg") && r.type != code("auxl") && r.type != code("prem")) {
            continue;
        }
        Lecteur lr{o, r.corps, r.fin};
        const quint32 de = quint32(lr.nombre(octets));
        const quint32 n = lr.u16();
        // Repeated references from one item append to the same vector in file order, which
        // lire_grille takes as the tile order; the entry is created even when the count is 0.
        std::vector<quint32>& vers = (r.type == code("dimg") ? m.dimg : r.type == code("auxl") ? m.auxl : m.prem)[de];
        for (quint32 k = 0; k < n && lr.bon; ++k) {
            vers.push_back(quint32(lr.nombre(octets)));
        }
        if (!lr.bon) {
            return false;
        }
    }
    return true;
}

// Properties from every ipco are appended to one list, so the 1-based index used by ipma is
// proprietes[index - 1], and numbering runs on across several ipco boxes.
bool lire_iprp(const QByteArray& o, const Boite& b, Meta& m) {
    std::vector<Boite> dedans;
    if (!filles(o, b.corps, b.fin, dedans)) {
        return false;
    }
    for (const Boite& d : dedans) {
        if (d.type == code("ipco")) {
            if (!filles(o, d.corps, d.fin, m.proprietes)) {
                return false;
            }
        } else if (d.type == code("ipma")) {
            Lecteur l{o, d.corps, d.fin};
            const quint32 version = l.u8();
            const quint32 drapeaux = quint32(l.nombre(3));
            const quint32 n = l.u32();
            for (quint32 k = 0; k < n && l.bon; ++k) {
                // Item ids in ipma are 16 bits for version 0 and 32 bits otherwise; each id is
                // followed by a one-byte count of associations.
                const quint32 id = version < 1 ? l.u16() : l.u32();
                const quint32 associees = l.u8();
                std::vector<quint32>& vers = m.associations[id];
                for (quint32 a = 0; a < associees && l.bon; ++a) {
                    // Flag bit 0 selects 16-bit entries instead of one byte; the top bit of each
                    // marks the property essential and is masked off. Example: with flags 0, the
                    // byte 0x83 gives property 3.
                    vers.push_back((drapeaux & 1) ? (l.u16() & 0x7FFF) : (l.u8() & 0x7F));
                }
            }
            if (!l.bon) {
                return false;
            }
        }
    }
    return true;
}

// The first size byte holds the offset and length widths, the second the base-offset width and,
// for versions 1 and 2, the extent-index width, one nibble each. A nibble above 8 makes nombre
// fail, and the whole iloc is refused.
bool lire_iloc(const QByteArray& o, const Boite& b, Meta& m) {
    Lecteur l{o, b.corps, b.fin};
    const quint32 version = l.u8();
    l.nombre(3);
    const quint32 tailles = l.u8();
    const quint32 autres = l.u8();
    const int t_decalage = int(tailles >> 4), t_longueur = int(tailles & 15), t_base = int(autres >> 4);
    const int t_index = version >= 1 ? int(autres & 15) : 0;
    if (version > 2) {
        return false;
    }
    // Versions 0 and 1 give 16-bit item counts and ids, version 2 32-bit ones.
    const quint32 n = version < 2 ? l.u16() : l.u32();
    for (quint32 k = 0; k < n && l.bon; ++k) {
        const quint32 id = version < 2 ? l.u16() : l.u32();
        Emplacement e;
        if (version >= 1) {
            // The construction method is the low 4 bits of a 16-bit field.
            e.methode = int(l.u16() & 15);
        }
        l.u16();  // référence de données : 0, ce fichier
        const quint64 base = l.nombre(t_base);
        const quint32 etendues = l.u16();
        e.etendues = int(etendues);
        for (quint32 x = 0; x < etendues && l.bon; ++x) {
            l.nombre(t_index);
            const quint64 decalage = l.nombre(t_decalage);
            const quint64 longueur = l.nombre(t_longueur);
            // Every extent is stored as an absolute position, base plus offset, with its length; a
            // length of 0 is kept as read.
            e.toutes.emplace_back(base + decalage, longueur);
            if (x == 0) {
                e.debut = base + decalage;
                e.longueur = longueur;
            }
        }
        m.emplacements[id] = e;
    }
    return l.bon;
}

// La boîte meta du fichier, lue entière (quelques kio) ; vide si elle manque ou est démesurée.
std::optional<QByteArray> boite_meta(const SourceOctets& source, qint64& position) {
    // Scans at most 64 top-level boxes from the start of the file. It reads 16 bytes each time,
    // enough for a size, a type and a 64-bit size, and stops at the first meta box.
    qint64 i = 0;
    for (int n = 0; n < 64 && i + 8 <= source.taille(); ++n) {
        char tete[16];
        const qint64 lus = source.lire(i, sizeof tete, tete);
        if (lus < 8) {
            return std::nullopt;
        }
        // The header view wraps the stack buffer without owning it and is used only within this
        // iteration.
        const QByteArray t = QByteArray::fromRawData(tete, int(lus));
        Lecteur l{t, 0, t.size()};
        qint64 taille = qint64(l.u32());
        const quint32 type = l.u32();
        if (taille == 1) {
            taille = qint64(l.nombre(8));
        } else if (taille == 0) {
            taille = source.taille() - i;
        }
        // A size under 8 or past the end of the file ends the scan, as does a header that cannot
        // be read.
        if (!l.bon || taille < 8 || taille > source.taille() - i) {
            return std::nullopt;
        }
        if (type == code("meta")) {
            // Refuses a meta box larger than 16 MiB (16 << 20 bytes).
            if (taille > (qint64(16) << 20)) {
                return std::nullopt;
            }
            // The file offset of the meta header; adding it to an offset inside the returned
            // buffer gives a file offset, as lire_grille does for item flags.
            position = i;
            std::optional<QByteArray> meta = source.extraire(i, taille);
            // A short read counts as a failure, so every offset checked against the buffer size is
            // also inside the meta box.
            if (!meta || meta->size() != taille) {
                return std::nullopt;
            }
            return meta;
        }
        i += taille;
    }
    return std::nullopt;
}

// Les boîtes de meta qui servent ici ; std::nullopt si l'une est incohérente.
std::optional<Meta> lire_meta(const SourceOctets& source, QByteArray& o, qint64& position_meta) {
    // `o` receives the meta box including its own header, and every Boite and Element offset in
    // the result refers to `o`.
    const std::optional<QByteArray> lue = boite_meta(source, position_meta);
    if (!lue) {
        return std::nullopt;
    }
    o = *lue;
    std::vector<Boite> racine;
    // The buffer must parse as exactly one box, the meta box itself.
    if (!filles(o, 0, o.size(), racine) || racine.size() != 1) {
        return std::nullopt;
    }
    std::vector<Boite> boites;
    // meta is a full box: 4 bytes of version and flags come before its children.
    if (racine[0].fin - racine[0].corps < 4 || !filles(o, racine[0].corps + 4, racine[0].fin, boites)) {
        return std::nullopt;
    }
    Meta m;
    // Unknown children are skipped, but any known one that fails to parse rejects the whole meta.
    // Everything is keyed by item id, so child order does not matter; for a repeated idat the last
    // one is kept.
    for (const Boite& b : boites) {
        bool bon = true;
        if (b.type == code("pitm")) {
            Lecteur l{o, b.corps, b.fin};
            const quint32 version = l.u8();
            l.nombre(3);
            m.principal = version == 0 ? l.u16() : l.u32();
            bon = l.bon;
        } else if (b.type == code("iinf")) {
            bon = lire_iinf(o, b, m);
        } else if (b.type == code("iref")) {
            bon = lire_iref(o, b, m);
        } else if (b.type == code("iprp")) {
            bon = lire_iprp(o, b, m);
        } else if (b.type == code("iloc")) {
            bon = lire_iloc(o, b, m);
        } else if (b.type == code("idat")) {
            m.idat = b;
        }
        if (!bon) {
            return std::nullopt;
        }
    }

    return m;
}

// Un élément av01 : ses données dans le fichier, sa configuration et ses propriétés ; faux
// pour ce que libheif seul sait montrer (découpe, données dans idat), et pour un choix de couche
// (lsel) sans `couche` où le noter.
bool element_av1(Meta& m, const QByteArray& o, quint32 id, ElementAv1& av1, QSize* taille,
                 std::vector<TransformationHeif>* transformations, int* point, QByteArray* auxiliaire,
                 int* couche = nullptr) {
    // Walks the item's properties in association order, ignoring index 0 and indices past the
    // property list. Each optional output is filled only when its pointer is non-null.
    bool configuree = false;
    for (const quint32 numero : m.associations[id]) {
        if (numero == 0 || numero > m.proprietes.size()) {
            continue;
        }
        const Boite& p = m.proprietes[numero - 1];
        Lecteur l{o, p.corps, p.fin};
        if (p.type == code("av1C")) {
            l.u32();
            // av1C starts with 4 fixed bytes; the rest, the configuration OBUs, is copied as is.
            av1.configuration = o.mid(l.i, p.fin - l.i);
            configuree = true;
        } else if (p.type == code("ispe") && taille != nullptr) {
            l.u32();
            // ispe is a full box (4 bytes) followed by width and height, each clamped to 1 << 30
            // so the int stays positive; a declared 0xFFFFFFFF becomes 1073741824.
            const int largeur = int(std::min<quint32>(l.u32(), 1 << 30));
            const int hauteur = int(std::min<quint32>(l.u32(), 1 << 30));
            *taille = QSize(largeur, hauteur);
        } else if (p.type == code("colr")) {
            if (l.u32() == code("nclx")) {
                const int primaires = int(l.u16()), transfert = int(l.u16()), matrice = int(l.u16());
                // The top bit of the byte after the matrix coefficients is the full-range flag.
                const int pleine = int(l.u8() >> 7);
                if (l.bon) {
                    av1.nclx = std::array<int, 4>{primaires, transfert, matrice, pleine};
                }
            }
            l.bon = true;  // un profil ICC, ou un nclx court : sans effet sur la conversion
        } else if (p.type == code("irot") && transformations != nullptr) {
            // irot keeps the low 2 bits of its byte and imir the low bit; both are recorded in the
            // order they are associated.
            transformations->push_back({false, int(l.u8() & 3)});
        } else if (p.type == code("imir") && transformations != nullptr) {
            transformations->push_back({true, int(l.u8() & 1)});
        } else if (p.type == code("a1op") && point != nullptr) {
            *point = int(l.u8());
        } else if (p.type == code("auxC") && auxiliaire != nullptr) {
            l.u32();
            // The auxiliary type is a null-terminated string after the full-box header; indexOf
            // searches the whole buffer, so a terminator missing or past the box end is replaced
            // by the box end.
            const qsizetype fin = o.indexOf('\0', l.i);
            *auxiliaire = o.mid(l.i, (fin < 0 || fin > p.fin ? p.fin : fin) - l.i);
        } else if (p.type == code("lsel") && couche != nullptr) {
            const quint32 choisie = l.u16();
            *couche = choisie == 0xFFFF ? -1 : int(choisie);
        } else if (p.type == code("clap") || p.type == code("lsel")) {
            return false;
        }
        if (!l.bon) {
            return false;
        }
    }
    const auto e = m.elements.find(id);
    const auto emplacement = m.emplacements.find(id);
    // Besides its properties, the item needs an av1C, must be typed av01 in iinf, and must have a
    // location inside the file (method 0) with at least one extent.
    if (!configuree || e == m.elements.end() || e->second.type != code("av01") || emplacement == m.emplacements.end() ||
        emplacement->second.methode != 0 || emplacement->second.toutes.empty()) {
        return false;
    }
    // Each extent must be non-empty and, like the running total, within the file size limit.
    // Example: extents (1000, 500) and (2000, 300) give two entries and a total of 800.
    for (const auto& [debut, longueur] : emplacement->second.toutes) {
        // Une étendue de longueur nulle va jusqu'au bout du fichier : laissée à libheif.
        if (longueur == 0 || debut > quint64(limites::octets_fichier_max) ||
            longueur > quint64(limites::octets_fichier_max) ||
            av1.longueur + qint64(longueur) > limites::octets_fichier_max) {
            return false;
        }
        av1.etendues.emplace_back(qint64(debut), qint64(longueur));
        av1.longueur += qint64(longueur);
    }
    return true;
}

// The four-iterator std::equal returns false for lists of different lengths, so both the count and
// the order of transformations must match.
bool transformations_egales(const std::vector<TransformationHeif>& a, const std::vector<TransformationHeif>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TransformationHeif& x, const TransformationHeif& y) {
                          return x.miroir == y.miroir && x.valeur == y.valeur;
                      });
}

}  // namespace

// Describes the primary item only when it is a grid; every other case, including a failed meta,
// returns std::nullopt.
std::optional<GrilleHeif> lire_grille(const SourceOctets& source) {
    QByteArray o;
    qint64 position_meta = 0;
    std::optional<Meta> lue = lire_meta(source, o, position_meta);
    if (!lue) {
        return std::nullopt;
    }
    Meta& m = *lue;
    const auto element = m.elements.find(m.principal);
    if (element == m.elements.end() || element->second.type != code("grid")) {
        return std::nullopt;
    }
    // Les propriétés d'un élément : sa taille, ses transformations ; faux pour une découpe.
    const auto proprietes = [&](quint32 id, QSize& taille, std::vector<TransformationHeif>& transformations) {
        // Same scan as in element_av1, limited to size and transformations; index 0 and indices
        // past the list are skipped.
        for (const quint32 numero : m.associations[id]) {
            if (numero == 0 || numero > m.proprietes.size()) {
                continue;
            }
            const Boite& p = m.proprietes[numero - 1];
            Lecteur l{o, p.corps, p.fin};
            if (p.type == code("ispe")) {
                l.u32();
                const int largeur = int(std::min<quint32>(l.u32(), 1 << 30));
                const int hauteur = int(std::min<quint32>(l.u32(), 1 << 30));
                taille = QSize(largeur, hauteur);
            } else if (p.type == code("irot")) {
                transformations.push_back({false, int(l.u8() & 3)});
            } else if (p.type == code("imir")) {
                transformations.push_back({true, int(l.u8() & 1)});
            } else if (p.type == code("clap")) {
                return false;
            }
            if (!l.bon) {
                return false;
            }
        }
        return true;
    };

    GrilleHeif g;
    QSize ispe;
    if (!proprietes(m.principal, ispe, g.transformations)) {
        return std::nullopt;
    }

    // La description de la grille : rangées, colonnes, taille de l'image.
    const Emplacement e = m.emplacements[m.principal];
    // The grid description must be one extent of 8 to 12 bytes: 4 header bytes, then width and
    // height as two 16-bit or two 32-bit fields.
    if (e.etendues != 1 || e.longueur < 8 || e.longueur > 12) {
        return std::nullopt;
    }
    QByteArray description;
    if (e.methode == 1) {
        // Written as two comparisons so the size minus the start cannot go below zero: the start
        // must be within idat and the length must fit in what remains.
        if (m.idat.type == 0 || e.debut > quint64(m.idat.fin - m.idat.corps) ||
            e.longueur > quint64(m.idat.fin - m.idat.corps) - e.debut) {
            return std::nullopt;
        }
        description = o.mid(m.idat.corps + qsizetype(e.debut), qsizetype(e.longueur));
    } else if (e.methode == 0) {
        if (e.debut > quint64(source.taille())) {
            return std::nullopt;
        }
        const std::optional<QByteArray> d = source.extraire(qint64(e.debut), qint64(e.longueur));
        if (!d || d->size() != qsizetype(e.longueur)) {
            return std::nullopt;
        }
        description = QByteArray(d->constData(), d->size());
    } else {
        return std::nullopt;
    }
    Lecteur l{description, 0, description.size()};
    l.u8();
    // Flag bit 0 selects 32-bit dimensions; rows and columns are stored minus one. Example: bytes
    // 00 00 01 02 give 2 rows and 3 columns, so 6 tiles are required.
    const int champ = (l.u8() & 1) ? 4 : 2;
    const int lignes = int(l.u8()) + 1;
    g.colonnes = int(l.u8()) + 1;
    const quint64 largeur = l.nombre(champ), hauteur = l.nombre(champ);
    // The declared size must pass limites::dimensions_acceptables.
    if (!l.bon || !limites::dimensions_acceptables(qint64(largeur), qint64(hauteur))) {
        return std::nullopt;
    }
    g.taille = QSize(int(largeur), int(hauteur));
    // An ispe on the grid, when present, must equal the size in the description.
    if (ispe.isValid() && ispe != g.taille) {
        return std::nullopt;
    }

    // Les tuiles : HEVC, toutes de même taille, sans transformation, et qui couvrent l'image.
    g.tuiles = m.dimg[m.principal];
    // The tile count must equal rows × columns; since both are at least 1, the list is never empty
    // past this check.
    if (g.tuiles.size() != std::size_t(lignes) * std::size_t(g.colonnes)) {
        return std::nullopt;
    }
    // The first tile decides the codec: if it is av01, every tile must be av01, otherwise every
    // tile must be hvc1.
    const auto premiere = g.tuiles.empty() ? m.elements.end() : m.elements.find(g.tuiles[0]);
    g.av1 = premiere != m.elements.end() && premiere->second.type == code("av01");
    for (const quint32 id : g.tuiles) {
        const auto t = m.elements.find(id);
        if (t == m.elements.end() || t->second.type != code(g.av1 ? "av01" : "hvc1")) {
            return std::nullopt;
        }
        if (g.av1) {
            ElementAv1 tuile;
            // Called without a `couche`, so an lsel on a tile refuses the grid, as does clap or
            // data in idat.
            if (!element_av1(m, o, id, tuile, nullptr, nullptr, nullptr, nullptr)) {
                return std::nullopt;
            }
            g.tuiles_av1.push_back(std::move(tuile));
        }
        QSize taille;
        std::vector<TransformationHeif> transformations;
        // Une tuile AV1 qui porte l'orientation de la grille : avifenc (libavif 0.11) la répète sur
        // chaque tuile, et l'image est celle de la grille tournée une fois, comme avifdec la
        // montre. Une autre orientation propre à une tuile est laissée à libheif.
        if (!proprietes(id, taille, transformations) ||
            !(transformations.empty() || (g.av1 && transformations_egales(transformations, g.transformations))) ||
            taille.isEmpty() || (g.tuile.isValid() && taille != g.tuile)) {
            // A tile without ispe has an empty default QSize and is refused; every tile must have
            // the size of the first.
            return std::nullopt;
        }
        g.tuile = taille;
        // The flags offset becomes a file offset by adding the meta box position.
        g.drapeaux_des_tuiles.push_back(position_meta + t->second.drapeaux);
    }
    // The tiles must cover the declared size; products are taken in qint64. Example: 512-pixel
    // tiles in 3 columns give 1536, enough for a width of 1500.
    if (qint64(g.tuile.width()) * g.colonnes < g.taille.width() ||
        qint64(g.tuile.height()) * lignes < g.taille.height()) {
        return std::nullopt;
    }
    // Sorted file offsets, ascending.
    std::sort(g.drapeaux_des_tuiles.begin(), g.drapeaux_des_tuiles.end());
    return g;
}

std::optional<ImageAv1> lire_av1(const SourceOctets& source) {
    QByteArray o;
    qint64 position_meta = 0;
    std::optional<Meta> lue = lire_meta(source, o, position_meta);
    if (!lue) {
        return std::nullopt;
    }
    Meta& m = *lue;
    ImageAv1 image;
    // The primary item must pass element_av1 with every output but the auxiliary type, and its
    // ispe must give a non-empty size.
    if (!element_av1(m, o, m.principal, image.couleurs, &image.taille, &image.transformations,
                     &image.point_de_fonctionnement, nullptr, &image.couche) ||
        image.taille.isEmpty()) {
        return std::nullopt;
    }
    // L'alpha : un élément auxiliaire (auxl) de l'image principale, de type alpha (auxC).
    for (const auto& [id, vers] : m.auxl) {
        if (std::find(vers.begin(), vers.end(), m.principal) == vers.end()) {
            continue;
        }
        QByteArray auxiliaire;
        ElementAv1 alpha;
        QSize taille;
        const auto est_alpha = [&auxiliaire] {
            return auxiliaire == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha" ||
                   auxiliaire == "urn:mpeg:hevc:2015:auxid:1";
        };
        // auxiliaire may already hold the type when element_av1 fails on a later property, so only
        // an item whose type was never read, or an alpha, refuses the whole image.
        if (!element_av1(m, o, id, alpha, &taille, nullptr, nullptr, &auxiliaire)) {
            // Un alpha qui n'est pas pour ce lecteur : toute l'image est laissée à libheif.
            if (auxiliaire.isEmpty() || est_alpha()) {
                return std::nullopt;
            }
            continue;
        }
        if (!est_alpha()) {
            continue;  // une autre image auxiliaire (profondeur…), que libheif ne montre pas non plus
        }
        // A second alpha, or an alpha whose ispe differs from the image's, refuses the image; an
        // alpha without ispe is accepted.
        if (image.alpha || (taille.isValid() && taille != image.taille)) {
            return std::nullopt;
        }
        image.alpha = std::move(alpha);
        // prem references start at the colour item, so the primary item's prem list must name this
        // alpha.
        const std::vector<quint32>& premultipliees = m.prem[m.principal];
        image.premultiplie = std::find(premultipliees.begin(), premultipliees.end(), id) != premultipliees.end();
    }
    return image;
}

namespace {

// La taille que dit le SPS d'un flux HEVC (pic_width_in_luma_samples, pic_height_in_luma_samples),
// lu dans `nal`, une unité NAL entière (en-tête compris) ; std::nullopt si ce n'en est pas un.
std::optional<QSize> taille_sps(const QByteArray& nal) {
    // The HEVC NAL type is bits 1 to 6 of the first header byte, and 33 is an SPS. Example: a
    // first byte of 0x42 gives (0x42 >> 1) & 63 = 33.
    if (nal.size() < 3 || ((quint8(nal[0]) >> 1) & 63) != 33) {
        return std::nullopt;
    }
    // La charge utile sans ses octets d'échappement (00 00 03).
    QByteArray rbsp;
    rbsp.reserve(nal.size());
    int zeros = 0;
    // Starts after the 2-byte NAL header and stops at 256 payload bytes, enough for the fields
    // before the picture size. After two zero bytes a 03 is dropped and the zero count restarts.
    for (qsizetype i = 2; i < nal.size() && rbsp.size() < 256; ++i) {
        const char c = nal[i];
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        rbsp.append(c);
    }
    qint64 bit = 0;
    const qint64 bits = qint64(rbsp.size()) * 8;
    bool bon = true;
    // Reads n bits, most significant first; reading past the end clears `bon` and returns 0.
    const auto u = [&](int n) {
        quint64 v = 0;
        for (int k = 0; k < n; ++k, ++bit) {
            if (bit >= bits) {
                bon = false;
                return quint64(0);
            }
            v = v << 1 | ((quint8(rbsp[bit / 8]) >> (7 - bit % 8)) & 1);
        }
        return v;
    };
    // Exp-Golomb: counts leading zero bits, then reads that many more bits. Example: 00101 has 2
    // zeros and suffix 01, so the value is 3 + 1 = 4. More than 31 zeros clears `bon`.
    const auto ue = [&] {
        int zeros_de_tete = 0;
        while (bon && u(1) == 0) {
            if (++zeros_de_tete > 31) {
                bon = false;
            }
        }
        return bon ? (quint64(1) << zeros_de_tete) - 1 + u(zeros_de_tete) : quint64(0);
    };
    u(4);  // sps_video_parameter_set_id
    const int sous_couches = int(u(3));
    u(1);
    // profile_tier_level : le profil général (88 bits) et son niveau (8), puis ceux des sous-couches.
    u(32);
    u(32);
    u(24);
    u(8);
    std::array<bool, 8> profil{}, niveau{};
    for (int i = 0; i < sous_couches; ++i) {
        profil[std::size_t(i)] = u(1) != 0;
        niveau[std::size_t(i)] = u(1) != 0;
    }
    // For each of the 8 - n unused sub-layer slots, 2 reserved bits follow the flags. The 3-bit
    // count is at most 7, so 8 entries always suffice.
    if (sous_couches > 0) {
        u(2 * (8 - sous_couches));
    }
    for (int i = 0; i < sous_couches; ++i) {
        if (profil[std::size_t(i)]) {
            u(32);
            u(32);
            u(24);
        }
        if (niveau[std::size_t(i)]) {
            u(8);
        }
    }
    ue();             // sps_seq_parameter_set_id
    // A chroma format of 3 is followed by the separate-colour-plane flag.
    if (ue() == 3) {  // chroma_format_idc
        u(1);
    }
    const quint64 largeur = ue();
    const quint64 hauteur = ue();
    if (!bon) {
        return std::nullopt;
    }
    // Clamped to 1 << 30 like the ispe sizes, so the int stays positive.
    return QSize(int(std::min<quint64>(largeur, 1 << 30)), int(std::min<quint64>(hauteur, 1 << 30)));
}

// Les premiers octets (au plus `plafond`) des données d'un élément : dans idat, ou à leur place
// dans le fichier ; vide s'ils ne se lisent pas.
QByteArray debut_des_donnees(const SourceOctets& source, const Meta& m, const QByteArray& o, quint32 id,
                             qint64 plafond) {
    // Only the first extent is read. Its declared length is capped at `plafond`, and a length of 0
    // reads `plafond` bytes. Example: 5000 declared with plafond 1024 gives 1024. The read is then
    // cut at the end of idat or of the file.
    const auto e = m.emplacements.find(id);
    if (e == m.emplacements.end() || e->second.etendues < 1) {
        return {};
    }
    const qint64 longueur =
        e->second.longueur == 0 ? plafond : qint64(std::min<quint64>(e->second.longueur, quint64(plafond)));
    if (e->second.methode == 1) {
        const qint64 idat = m.idat.fin - m.idat.corps;
        if (m.idat.type == 0 || e->second.debut > quint64(idat)) {
            return {};
        }
        return o.mid(m.idat.corps + qsizetype(e->second.debut),
                     qsizetype(std::min(longueur, idat - qint64(e->second.debut))));
    }
    if (e->second.methode != 0 || e->second.debut >= quint64(source.taille())) {
        return {};
    }
    const std::optional<QByteArray> d =
        source.extraire(qint64(e->second.debut), std::min(longueur, source.taille() - qint64(e->second.debut)));
    return d ? QByteArray(d->constData(), d->size()) : QByteArray();
}

// La taille que dit un en-tête de séquence AV1 (max_frame_width_minus_1…) trouvé parmi les OBU de
// `obu` ; std::nullopt s'il n'y en a pas au début.
std::optional<QSize> taille_sequence_av1(const QByteArray& obu) {
    // Looks at no more than 8 OBUs. In each header byte, bits 3 to 6 give the type, bit 2 an extra
    // extension byte and bit 1 a size field. Without that field, the OBU runs to the end of the
    // buffer.
    qsizetype i = 0;
    for (int n = 0; n < 8 && i < obu.size(); ++n) {
        const quint8 tete = quint8(obu[i]);
        const int type = (tete >> 3) & 15;
        const bool extension = tete & 4;
        const bool a_taille = tete & 2;
        qsizetype j = i + 1 + (extension ? 1 : 0);
        quint64 taille = quint64(obu.size() - j);
        if (a_taille) {
            taille = 0;
            // The size is LEB128: 7 bits per byte, least significant first, on at most 8 bytes.
            // Example: 0x96 0x01 gives 22 + 128 = 150.
            for (int k = 0; k < 8; ++k, ++j) {
                if (j >= obu.size()) {
                    return std::nullopt;
                }
                taille |= quint64(quint8(obu[j]) & 0x7F) << (7 * k);
                if (!(quint8(obu[j]) & 0x80)) {
                    ++j;
                    break;
                }
            }
        }
        if (type == 1) {  // OBU_SEQUENCE_HEADER
            const QByteArray corps = obu.mid(j, qsizetype(std::min<quint64>(taille, quint64(obu.size() - j))));
            qint64 bit = 0;
            const qint64 bits = qint64(corps.size()) * 8;
            bool bon = true;
            const auto u = [&](int n) {
                quint64 v = 0;
                for (int k = 0; k < n; ++k, ++bit) {
                    if (bit >= bits) {
                        bon = false;
                        return quint64(0);
                    }
                    v = v << 1 | ((quint8(corps[bit / 8]) >> (7 - bit % 8)) & 1);
                }
                return v;
            };
            u(3);             // seq_profile
            u(1);             // still_picture
            if (u(1) != 0) {  // reduced_still_picture_header
                // A reduced header carries only a 5-bit level.
                u(5);
            } else {
                bool decodeur = false;
                int bits_delai = 0;
                if (u(1) != 0) {  // timing_info_present_flag
                    u(32);
                    u(32);
                    if (u(1) != 0) {  // equal_picture_interval
                        // The ticks per picture use the same leading-zeros code as HEVC's ue: z
                        // zeros, then z bits.
                        int zeros = 0;
                        while (bon && u(1) == 0) {
                            if (++zeros > 31) {
                                bon = false;
                            }
                        }
                        u(zeros);
                    }
                    decodeur = u(1) != 0;
                    if (decodeur) {
                        // The delay field width is stored minus one; the 10 bits that follow are
                        // the removal-time and presentation-time widths, 5 bits each.
                        bits_delai = int(u(5)) + 1;
                        u(32);
                        u(10);
                    }
                }
                const bool affichage = u(1) != 0;
                // For each operating point: a 12-bit idc, a 5-bit level, a tier bit when the level
                // is above 7, then optional decoder-model and display-delay fields.
                const int points = int(u(5)) + 1;
                for (int k = 0; k < points && bon; ++k) {
                    u(12);
                    if (u(5) > 7) {
                        u(1);
                    }
                    if (decodeur && u(1) != 0) {
                        // Two delays of the width read above, plus a low-delay flag: 2n + 1 bits.
                        u(2 * bits_delai + 1);
                    }
                    if (affichage && u(1) != 0) {
                        u(4);
                    }
                }
            }
            // The width and height fields have their bit counts stored minus one, and their values
            // are stored minus one too.
            const int bits_largeur = int(u(4)) + 1;
            const int bits_hauteur = int(u(4)) + 1;
            const quint64 largeur = u(bits_largeur) + 1;
            const quint64 hauteur = u(bits_hauteur) + 1;
            if (!bon) {
                return std::nullopt;
            }
            return QSize(int(std::min<quint64>(largeur, 1 << 30)), int(std::min<quint64>(hauteur, 1 << 30)));
        }
        // A declared size past the buffer ends the search rather than skipping outside it.
        if (taille > quint64(obu.size() - j)) {
            return std::nullopt;
        }
        i = j + qsizetype(taille);
    }
    return std::nullopt;
}

}  // namespace

// Starts from the primary item and the auxiliary items that reference it, then follows grid and
// overlay dimg references depth first. The `vus` set visits each id once, so a reference loop
// ends. Each entry pairs a size declared by the container or the codec with the item's ispe, an
// invalid QSize when there is none; the boolean is true only for codec streams.
std::vector<TailleAnnoncee> tailles_annoncees(const SourceOctets& source) {
    QByteArray o;
    qint64 position_meta = 0;
    std::optional<Meta> lue = lire_meta(source, o, position_meta);
    if (!lue) {
        return {};
    }
    Meta& m = *lue;
    std::vector<TailleAnnoncee> tailles;
    std::vector<quint32> a_voir{m.principal};
    for (const auto& [id, vers] : m.auxl) {
        if (std::find(vers.begin(), vers.end(), m.principal) != vers.end()) {
            a_voir.push_back(id);
        }
    }
    std::set<quint32> vus;
    while (!a_voir.empty()) {
        const quint32 id = a_voir.back();
        a_voir.pop_back();
        const auto element = m.elements.find(id);
        if (!vus.insert(id).second || element == m.elements.end()) {
            continue;
        }
        QSize ispe;
        const Boite* hvcc = nullptr;
        const Boite* av1c = nullptr;
        for (const quint32 numero : m.associations[id]) {
            if (numero == 0 || numero > m.proprietes.size()) {
                continue;
            }
            const Boite& p = m.proprietes[numero - 1];
            Lecteur l{o, p.corps, p.fin};
            if (p.type == code("ispe")) {
                l.u32();
                const quint32 largeur = l.u32(), hauteur = l.u32();
                if (l.bon) {
                    ispe = QSize(int(std::min<quint32>(largeur, 1 << 30)), int(std::min<quint32>(hauteur, 1 << 30)));
                }
            } else if (p.type == code("hvcC")) {
                hvcc = &p;
            } else if (p.type == code("av1C")) {
                av1c = &p;
            }
        }
        const quint32 type = element->second.type;
        if (type == code("grid") || type == code("iovl")) {
            // 32 bytes cover the header and both dimensions.
            const QByteArray d = debut_des_donnees(source, m, o, id, 32);
            Lecteur l{d, 0, d.size()};
            l.u8();
            const quint32 drapeaux = l.u8();
            if (type == code("grid")) {
                l.u16();
            } else {
                // The overlay fill colour is four 16-bit values, 8 bytes.
                l.nombre(8);  // la couleur du fond
            }
            const int champ = (drapeaux & 1) ? 4 : 2;
            const quint64 largeur = l.nombre(champ), hauteur = l.nombre(champ);
            if (l.bon) {
                tailles.push_back(
                    {type == code("grid") ? "grille" : "superposition", false,
                     QSize(int(std::min<quint64>(largeur, 1 << 30)), int(std::min<quint64>(hauteur, 1 << 30))), ispe});
            }
            for (const quint32 tuile : m.dimg[id]) {
                a_voir.push_back(tuile);
            }
        } else if (type == code("hvc1") && hvcc != nullptr) {
            // Les SPS de la configuration, puis ceux du début des données, que libde265 lit aussi.
            std::vector<QSize> flux;
            Lecteur l{o, hvcc->corps, hvcc->fin};
            // 8 + 8 + 5 bytes skip the fixed fields of the HEVC configuration up to the byte whose
            // low 2 bits give the NAL length size minus one.
            l.nombre(8);
            l.nombre(8);
            l.nombre(5);
            const int longueur_nal = int(l.u8() & 3) + 1;
            const quint32 tableaux = l.u8();
            for (quint32 a = 0; a < tableaux && l.bon; ++a) {
                l.u8();
                const quint32 n = l.u16();
                for (quint32 k = 0; k < n && l.bon; ++k) {
                    const quint32 longueur = l.u16();
                    // A NAL longer than what remains is skipped, not parsed. Moving `i` past `fin`
                    // then makes every later read fail, which ends both loops.
                    if (l.bon && qsizetype(longueur) <= l.fin - l.i) {
                        if (const std::optional<QSize> t = taille_sps(o.mid(l.i, qsizetype(longueur)))) {
                            flux.push_back(*t);
                        }
                    }
                    l.i += qsizetype(longueur);
                }
            }
            const QByteArray d = debut_des_donnees(source, m, o, id, 1024);
            for (Lecteur n{d, 0, d.size()}; n.bon && n.i < n.fin;) {
                // In the data, each NAL is preceded by a length of the width given by the
                // configuration. A truncated NAL is still parsed as far as it goes, then the walk
                // stops.
                const qint64 longueur = qint64(n.nombre(longueur_nal));
                if (!n.bon) {
                    break;
                }
                if (const std::optional<QSize> t =
                        taille_sps(d.mid(n.i, qsizetype(std::min<qint64>(longueur, n.fin - n.i))))) {
                    flux.push_back(*t);
                }
                if (longueur > n.fin - n.i) {
                    break;
                }
                n.i += qsizetype(longueur);
            }
            for (const QSize& t : flux) {
                tailles.push_back({"flux HEVC", true, t, ispe});
            }
        } else if (type == code("av01") && av1c != nullptr) {
            for (const QByteArray& obu :
                 {o.mid(av1c->corps + 4, av1c->fin - av1c->corps - 4), debut_des_donnees(source, m, o, id, 1024)}) {
                if (const std::optional<QSize> t = taille_sequence_av1(obu)) {
                    tailles.push_back({"flux AV1", true, *t, ispe});
                }
            }
        }
    }
    return tailles;
}

// Walks up to 1024 top-level boxes. It returns true when a header cannot be read whole or a box
// runs past the end of the file. Example: in a 1000-byte file, a box at 900 declaring 200 bytes
// returns true. A failed read (negative) returns false.
bool boites_coupees(const SourceOctets& source) {
    qint64 i = 0;
    for (int n = 0; n < 1024 && i < source.taille(); ++n) {
        char tete[16];
        const qint64 lus = source.lire(i, sizeof tete, tete);
        if (lus < 8) {
            // Between 0 and 7 bytes left at a box boundary counts as cut.
            return lus >= 0;
        }
        const QByteArray t = QByteArray::fromRawData(tete, int(lus));
        Lecteur l{t, 0, t.size()};
        qint64 taille = qint64(l.u32());
        l.u32();
        if (taille == 1) {
            // The 64-bit size is clamped to 2^62 so it fits in qint64. A header too short to hold
            // it counts as cut.
            taille = qint64(std::min<quint64>(l.nombre(8), quint64(1) << 62));
            if (!l.bon) {
                return true;
            }
        } else if (taille == 0) {
            return false;  // jusqu'au bout du fichier
        }
        if (taille < 8) {
            return false;  // incohérente, pas coupée
        }
        if (taille > source.taille() - i) {
            return true;
        }
        i += taille;
    }
    return false;
}

std::optional<int> chroma_principale(const SourceOctets& source) {
    QByteArray o;
    qint64 position_meta = 0;
    std::optional<Meta> m = lire_meta(source, o, position_meta);
    if (!m) {
        return std::nullopt;
    }
    // Answers from the first av1C or hvcC in the primary item's association order.
    for (const quint32 numero : m->associations[m->principal]) {
        if (numero == 0 || numero > m->proprietes.size()) {
            continue;
        }
        const Boite& p = m->proprietes[numero - 1];
        Lecteur l{o, p.corps, p.fin};
        if (p.type == code("av1C")) {
            l.u16();
            const quint32 octet = l.u8();
            if (!l.bon) {
                return std::nullopt;
            }
            // The third av1C byte holds, from bit 4 down, monochrome, subsampling x and
            // subsampling y: both subsampled give 420, x alone 422, neither 444.
            if (octet & 0x10) {
                return 0;  // monochrome
            }
            return (octet & 0x08) ? ((octet & 0x04) ? 420 : 422) : 444;
        }
        if (p.type == code("hvcC")) {
            // Skips the 16 bytes before the chroma format in the HEVC configuration; the values 0
            // to 3 map to monochrome, 420, 422 and 444.
            l.nombre(16);
            const quint32 format = l.u8() & 3;
            if (!l.bon) {
                return std::nullopt;
            }
            return format == 0 ? 0 : format == 1 ? 420 : format == 2 ? 422 : 444;
        }
    }
    return std::nullopt;
}

}  // namespace taquin
