#include "chargeur/formats/jpeg/progressif.h"

#include "chargeur/couleur.h"
#include "chargeur/encres.h"
#include "chargeur/formats/jpeg/echelle.h"
#include "chargeur/formats/jpeg/entropie.h"
#include "chargeur/formats/jpeg/pixels.h"
#include "chargeur/memoire.h"
#include "chargeur/preparation.h"

#include <QColorSpace>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace taquin {
namespace {

using namespace jpeg;

struct Composante {
    int id = 0;
    int h = 1;
    int v = 1;
    int tq = 0;
    int td = 0;  // tables de Huffman du dernier balayage qui l'a couverte
    int ta = 0;
    int blocs_l = 0;  // grille rangée, complétée jusqu'aux MCU
    int blocs_h = 0;
    int utiles_l = 0;  // blocs qui couvrent ses échantillons
    int utiles_h = 0;
    int cote = 8;  // côté des blocs décodés (libjpeg : DCT_scaled_size)
    Coefficients coefs;
};

struct Trame {
    int largeur = 0;
    int hauteur = 0;
    int hmax = 1;
    int vmax = 1;
    int mcu_l = 0;
    int mcu_h = 0;
    std::vector<Composante> composantes;
};

// Ce que l'en-tête dit, jusqu'au premier balayage.
struct EnTete {
    bool progressif = false;
    bool jfif = false;
    bool adobe = false;
    int transformation_adobe = -1;
    Trame trame;
    std::array<std::array<uint16_t, 64>, 4> quant{};
    std::array<bool, 4> quant_definie{};
    std::array<TableHuffman, 4> dc;
    std::array<TableHuffman, 4> ac;
    std::array<bool, 4> dc_valide{};  // symboles d'une table DC : au plus 15
    int intervalle_reprise = 0;
    std::map<int, QByteArray> icc;  // morceaux du profil ICC, par rang
};

enum class Lu { ok, pas_pour_nous, endommagee };

// Lit un segment DQT, DHT, DRI, APPn ou COM, dont le marqueur vient d'être lu.
Lu lire_segment(Flux& f, int m, EnTete& e) {
    const int longueur = f.mot();
    if (longueur < 2) {
        return Lu::endommagee;
    }
    int reste = longueur - 2;
    const auto lire = [&](int n, uint8_t* vers) {
        for (int i = 0; i < n; ++i) {
            const int c = f.octet();
            if (c < 0) {
                return false;
            }
            vers[i] = uint8_t(c);
        }
        reste -= n;
        return true;
    };
    if (m == 0xDB) {  // DQT
        while (reste > 0) {
            uint8_t pq_tq;
            if (!lire(1, &pq_tq) || (pq_tq & 15) > 3) {
                return Lu::endommagee;
            }
            const bool seize = (pq_tq >> 4) != 0;
            uint8_t v[128];
            if (reste < (seize ? 128 : 64) || !lire(seize ? 128 : 64, v)) {
                return Lu::endommagee;
            }
            auto& q = e.quant[pq_tq & 15];
            for (int k = 0; k < 64; ++k) {
                q[ordre_naturel[k]] = seize ? uint16_t(v[2 * k] << 8 | v[2 * k + 1]) : v[k];
            }
            e.quant_definie[pq_tq & 15] = true;
        }
        return reste == 0 ? Lu::ok : Lu::endommagee;
    }
    if (m == 0xC4) {  // DHT
        while (reste > 0) {
            uint8_t tc_th;
            uint8_t comptes[16];
            if (!lire(1, &tc_th) || (tc_th & 15) > 3 || (tc_th >> 4) > 1 || reste < 16 || !lire(16, comptes)) {
                return Lu::endommagee;
            }
            int nombre = 0;
            for (const uint8_t c : comptes) {
                nombre += c;
            }
            uint8_t valeurs[256];
            if (nombre > 256 || nombre > reste || !lire(nombre, valeurs)) {
                return Lu::endommagee;
            }
            TableHuffman& t = (tc_th >> 4) ? e.ac[tc_th & 15] : e.dc[tc_th & 15];
            if (!t.construire(comptes, valeurs, nombre)) {
                return Lu::endommagee;
            }
            if ((tc_th >> 4) == 0) {
                e.dc_valide[tc_th & 15] = std::all_of(valeurs, valeurs + nombre, [](uint8_t s) { return s <= 15; });
            }
        }
        return reste == 0 ? Lu::ok : Lu::endommagee;
    }
    if (m == 0xDD) {  // DRI
        if (reste != 2) {
            return Lu::endommagee;
        }
        e.intervalle_reprise = f.mot();
        return e.intervalle_reprise < 0 ? Lu::endommagee : Lu::ok;
    }
    if (m == 0xE0 && reste >= 5) {  // APP0 : JFIF ?
        uint8_t id[5];
        if (!lire(5, id)) {
            return Lu::endommagee;
        }
        e.jfif = e.jfif || std::equal(id, id + 5, "JFIF");
    } else if (m == 0xEE && reste >= 12) {  // APP14 : Adobe
        uint8_t id[12];
        if (!lire(12, id)) {
            return Lu::endommagee;
        }
        if (std::equal(id, id + 5, "Adobe")) {
            e.adobe = true;
            e.transformation_adobe = id[11];
        }
    } else if (m == 0xE2 && reste >= 14) {  // APP2 : ICC_PROFILE
        uint8_t id[14];
        if (!lire(14, id)) {
            return Lu::endommagee;
        }
        if (std::equal(id, id + 12, "ICC_PROFILE")) {
            QByteArray morceau(reste, Qt::Uninitialized);
            if (!lire(reste, reinterpret_cast<uint8_t*>(morceau.data()))) {
                return Lu::endommagee;
            }
            e.icc[id[12]] = std::move(morceau);
        }
    }
    return f.sauter(reste) ? Lu::ok : Lu::endommagee;
}

// SOFn : rend pas_pour_nous pour ce que ce décodeur ne lit pas.
Lu lire_trame(Flux& f, int m, EnTete& e) {
    const int longueur = f.mot();
    const int precision = f.octet();
    const int hauteur = f.mot();
    const int largeur = f.mot();
    const int n = f.octet();
    if (m != 0xC2 || precision != 8 || (n != 1 && n != 3 && n != 4) || hauteur <= 0 || largeur <= 0 ||
        longueur != 8 + 3 * n) {
        return Lu::pas_pour_nous;
    }
    Trame& t = e.trame;
    t.largeur = largeur;
    t.hauteur = hauteur;
    for (int i = 0; i < n; ++i) {
        Composante c;
        c.id = f.octet();
        const int hv = f.octet();
        c.tq = f.octet();
        c.h = hv >> 4;
        c.v = hv & 15;
        if (c.id < 0 || hv < 0 || c.tq < 0 || c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3) {
            return Lu::pas_pour_nous;  // libjpeg en dira ce qu'il en pense
        }
        t.hmax = std::max(t.hmax, c.h);
        t.vmax = std::max(t.vmax, c.v);
        t.composantes.push_back(std::move(c));
    }
    e.progressif = true;
    return Lu::ok;
}

// L'en-tête jusqu'au premier SOS (exclu ; son marqueur est lu).
Lu lire_en_tete(Flux& f, EnTete& e) {
    if (f.octet() != 0xFF || f.octet() != 0xD8) {
        return Lu::pas_pour_nous;
    }
    for (;;) {
        const int m = f.marqueur();
        if (f.fini() && m == 0xD9) {
            return e.progressif ? Lu::endommagee : Lu::pas_pour_nous;
        }
        if (m == 0xDA) {
            return e.progressif ? Lu::ok : Lu::pas_pour_nous;
        }
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (e.progressif) {
                return Lu::endommagee;  // deux trames
            }
            if (const Lu l = lire_trame(f, m, e); l != Lu::ok) {
                return l;
            }
            continue;
        }
        if (m == 0xD9 || m == 0xD8 || m == 0xCC) {
            return e.progressif ? Lu::endommagee : Lu::pas_pour_nous;
        }
        if (m >= 0xD0 && m <= 0xD7) {
            continue;
        }
        if (const Lu l = lire_segment(f, m, e); l != Lu::ok) {
            return e.progressif ? l : Lu::pas_pour_nous;
        }
    }
}

