#include "chargeur/formats/heif/grille.h"

#include "chargeur/limites.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <map>

namespace taquin {
namespace {

constexpr quint32 code(const char (&t)[5]) {
    return quint32(quint8(t[0])) << 24 | quint32(quint8(t[1])) << 16 | quint32(quint8(t[2])) << 8 | quint8(t[3]);
}

// Les octets d'une boîte, lus champ par champ ; toute lecture hors des bornes rend `bon` faux.
struct Lecteur {
    const QByteArray& o;
    qsizetype i;
    qsizetype fin;
    bool bon = true;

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

struct Boite {
    quint32 type = 0;
    qsizetype debut = 0;  // l'en-tête
    qsizetype corps = 0;  // après l'en-tête
    qsizetype fin = 0;
};

// Les boîtes filles de [debut, fin) ; faux si l'une déborde.
bool filles(const QByteArray& o, qsizetype debut, qsizetype fin, std::vector<Boite>& boites) {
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
    qsizetype drapeaux = -1;  // dans la boîte meta
};

struct Emplacement {
    int methode = 0;  // 0 : dans le fichier ; 1 : dans idat
    quint64 debut = 0;
    quint64 longueur = 0;
    int etendues = 0;
    std::vector<std::pair<quint64, quint64>> toutes;  // chaque étendue : début et longueur
};

struct Meta {
    quint32 principal = 0;
    std::map<quint32, Element> elements;
    std::map<quint32, std::vector<quint32>> dimg;
    std::map<quint32, std::vector<quint32>> auxl;          // d'un élément auxiliaire vers ceux qu'il complète
    std::vector<Boite> proprietes;                         // ipco, numérotées à partir de 1
    std::map<quint32, std::vector<quint32>> associations;  // numéros de propriétés, dans l'ordre
    std::map<quint32, Emplacement> emplacements;
    Boite idat;
};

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
        if (v < 2) {
            continue;  // versions sans type d'élément : pas une image
        }
        const quint32 id = v == 2 ? li.u16() : li.u32();
        li.u16();
        const quint32 type = li.u32();
        if (!li.bon) {
            return false;
        }
        m.elements[id] = {type, e.corps + 3};
    }
    return true;
}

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
        if (r.type != code("dimg") && r.type != code("auxl")) {
            continue;
        }
        Lecteur lr{o, r.corps, r.fin};
        const quint32 de = quint32(lr.nombre(octets));
        const quint32 n = lr.u16();
        std::vector<quint32>& vers = (r.type == code("dimg") ? m.dimg : m.auxl)[de];
        for (quint32 k = 0; k < n && lr.bon; ++k) {
            vers.push_back(quint32(lr.nombre(octets)));
        }
        if (!lr.bon) {
            return false;
        }
    }
    return true;
}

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
                const quint32 id = version < 1 ? l.u16() : l.u32();
                const quint32 associees = l.u8();
                std::vector<quint32>& vers = m.associations[id];
                for (quint32 a = 0; a < associees && l.bon; ++a) {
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
    const quint32 n = version < 2 ? l.u16() : l.u32();
    for (quint32 k = 0; k < n && l.bon; ++k) {
        const quint32 id = version < 2 ? l.u16() : l.u32();
        Emplacement e;
        if (version >= 1) {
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
    qint64 i = 0;
    for (int n = 0; n < 64 && i + 8 <= source.taille(); ++n) {
        char tete[16];
        const qint64 lus = source.lire(i, sizeof tete, tete);
        if (lus < 8) {
            return std::nullopt;
        }
        const QByteArray t = QByteArray::fromRawData(tete, int(lus));
        Lecteur l{t, 0, t.size()};
        qint64 taille = qint64(l.u32());
        const quint32 type = l.u32();
        if (taille == 1) {
            taille = qint64(l.nombre(8));
        } else if (taille == 0) {
            taille = source.taille() - i;
        }
        if (!l.bon || taille < 8 || taille > source.taille() - i) {
            return std::nullopt;
        }
        if (type == code("meta")) {
            if (taille > (qint64(16) << 20)) {
                return std::nullopt;
            }
            position = i;
            std::optional<QByteArray> meta = source.extraire(i, taille);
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
    const std::optional<QByteArray> lue = boite_meta(source, position_meta);
    if (!lue) {
        return std::nullopt;
    }
    o = *lue;
    std::vector<Boite> racine;
    if (!filles(o, 0, o.size(), racine) || racine.size() != 1) {
        return std::nullopt;
    }
    std::vector<Boite> boites;
    if (racine[0].fin - racine[0].corps < 4 || !filles(o, racine[0].corps + 4, racine[0].fin, boites)) {
        return std::nullopt;
    }
    Meta m;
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
// pour ce que libheif seul sait montrer (découpe, choix de couche, données dans idat).
bool element_av1(Meta& m, const QByteArray& o, quint32 id, ElementAv1& av1, QSize* taille,
                 std::vector<TransformationHeif>* transformations, int* point, QByteArray* auxiliaire) {
    bool configuree = false;
    for (const quint32 numero : m.associations[id]) {
        if (numero == 0 || numero > m.proprietes.size()) {
            continue;
        }
        const Boite& p = m.proprietes[numero - 1];
        Lecteur l{o, p.corps, p.fin};
        if (p.type == code("av1C")) {
            l.u32();
            av1.configuration = o.mid(l.i, p.fin - l.i);
            configuree = true;
        } else if (p.type == code("ispe") && taille != nullptr) {
            l.u32();
            const int largeur = int(std::min<quint32>(l.u32(), 1 << 30));
            const int hauteur = int(std::min<quint32>(l.u32(), 1 << 30));
            *taille = QSize(largeur, hauteur);
        } else if (p.type == code("colr")) {
            if (l.u32() == code("nclx")) {
                const int primaires = int(l.u16()), transfert = int(l.u16()), matrice = int(l.u16());
                const int pleine = int(l.u8() >> 7);
                if (l.bon) {
                    av1.nclx = std::array<int, 4>{primaires, transfert, matrice, pleine};
                }
            }
            l.bon = true;  // un profil ICC, ou un nclx court : sans effet sur la conversion
        } else if (p.type == code("irot") && transformations != nullptr) {
            transformations->push_back({false, int(l.u8() & 3)});
        } else if (p.type == code("imir") && transformations != nullptr) {
            transformations->push_back({true, int(l.u8() & 1)});
        } else if (p.type == code("a1op") && point != nullptr) {
            *point = int(l.u8());
        } else if (p.type == code("auxC") && auxiliaire != nullptr) {
            l.u32();
            const qsizetype fin = o.indexOf('\0', l.i);
            *auxiliaire = o.mid(l.i, (fin < 0 || fin > p.fin ? p.fin : fin) - l.i);
        } else if (p.type == code("clap") || p.type == code("lsel")) {
            return false;
        }
        if (!l.bon) {
            return false;
        }
    }
    const auto e = m.elements.find(id);
    const auto emplacement = m.emplacements.find(id);
    if (!configuree || e == m.elements.end() || e->second.type != code("av01") || emplacement == m.emplacements.end() ||
        emplacement->second.methode != 0 || emplacement->second.toutes.empty()) {
        return false;
    }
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

}  // namespace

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
    if (e.etendues != 1 || e.longueur < 8 || e.longueur > 12) {
        return std::nullopt;
    }
    QByteArray description;
    if (e.methode == 1) {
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
    const int champ = (l.u8() & 1) ? 4 : 2;
    const int lignes = int(l.u8()) + 1;
    g.colonnes = int(l.u8()) + 1;
    const quint64 largeur = l.nombre(champ), hauteur = l.nombre(champ);
    if (!l.bon || !limites::dimensions_acceptables(qint64(largeur), qint64(hauteur))) {
        return std::nullopt;
    }
    g.taille = QSize(int(largeur), int(hauteur));
    if (ispe.isValid() && ispe != g.taille) {
        return std::nullopt;
    }

    // Les tuiles : HEVC, toutes de même taille, sans transformation, et qui couvrent l'image.
    g.tuiles = m.dimg[m.principal];
    if (g.tuiles.size() != std::size_t(lignes) * std::size_t(g.colonnes)) {
        return std::nullopt;
    }
    const auto premiere = g.tuiles.empty() ? m.elements.end() : m.elements.find(g.tuiles[0]);
    g.av1 = premiere != m.elements.end() && premiere->second.type == code("av01");
    for (const quint32 id : g.tuiles) {
        const auto t = m.elements.find(id);
        if (t == m.elements.end() || t->second.type != code(g.av1 ? "av01" : "hvc1")) {
            return std::nullopt;
        }
        if (g.av1) {
            ElementAv1 tuile;
            if (!element_av1(m, o, id, tuile, nullptr, nullptr, nullptr, nullptr)) {
                return std::nullopt;
            }
            g.tuiles_av1.push_back(std::move(tuile));
        }
        QSize taille;
        std::vector<TransformationHeif> transformations;
        // Une tuile qui porte sa propre orientation (avifenc y répète celle de la grille, que
        // libheif applique alors à chaque tuile puis à la grille) est laissée à libheif.
        if (!proprietes(id, taille, transformations) || !transformations.empty() || taille.isEmpty() ||
            (g.tuile.isValid() && taille != g.tuile)) {
            return std::nullopt;
        }
        g.tuile = taille;
        g.drapeaux_des_tuiles.push_back(position_meta + t->second.drapeaux);
    }
    if (qint64(g.tuile.width()) * g.colonnes < g.taille.width() ||
        qint64(g.tuile.height()) * lignes < g.taille.height()) {
        return std::nullopt;
    }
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
    if (!element_av1(m, o, m.principal, image.couleurs, &image.taille, &image.transformations,
                     &image.point_de_fonctionnement, nullptr) ||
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
        if (image.alpha || (taille.isValid() && taille != image.taille)) {
            return std::nullopt;
        }
        image.alpha = std::move(alpha);
    }
    return image;
}

std::optional<int> chroma_principale(const SourceOctets& source) {
    QByteArray o;
    qint64 position_meta = 0;
    std::optional<Meta> m = lire_meta(source, o, position_meta);
    if (!m) {
        return std::nullopt;
    }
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
            if (octet & 0x10) {
                return 0;  // monochrome
            }
            return (octet & 0x08) ? ((octet & 0x04) ? 420 : 422) : 444;
        }
        if (p.type == code("hvcC")) {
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
