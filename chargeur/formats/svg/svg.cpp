#include "chargeur/formats/svg/svg.h"

#include "chargeur/limites.h"
#include "chargeur/preparation.h"

#include <QByteArrayView>
#include <QColorSpace>
#include <QImage>
#include <QSizeF>

// GIO nomme « signals » un champ, que Qt définit en macro.
#include <cairo.h>
#pragma push_macro("signals")
#undef signals
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include <sched.h>

namespace taquin {
namespace {

// Les objets de GLib et de cairo, rendus à leur bibliothèque en sortant de portée.
struct LibererObjet {
    void operator()(gpointer objet) const { g_object_unref(objet); }
};
struct LibererErreur {
    void operator()(GError* erreur) const { g_error_free(erreur); }
};
struct LibererSurface {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct LibererContexte {
    void operator()(cairo_t* contexte) const { cairo_destroy(contexte); }
};
using Poignee = std::unique_ptr<RsvgHandle, LibererObjet>;
using Flux = std::unique_ptr<GInputStream, LibererObjet>;
using Erreur = std::unique_ptr<GError, LibererErreur>;
using Surface = std::unique_ptr<cairo_surface_t, LibererSurface>;
using Contexte = std::unique_ptr<cairo_t, LibererContexte>;

// Un flux de GIO sur une SourceOctets : librsvg y lit le fichier à mesure, sans en connaître le nom.
struct FluxSource {
    GInputStream parent;
    const SourceOctets* source;
    qint64 position;
    bool erreur;  // la source n'a pas pu être lue
};
struct FluxSourceClasse {
    GInputStreamClass parent;
};

gssize lire_flux(GInputStream* flux, void* vers, gsize longueur, GCancellable*, GError** erreur) {
    auto* f = reinterpret_cast<FluxSource*>(flux);
    const qint64 lus =
        f->source->lire(f->position, qint64(std::min<gsize>(longueur, gsize(1) << 20)), static_cast<char*>(vers));
    if (lus < 0) {
        f->erreur = true;
        g_set_error_literal(erreur, G_IO_ERROR, G_IO_ERROR_FAILED, "lecture");
        return -1;
    }
    f->position += lus;
    return gssize(lus);
}

void initialiser_classe(gpointer classe, gpointer) { G_INPUT_STREAM_CLASS(classe)->read_fn = lire_flux; }

GType type_flux_source() {
    static const GType type =
        g_type_register_static_simple(G_TYPE_INPUT_STREAM, "TaquinFluxSource", sizeof(FluxSourceClasse),
                                      initialiser_classe, sizeof(FluxSource), nullptr, GTypeFlags(0));
    return type;
}

Flux flux_de(const SourceOctets& source) {
    auto* f = static_cast<FluxSource*>(g_object_new(type_flux_source(), nullptr));
    f->source = &source;
    f->position = 0;
    f->erreur = false;
    return Flux(&f->parent);
}

// Ce que librsvg dit d'un fichier qu'il ne lit pas, en refus du chargeur. Ses erreurs n'ont qu'un
// code : leur texte (le sien, ou celui de libxml2 ou de GIO qu'il reprend) dit ce qui manque.
Decodage refus_de_lecture(const GError* erreur, bool source_illisible) {
    if (source_illisible) {
        return Decodage::refus(Echec::lecture);
    }
    const char* texte = erreur ? erreur->message : "";
    const auto dit = [texte](const char* motif) { return std::strstr(texte, motif) != nullptr; };
    if (dit("<svg> root") || dit("Start tag expected")) {
        return Decodage::refus(Echec::pas_une_image);  // du XML sans élément <svg>, ou pas du XML
    }
    if (dit("Premature end of data") || dit("Need more input")) {
        return Decodage::refus(Echec::tronquee);  // le XML, ou le flux gzip, s'arrête avant sa fin
    }
    return Decodage::refus(Echec::endommagee, QStringLiteral("dessin illisible"));
}

// Une longueur absolue en pixels, à 96 points par pouce ; std::nullopt pour une longueur relative
// (pourcentage, ou unité de police qui dépend du style du dessin).
std::optional<double> en_pixels(const RsvgLength& l) {
    switch (l.unit) {
        case RSVG_UNIT_PX:
            return l.length;
        case RSVG_UNIT_IN:
            return l.length * 96;
        case RSVG_UNIT_CM:
            return l.length * 96 / 2.54;
        case RSVG_UNIT_MM:
            return l.length * 96 / 25.4;
        case RSVG_UNIT_PT:
            return l.length * 96 / 72;
        case RSVG_UNIT_PC:
            return l.length * 96 / 6;
        default:
            return std::nullopt;
    }
}

// La taille entière du dessin, en pixels non arrondis : sa largeur et sa hauteur absolues ; à
// défaut, sa viewBox, à l'échelle de celle des deux qui est absolue s'il y en a une (comme
// rsvg-convert). Un refus s'il n'a ni l'une ni l'autre.
std::optional<QSizeF> taille_naturelle(RsvgHandle* poignee) {
    double l = 0, h = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(poignee, &l, &h)) {
        return QSizeF(l, h);
    }
    gboolean a_largeur = false, a_hauteur = false, a_vue = false;
    RsvgLength largeur{}, hauteur{};
    RsvgRectangle vue{};
    rsvg_handle_get_intrinsic_dimensions(poignee, &a_largeur, &largeur, &a_hauteur, &hauteur, &a_vue, &vue);
    if (!a_vue || !(vue.width > 0) || !(vue.height > 0)) {
        return std::nullopt;
    }
    const std::optional<double> lp = a_largeur ? en_pixels(largeur) : std::nullopt;
    const std::optional<double> hp = a_hauteur ? en_pixels(hauteur) : std::nullopt;
    if (lp) {
        return QSizeF(*lp, *lp * vue.height / vue.width);
    }
    if (hp) {
        return QSizeF(*hp * vue.width / vue.height, *hp);
    }
    return QSizeF(vue.width, vue.height);
}

// Le dessin chargé, de taille `naturelle`, rendu en `taille` pixels, comme rsvg-convert le rend : à
// sa taille `entiere` (la naturelle arrondie au pixel supérieur), à son échelle, la dernière colonne
// à demi couverte s'il le faut ; à toute autre taille, sa taille naturelle étirée sur toute l'image.
QImage dessiner(RsvgHandle* poignee, QSizeF naturelle, QSize entiere, QSize taille, GError** erreur) {
    QImage image(taille, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.bytesPerLine() != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.width())) {
        return {};
    }
    image.fill(Qt::transparent);
    const Surface surface(cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, image.width(),
                                                              image.height(), int(image.bytesPerLine())));
    const Contexte contexte(cairo_create(surface.get()));
    if (taille != entiere) {
        cairo_scale(contexte.get(), taille.width() / naturelle.width(), taille.height() / naturelle.height());
    }
    const RsvgRectangle vue{0, 0, naturelle.width(), naturelle.height()};
    const bool dessine = rsvg_handle_render_document(poignee, contexte.get(), &vue, erreur);
    cairo_surface_flush(surface.get());
    if (!dessine || cairo_status(contexte.get()) != CAIRO_STATUS_SUCCESS) {
        return {};
    }
    return image;
}