// Le côté des blocs décodés de chaque composante à l'échelle 1/s, comme libjpeg le choisit :
// une chrominance sous-échantillonnée est décodée plus grande plutôt que suréchantillonnée.
void choisir_cotes(Trame& t, int s) {
    const int mini = 8 / s;
    for (Composante& c : t.composantes) {
        int cote = mini;
        while (cote < 8 && (t.hmax * mini) % (c.h * cote * 2) == 0 && (t.vmax * mini) % (c.v * cote * 2) == 0) {
            cote *= 2;
        }
        c.cote = cote;
    }
}

// Faux si libjpeg ne saurait pas suréchantillonner une composante (rapport non entier).
bool rapports_entiers(const Trame& t, int s) {
    const int mini = 8 / s;
    return std::all_of(t.composantes.begin(), t.composantes.end(), [&](const Composante& c) {
        return (t.hmax * mini) % (c.h * c.cote) == 0 && (t.vmax * mini) % (c.v * c.cote) == 0;
    });
}

// Le rangement de chaque composante (jpeg_entropie.h) : à l'échelle 1/s, seul ce dont dépendent
// ses blocs décodés de (8/s) × (8/s) échantillons (ou plus, pour une chrominance).
void preparer_coefficients(Trame& t) {
    t.mcu_l = (t.largeur + 8 * t.hmax - 1) / (8 * t.hmax);
    t.mcu_h = (t.hauteur + 8 * t.vmax - 1) / (8 * t.vmax);
    for (Composante& c : t.composantes) {
        c.blocs_l = t.mcu_l * c.h;
        c.blocs_h = t.mcu_h * c.v;
        const int l = int((qint64(t.largeur) * c.h + t.hmax - 1) / t.hmax);
        const int h = int((qint64(t.hauteur) * c.v + t.vmax - 1) / t.vmax);
        c.utiles_l = (l + 7) / 8;
        c.utiles_h = (h + 7) / 8;
        c.coefs.preparer(c.cote, std::size_t(c.blocs_l) * std::size_t(c.blocs_h));
    }
}