// Un dessin chargé depuis `octets` : pour preparer_svg().
Poignee charger(const QByteArray& octets) {
    const SourceMemoire source(octets);
    const Flux flux = flux_de(source);
    Poignee poignee(rsvg_handle_new_with_flags(RSVG_HANDLE_FLAGS_NONE));
    if (!rsvg_handle_read_stream_sync(poignee.get(), flux.get(), nullptr, nullptr)) {
        return nullptr;
    }
    return poignee;
}

}  // namespace

bool est_svg(const QByteArray& debut) {
    QByteArrayView reste(debut);
    if (reste.startsWith("\xEF\xBB\xBF")) {
        reste = reste.sliced(3);
    }
    while (!reste.isEmpty() && (reste[0] == ' ' || reste[0] == '\t' || reste[0] == '\r' || reste[0] == '\n')) {
        reste = reste.sliced(1);
    }
    for (const QByteArrayView mot :
         {QByteArrayView("<?xml"), QByteArrayView("<svg"), QByteArrayView("<!--"), QByteArrayView("<!DOCTYPE")}) {
        // Des blancs jusqu'au bout des premiers octets peuvent couper le mot : son début suffit.
        if (reste.startsWith(mot) || (debut.size() == 16 && reste.size() >= 2 && mot.startsWith(reste))) {
            return true;
        }
    }
    return false;
}

bool est_svgz(const QByteArray& debut) { return debut.startsWith("\x1F\x8B\x08"); }

Decodage decoder_svg(const Entree& entree) {
    // Sans fichier ni adresse de base : librsvg ne résout aucune référence hors du fichier. Le
    // flux gzip d'un SVGZ est reconnu et décompressé par librsvg lui-même.
    const Flux flux = flux_de(entree.source);
    Poignee poignee(rsvg_handle_new_with_flags(RSVG_HANDLE_FLAGS_NONE));
    if (!poignee) {
        return Decodage::refus(Echec::memoire);
    }
    rsvg_handle_set_dpi(poignee.get(), 96);
    GError* erreur = nullptr;
    if (!rsvg_handle_read_stream_sync(poignee.get(), flux.get(), nullptr, &erreur)) {
        const Erreur garde(erreur);
        return refus_de_lecture(erreur, reinterpret_cast<const FluxSource*>(flux.get())->erreur);
    }

    const std::optional<QSizeF> naturelle = taille_naturelle(poignee.get());
    if (!naturelle) {
        return Decodage::refus(Echec::non_prise_en_charge, QStringLiteral("dessin sans largeur, hauteur ni viewBox"));
    }
    if (!(naturelle->width() > 0) || !(naturelle->height() > 0)) {
        return Decodage::refus(Echec::non_prise_en_charge, QStringLiteral("dessin de taille nulle"));
    }
    // Arrondie au pixel supérieur, comme rsvg-convert : un pixel à demi couvert en est un. La
    // taille seule est bornée : un petit fichier peut dessiner une grande image.
    const double lc = std::ceil(naturelle->width()), hc = std::ceil(naturelle->height());
    if (!(lc <= double(limites::cote_max)) || !(hc <= double(limites::cote_max)) ||
        !limites::dimensions_acceptables(qint64(lc), qint64(hc))) {
        return Decodage::refus_dimensions(Echec::trop_grande, qint64(std::min(lc, 1e15)), qint64(std::min(hc, 1e15)));
    }
    const Cible cible(entree.politique, QSize(int(lc), int(hc)));
    if (!cible.prete()) {
        return cible.refus();
    }
    const QSize entiere = cible.entiere();

    erreur = nullptr;
    QImage image = dessiner(poignee.get(), *naturelle, entiere, cible.demande().taille, &erreur);
    const Erreur garde(erreur);
    if (image.isNull()) {
        return erreur ? Decodage::refus(Echec::endommagee, QStringLiteral("dessin impossible à rendre"))
                      : Decodage::refus(Echec::memoire);
    }
    image.setColorSpace(QColorSpace::SRgb);
    return cible.rendre(std::move(image));
}

void preparer_svg() {
    thread_local bool prepare = false;
    if (prepare) {
        return;
    }
    prepare = true;
    // Du texte dans neuf polices : cairo en garde dix ouvertes au plus et, au-delà, en ferme une
    // pour en ouvrir une autre ; il reste ainsi une place pour une police que ces neuf ne donnent
    // pas, sans en fermer une des neuf. Une image PNG et une GIF intégrées. Le premier dessin ouvre
    // ce qu'il lui faut, ceux d'après le retrouvent en mémoire.
    //
    // Les filtres, librsvg les calcule sur les fils de rayon, dont le réservoir est créé au premier
    // filtre : il lit alors le nombre de processeurs permis dans /proc/self/cgroup, sauf si
    // RAYON_NUM_THREADS le lui donne. Il le lui est donné ici, compté comme le permet l'affinité
    // du processus : le réservoir se crée plus tard sans rien ouvrir, et seulement s'il sert.
    if (qEnvironmentVariableIntValue("RAYON_NUM_THREADS") <= 0) {
        cpu_set_t permis;
        const int n = ::sched_getaffinity(0, sizeof permis, &permis) == 0 ? CPU_COUNT(&permis) : 1;
        qputenv("RAYON_NUM_THREADS", QByteArray::number(std::max(1, n)));
    }
    QByteArray dessin = "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'>";
    int y = 0;
    for (const char* police : polices_preparees) {
        y += 4;
        dessin += "<text x='0' y='" + QByteArray::number(y) + "' font-size='4' " + police + ">Aé</text>";
    }
    dessin +=
        "<image x='36' y='0' width='4' height='4' href='data:image/png;base64,"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='/>"
        "<image x='40' y='0' width='4' height='4' href='data:image/gif;base64,"
        "R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw=='/></svg>";
    const Poignee poignee = charger(dessin);
    if (poignee) {
        (void)dessiner(poignee.get(), QSizeF(48, 48), QSize(48, 48), QSize(48, 48), nullptr);
    }
}

}  // namespace taquin