// Lit un en-tête SOS et prépare son balayage ; faux s'il est incohérent.
bool lire_balayage(Flux& f, EnTete& e, Balayage& b) {
    const int longueur = f.mot();
    const int n = f.octet();
    if (n < 1 || n > 4 || longueur != 6 + 2 * n) {
        return false;
    }
    Trame& t = e.trame;
    int blocs_mcu = 0;
    for (int i = 0; i < n; ++i) {
        const int id = f.octet();
        const int tables = f.octet();
        if (id < 0 || tables < 0) {
            return false;
        }
        const auto c =
            std::find_if(t.composantes.begin(), t.composantes.end(), [&](const Composante& x) { return x.id == id; });
        if (c == t.composantes.end()) {
            return false;
        }
        for (const PartBalayage& p : b.parts) {
            if (p.coefs == &c->coefs) {
                return false;  // composante nommée deux fois
            }
        }
        if (!e.quant_definie[std::size_t(c->tq)]) {
            return false;  // libjpeg prend la table au premier balayage de la composante
        }
        c->coefs.verrouiller(e.quant[std::size_t(c->tq)].data());
        c->td = tables >> 4;
        c->ta = tables & 15;
        if (c->td > 3 || c->ta > 3) {
            return false;
        }
        blocs_mcu += c->h * c->v;
        PartBalayage p{
            &c->coefs,  &e.dc[std::size_t(c->td)], &e.ac[std::size_t(c->ta)], c->h, c->v, c->blocs_l, c->utiles_l,
            c->utiles_h};
        b.parts.push_back(p);
    }
    b.ss = f.octet();
    b.se = f.octet();
    const int a = f.octet();
    if (b.ss < 0 || b.se < 0 || a < 0) {
        return false;
    }
    b.ah = a >> 4;
    b.al = a & 15;
    b.mcu_l = t.mcu_l;
    b.mcu_h = t.mcu_h;
    b.intervalle_reprise = e.intervalle_reprise;
    // Les contrôles de libjpeg (jdphuff.c, jdinput.c).
    if (n > 1 && blocs_mcu > 10) {
        return false;
    }
    if (b.ss == 0 ? b.se != 0 : b.ss > b.se || b.se > 63 || n != 1) {
        return false;
    }
    if ((b.ah != 0 && b.al != b.ah - 1) || b.al > 13) {
        return false;
    }
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
        const PartBalayage& p = b.parts[i];
        if (b.ss == 0 && b.ah == 0 && (!p.dc->definie || !e.dc_valide[std::size_t(p.dc - e.dc.data())])) {
            return false;
        }
        if (b.ss != 0 && !p.ac->definie) {
            return false;
        }
    }
    return true;
}

// Les échantillons d'une composante à l'échelle de ses blocs décodés ; ses coefficients sont
// libérés à mesure.
struct Plan {
    std::vector<uint8_t> echantillons;
    int largeur = 0;  // rangés
    int hauteur = 0;
    int utiles_l = 0;  // downsampled_width de libjpeg
    int utiles_h = 0;
    int fx = 1;  // suréchantillonnage
    int fy = 1;
};

void rendre_plan(const Trame& t, Composante& c, Plan& p) {
    const int n = c.cote;
    p.largeur = c.utiles_l * n;
    p.hauteur = c.utiles_h * n;
    p.utiles_l = int((qint64(t.largeur) * c.h * n + t.hmax * 8 - 1) / (t.hmax * 8));
    p.utiles_h = int((qint64(t.hauteur) * c.v * n + t.vmax * 8 - 1) / (t.vmax * 8));
    p.echantillons.assign(std::size_t(p.largeur) * std::size_t(p.hauteur), 0);
    Coefficients& k = c.coefs;
    for (int by = 0; by < c.utiles_h; ++by) {
        for (int bx = 0; bx < c.utiles_l; ++bx) {
            const int16_t* v =
                &k.valeurs[(std::size_t(by) * std::size_t(c.blocs_l) + std::size_t(bx)) * std::size_t(k.places)];
            uint8_t* sortie = &p.echantillons[std::size_t(by) * n * std::size_t(p.largeur) + std::size_t(bx) * n];
            if (n == 8 || n == 1) {
                idct(n, v, k.quant, sortie, p.largeur);
                continue;
            }
            // Échantillons déjà accumulés, avec 4 bits après la virgule.
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    sortie[i * p.largeur + j] = uint8_t(std::clamp(((v[i * n + j] + 8) >> 4) + 128, 0, 255));
                }
            }
        }
    }
    k.valeurs.liberer();
    k.non_nuls.liberer();
    k.negatifs.liberer();
    k.poids = {};
}

// Une ligne de sortie d'une composante, suréchantillonnée comme libjpeg le fait (« fancy »
// sauf à l'échelle 1/8).
const uint8_t* ligne_de(const Plan& p, int y, bool doux, std::vector<uint8_t>& tampon) {
    const auto rangee = [&](int i) {
        return &p.echantillons[std::size_t(std::clamp(i, 0, p.utiles_h - 1)) * p.largeur];
    };
    if (p.fx == 1 && p.fy == 1) {
        return rangee(y);
    }
    const int iy = y / p.fy;
    const bool dessous = (y & 1) != 0;
    const uint8_t* proche = rangee(iy);
    const uint8_t* voisine = rangee(dessous ? iy + 1 : iy - 1);
    if (doux && p.fy == 2 && p.fx == 1) {
        doubler_ligne_verticale(proche, voisine, p.utiles_l, dessous, tampon.data());
        return tampon.data();
    }
    if (doux && p.fy == 2 && p.fx == 2) {
        doubler_ligne_2d(proche, voisine, p.utiles_l, dessous, tampon.data());
        return tampon.data();
    }
    if (doux && p.fy == 1 && p.fx == 2) {
        doubler_ligne(proche, p.utiles_l, tampon.data());
        return tampon.data();
    }
    for (int x = 0; x < p.utiles_l; ++x) {
        std::fill_n(&tampon[std::size_t(x) * p.fx], p.fx, proche[x]);
    }
    return tampon.data();
}

// Le profil ICC, ses morceaux mis bout à bout dans l'ordre de leurs rangs ; vide sans profil.
QByteArray profil_icc(const EnTete& e) {
    QByteArray profil;
    for (const auto& [rang, morceau] : e.icc) {
        profil += morceau;
    }
    return profil;
}

// libjpeg : JFIF veut dire YCbCr ; sinon Adobe dit ; sinon les identifiants R, G, B.
bool en_rgb(const EnTete& e) {
    if (e.jfif) {
        return false;
    }
    if (e.adobe) {
        return e.transformation_adobe == 0;
    }
    const auto& c = e.trame.composantes;
    return c.size() == 3 && c[0].id == 'R' && c[1].id == 'G' && c[2].id == 'B';
}

// libjpeg, pour quatre composantes : YCCK si le marqueur Adobe dit une transformation, CMJN sinon.
bool en_ycck(const EnTete& e) { return e.adobe && e.transformation_adobe != 0; }

}  // namespace

std::optional<Decodage> decoder_jpeg_progressif(const SourceOctets& source, QIODevice& appareil,
                                                const Politique& politique) {
    auto flux = std::make_unique<Flux>(source);
    Flux& f = *flux;
    auto entete = std::make_unique<EnTete>();
    EnTete& e = *entete;
    const Lu lu = lire_en_tete(f, e);
    if (lu == Lu::pas_pour_nous) {
        return std::nullopt;
    }
    if (f.erreur_de_lecture()) {
        return Decodage::refus(Echec::lecture);
    }
    if (lu == Lu::endommagee) {
        return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
    }
    Trame& t = e.trame;
    // L'orientation, lue par le lecteur de Qt dans l'en-tête, comme pour tout JPEG.
    QImageIOHandler::Transformations orientation;
    {
        const qint64 debut = appareil.pos();
        QImageReader lecteur(&appareil, "jpeg");
        lecteur.setAutoDetectImageFormat(false);
        lecteur.setAutoTransform(false);
        orientation = lecteur.transformation();
        appareil.seek(debut);
    }
    const QSize annoncee(t.largeur, t.hauteur);
    const Cible cible(source.taille(), politique, annoncee, orientation);
    if (!cible.prete()) {
        return cible.refus();
    }
    const int k = echelle_jpeg(annoncee, cible.voulue_rangee());
    const int s = 1 << k;
    choisir_cotes(t, s);
    if (!rapports_entiers(t, s)) {
        return std::nullopt;
    }
    preparer_coefficients(t);
    // Les encres d'un JPEG en CMJN passent par son profil : la table de lcms2 se calcule sur le
    // second fil pendant que les balayages se décodent.
    std::optional<Encres> encres;
    if (t.composantes.size() == 4) {
        encres.emplace(profil_icc(e), e.adobe, std::thread::hardware_concurrency() >= 2);
    }

    // Les balayages, jusqu'à la fin de l'image ou des données. Un fichier honnête en a une
    // dizaine ; des milliers de balayages presque vides reprendraient chacun tous les blocs de
    // l'image : au-delà de 1000, on montre ce qui est décodé.
    for (int balayages = 0; balayages < 1000; ++balayages) {
        Balayage b;
        if (!lire_balayage(f, e, b)) {
            return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
        }
        decoder_balayage(f, b);
        int m = f.marqueur();
        while (m != 0xDA && m != 0xD9) {
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xCC) {
                return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
            }
            if (!(m >= 0xD0 && m <= 0xD7) && m != 0x01 && lire_segment(f, m, e) != Lu::ok) {
                if (f.fini()) {
                    m = 0xD9;
                    break;
                }
                return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
            }
            m = f.marqueur();
        }
        if (f.erreur_de_lecture()) {
            return Decodage::refus(Echec::lecture);
        }
        if (m == 0xD9) {
            break;
        }
    }
    flux.reset();

    // Les pixels : chaque composante à l'échelle de ses blocs, puis suréchantillonnée et mise en
    // RGB ligne par ligne (quatre composantes : en encres, puis en RGB).
    const int mini = 8 / s;
    std::vector<Plan> plans(t.composantes.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        Composante& c = t.composantes[i];
        rendre_plan(t, c, plans[i]);
        plans[i].fx = t.hmax * mini / (c.h * c.cote);
        plans[i].fy = t.vmax * mini / (c.v * c.cote);
    }
    const QSize decodee = taille_a_l_echelle(annoncee, k);
    const bool gris = plans.size() == 1;
    const bool rgb = en_rgb(e);
    const bool ycck = en_ycck(e);
    const bool doux = mini > 1;

    std::vector<std::vector<uint8_t>> tampons(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        tampons[i].assign(std::size_t(plans[i].utiles_l) * plans[i].fx + 16, 0);
    }
    // L'image à 1/s entière, comme celle que le lecteur de Qt rendait : petite à cette échelle.
    QImage image =
        image_neuve(decodee.width(), decodee.height(), gris ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    std::vector<uint8_t> ligne_rgb(std::size_t(decodee.width()) * 3);
    std::vector<uint8_t> ligne_cmjn(encres ? std::size_t(decodee.width()) * 4 : 0);
    if (encres) {
        encres->par_profil();
    }
    const int w = decodee.width();
    for (int y = 0; y < decodee.height(); ++y) {
        const uint8_t* l0 = ligne_de(plans[0], y, doux, tampons[0]);
        if (gris) {
            std::copy(l0, l0 + w, image.scanLine(y));
            continue;
        }
        const uint8_t* l1 = ligne_de(plans[1], y, doux, tampons[1]);
        const uint8_t* l2 = ligne_de(plans[2], y, doux, tampons[2]);
        auto* vers = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (encres) {
            // YCCK : les trois premières encres sont le complément du RGB que donne le YCbCr.
            const uint8_t* l3 = ligne_de(plans[3], y, doux, tampons[3]);
            if (ycck) {
                ycc_vers_rgb(l0, l1, l2, w, ligne_rgb.data());
            }
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &ligne_cmjn[std::size_t(x) * 4];
                if (ycck) {
                    p[0] = uint8_t(255 - ligne_rgb[3 * x]);
                    p[1] = uint8_t(255 - ligne_rgb[3 * x + 1]);
                    p[2] = uint8_t(255 - ligne_rgb[3 * x + 2]);
                } else {
                    p[0] = l0[x];
                    p[1] = l1[x];
                    p[2] = l2[x];
                }
                p[3] = l3[x];
            }
            encres->vers_rgb(ligne_cmjn.data(), ligne_rgb.data(), w);
        } else if (rgb) {
            for (int x = 0; x < w; ++x) {
                vers[x] = qRgb(l0[x], l1[x], l2[x]);
            }
            continue;
        } else {
            ycc_vers_rgb(l0, l1, l2, w, ligne_rgb.data());
        }
        for (int x = 0; x < w; ++x) {
            vers[x] = qRgb(ligne_rgb[3 * x], ligne_rgb[3 * x + 1], ligne_rgb[3 * x + 2]);
        }
    }
    plans.clear();
    // Le léger lissage du lecteur de Qt quand un côté ne se divise pas par s (echelle_jpeg.h).
    if (k > 0) {
        if (const QSize qt = taille_dct(annoncee, k); qt != decodee) {
            image = image.scaled(qt, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (image.isNull()) {
                return Decodage::refus(Echec::memoire);
            }
        }
    }
    if (encres) {
        image.setColorSpace(encres->espace());
    } else if (const QByteArray profil = profil_icc(e); !profil.isEmpty()) {
        if (const QColorSpace espace = espace_icc(profil); espace_connu(espace)) {
            image.setColorSpace(espace);
        }
    }
    return cible.rendre(std::move(image));
}

}  // namespace taquin
