// verifier_capture : lit des captures d'écran du jeu en marche et dit ce
// qu'elles montrent, pour les scripts de bout en bout.
//
//   verifier_capture plateau CAPTURE IMAGE LIGNES COLONNES [--client X,Y]
//                            [--attendu LISTE|resolu] [--melange]
//                            [--echelle N [--dense]]
//       Trouve chaque image de cellule d'IMAGE (découpée en LIGNES x COLONNES)
//       dans la capture, à l'identique pixel pour pixel, rapporte chacune à la
//       case du plateau où elle se trouve, et écrit la disposition ligne par
//       ligne, puis sur une seule ligne (« -,1,2,3,... » ligne par ligne, « - »
//       pour la case vide). Réussit quand les pièces 1..n-1 sont trouvées
//       chacune une fois, sur une case, dans une bordure unie de 1 pixel, la
//       pièce 0 nulle part, et exactement une case vide et unie ; avec
//       --attendu, quand la disposition est en outre celle donnée ; avec
//       --melange, quand elle n'est en outre pas la disposition résolue.
//       --echelle N : l'écran a N pixels par pixel logique (QT_SCALE_FACTOR) ;
//       places, tailles et bordures (de N pixels) sont multipliées par N, et
//       chaque pixel d'IMAGE est attendu en N x N pixels. Avec --dense, IMAGE a
//       déjà N pixels par pixel logique, et chacun est attendu tel quel.
//   verifier_capture trouver CAPTURE IMAGE
//       Écrit « x y » pour chaque place où IMAGE apparaît en entier, pixel
//       pour pixel.
//   verifier_capture zones CAPTURE X Y L H horizontal|vertical
//       Écrit « debut fin centre » pour chaque plage d'encre (pixels différents
//       de la couleur la plus fréquente du rectangle) en travers ou le long du
//       rectangle : les mots d'une barre de menus, les éléments d'un menu.
//   verifier_capture texte [--forme] [--zone X,Y,L,H] CAPTURE TEXTE...
//       Rend chaque TEXTE en étiquette sur l'écran courant et le cherche,
//       pixel pour pixel, dans la capture (ou dans le rectangle) ; avec
//       --forme, seulement selon la forme de ses glyphes, pour un texte sur
//       un fond ombré. Réussit quand chaque texte est trouvé.
//   verifier_capture egales CAPTURE1 CAPTURE2 [X Y L H]
//       Si les deux captures sont identiques (dans le rectangle).
//   verifier_capture fabriquer CHEMIN L H
//       Écrit un BMP 24 bits de L x H pixels (4096 de côté au plus), chaque
//       pixel d'une couleur différente.
//   verifier_capture transparente CHEMIN ATTENDU L H
//       Écrit en PNG une image de L x H pixels (256 de côté au plus), chaque
//       pixel d'une couleur différente, transparente par endroits : des bandes
//       obliques opaques, transparentes et à demi transparentes, si bien que
//       chaque cellule du plateau a des trois. Écrit dans ATTENDU la même posée
//       sur le fond des fenêtres (la couleur Base de la palette de cet écran).
//   verifier_capture fermer FENETRE
//       Demande à la fenêtre de se fermer, comme le fait la case de fermeture
//       d'un gestionnaire de fenêtres.
//   verifier_capture clavier TEXTE
//       Met chaque caractère de TEXTE sur une touche du clavier X.
//   verifier_capture place
//       Écrit la place fixe du jeu en pixels, une affectation du shell par ligne :
//       CLIENT_X et CLIENT_Y (la zone cliente sur l'écran), CADRE_X et CADRE_Y (les
//       cadres dans la zone cliente), BARRE_X, BARRE_Y et BARRE_H (la barre du mélange).
//   verifier_capture taille LIGNES COLONNES LARG HAUT
//       Écrit « largeur hauteur » de la zone cliente, puis du cadre du plateau, tels
//       que le moteur les donne à cette grille pour des cellules de LARG x HAUT pixels.
//   verifier_capture vue I J LARG HAUT
//       Écrit « x y largeur hauteur » sur l'écran de la vue de la case en ligne I,
//       colonne J (depuis 1), bordure comprise, pour des cellules de LARG x HAUT pixels.
//
// Statut de sortie : 0 oui, 1 non, 2 mauvais usage ou entrée illisible.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QString>

// Après Qt : Xlib définit Bool et Status, que les en-têtes de Qt emploient.
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "module1.h"
#include "place_fixe.h"
#include "twips.h"

namespace {

constexpr int oui = 0;
constexpr int non = 1;
constexpr int mauvais_usage = 2;

// Où le jeu dispose son plateau, en pixels : le coin de la zone cliente sur
// l'écran et le cadre du plateau dedans (place_fixe.h) ; chaque vue dans le cadre,
// le moteur la place (Module1::place_vue) en twips, arrondis ensuite en pixels.
namespace fixe = taquin::place_fixe;
constexpr int client_x = fixe::pixels(fixe::client_gauche);
constexpr int client_y = fixe::pixels(fixe::client_haut);
constexpr int cadre_x = fixe::pixels(fixe::cadre_gauche);
constexpr int cadre_y = fixe::pixels(fixe::cadre_haut);

// Une vue montre sa cellule dans une bordure de 1 pixel.
float twips_vue(int pixels_cellule) { return taquin::en_twips(pixels_cellule + 2); }

// Le coin haut gauche sur l'écran, bordure comprise, en pixels logiques, de la vue de
// la case (i, j) pour des cellules de larg x haut pixels, la zone cliente en (x, y).
QPoint place_vue(int i, int j, int larg, int haut, int x = client_x, int y = client_y) {
    const auto [gauche, dessus] = taquin::Module1::place_vue(i, j, twips_vue(larg), twips_vue(haut));
    return QPoint(x + cadre_x + taquin::en_pixels(gauche), y + cadre_y + taquin::en_pixels(dessus));
}

QImage lire(const char* chemin) {
    QImage image(QString::fromLocal8Bit(chemin));
    if (image.isNull()) {
        std::fprintf(stderr, "verifier_capture : image illisible : %s\n", chemin);
        std::exit(mauvais_usage);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

int entier(const char* texte) {
    char* fin = nullptr;
    const long v = std::strtol(texte, &fin, 10);
    if (fin == texte || *fin) {
        std::fprintf(stderr, "verifier_capture : nombre attendu : %s\n", texte);
        std::exit(mauvais_usage);
    }
    return static_cast<int>(v);
}

std::uint32_t rgb(const QImage& image, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x] & 0xffffffu;
}

// ---- Recherche exacte d'un motif dans une image -----------------------------

// Chaque place où l'un des motifs (tous de même largeur) apparaît, pixel pour
// pixel. Un hachage glissant de la première ligne de chaque motif choisit les
// candidats en un seul passage sur l'image ; les candidats sont ensuite comparés en entier.
class Recherche {
public:
    struct Trouve {
        int motif;
        int x, y;
    };

    explicit Recherche(std::vector<QImage> motifs) : motifs_(std::move(motifs)) {
        largeur_ = motifs_.empty() ? 0 : motifs_.front().width();
        puissance_ = 1;
        for (int i = 1; i < largeur_; ++i)
            puissance_ *= base;
        for (std::size_t m = 0; m < motifs_.size(); ++m) {
            std::uint64_t h = 0;
            for (int x = 0; x < largeur_; ++x)
                h = h * base + valeur(rgb(motifs_[m], x, 0));
            premieres_lignes_[h].push_back(static_cast<int>(m));
        }
    }

    std::vector<Trouve> dans(const QImage& image, QRect zone) const {
        std::vector<Trouve> resultat;
        zone = zone.intersected(image.rect());
        if (largeur_ == 0 || zone.width() < largeur_) return resultat;
        for (int y = zone.top(); y <= zone.bottom(); ++y) {
            std::uint64_t h = 0;
            for (int x = zone.left(); x < zone.left() + largeur_; ++x)
                h = h * base + valeur(rgb(image, x, y));
            for (int x = zone.left();; ++x) {
                if (const auto it = premieres_lignes_.find(h); it != premieres_lignes_.end())
                    for (int m : it->second)
                        if (egal(image, zone, x, y, motifs_[static_cast<std::size_t>(m)]))
                            resultat.push_back({m, x, y});
                if (x + largeur_ > zone.right()) break;
                h = (h - valeur(rgb(image, x, y)) * puissance_) * base + valeur(rgb(image, x + largeur_, y));
            }
        }
        return resultat;
    }

private:
    static constexpr std::uint64_t base = 0x100000001b3ull;
    static std::uint64_t valeur(std::uint32_t pixel) { return pixel + 1; }

    static bool egal(const QImage& image, QRect zone, int x0, int y0, const QImage& motif) {
        if (y0 + motif.height() - 1 > zone.bottom() || x0 + motif.width() - 1 > zone.right()) return false;
        for (int y = 0; y < motif.height(); ++y)
            for (int x = 0; x < motif.width(); ++x)
                if (rgb(image, x0 + x, y0 + y) != rgb(motif, x, y)) return false;
        return true;
    }

    std::vector<QImage> motifs_;
    int largeur_ = 0;
    std::uint64_t puissance_ = 1;
    std::unordered_map<std::uint64_t, std::vector<int>> premieres_lignes_;
};

// ---- plateau ----------------------------------------------------------------

struct Grille {
    int lignes, colonnes;
    int larg, haut;  // l'image d'une cellule, en pixels logiques
    int client_x, client_y;
    int echelle = 1;  // pixels de l'écran par pixel logique

    // Pixel haut gauche de l'image de la case en ligne i, colonne j (depuis 1),
    // en pixels de l'écran.
    QPoint image_case(int i, int j) const {
        return (place_vue(i, j, larg, haut, client_x, client_y) + QPoint(1, 1)) * echelle;
    }
    int nb_cases() const { return lignes * colonnes; }
};

std::optional<std::vector<int>> lire_disposition(const std::string& texte, int nb_cases) {
    std::vector<int> d;
    if (texte == "resolu") {
        d.push_back(-1);
        for (int k = 1; k < nb_cases; ++k)
            d.push_back(k);
        return d;
    }
    std::size_t debut = 0;
    while (debut <= texte.size()) {
        const std::size_t fin = std::min(texte.find(',', debut), texte.size());
        const std::string element = texte.substr(debut, fin - debut);
        if (element == "-") {
            d.push_back(-1);
        } else {
            char* f = nullptr;
            const long v = std::strtol(element.c_str(), &f, 10);
            if (element.empty() || *f) return std::nullopt;
            d.push_back(static_cast<int>(v));
        }
        debut = fin + 1;
    }
    if (static_cast<int>(d.size()) != nb_cases) return std::nullopt;
    return d;
}

std::string ecrire_disposition(const std::vector<int>& d) {
    std::string s;
    for (std::size_t c = 0; c < d.size(); ++c) {
        if (c) s += ',';
        s += d[c] < 0 ? std::string("-") : std::to_string(d[c]);
    }
    return s;
}

bool uniforme(const QImage& image, QRect r) {
    if (!image.rect().contains(r)) return false;
    const std::uint32_t premier = rgb(image, r.left(), r.top());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (rgb(image, x, y) != premier) return false;
    return true;
}

// Les `epaisseur` anneaux de 1 pixel autour d'une image en (x, y) : leur
// couleur s'ils sont tous d'une seule couleur.
std::optional<std::uint32_t> couleur_bordure(const QImage& image, int x, int y, int l, int h, int epaisseur = 1) {
    std::optional<std::uint32_t> c;
    for (int e = 1; e <= epaisseur; ++e) {
        const QRect anneau(x - e, y - e, l + 2 * e, h + 2 * e);
        if (!image.rect().contains(anneau)) return std::nullopt;
        if (!c) c = rgb(image, anneau.left(), anneau.top());
        for (int i = anneau.left(); i <= anneau.right(); ++i)
            if (rgb(image, i, anneau.top()) != *c || rgb(image, i, anneau.bottom()) != *c) return std::nullopt;
        for (int j = anneau.top(); j <= anneau.bottom(); ++j)
            if (rgb(image, anneau.left(), j) != *c || rgb(image, anneau.right(), j) != *c) return std::nullopt;
    }
    return c;
}

int plateau(int argc, char** argv) {
    if (argc < 6) return mauvais_usage;
    const QImage capture = lire(argv[2]);
    const QImage source = lire(argv[3]);
    Grille g{entier(argv[4]), entier(argv[5]), 0, 0, client_x, client_y};
    std::optional<std::vector<int>> attendu;
    bool melange = false;
    bool dense = false;
    for (int a = 6; a < argc; ++a) {
        const std::string option = argv[a];
        if (option == "--client" && a + 1 < argc) {
            if (std::sscanf(argv[++a], "%d,%d", &g.client_x, &g.client_y) != 2) return mauvais_usage;
        } else if (option == "--attendu" && a + 1 < argc) {
            attendu = lire_disposition(argv[++a], g.lignes * g.colonnes);
            if (!attendu) {
                std::fprintf(stderr, "verifier_capture : disposition illisible : %s\n", argv[a]);
                return mauvais_usage;
            }
        } else if (option == "--melange") {
            melange = true;
        } else if (option == "--echelle" && a + 1 < argc) {
            g.echelle = entier(argv[++a]);
        } else if (option == "--dense") {
            dense = true;
        } else {
            return mauvais_usage;
        }
    }
    if (g.lignes < 1 || g.colonnes < 1 || g.echelle < 1) return mauvais_usage;
    const int e = g.echelle;
    const int source_larg = dense ? source.width() / e : source.width();
    const int source_haut = dense ? source.height() / e : source.height();
    g.larg = source_larg / g.colonnes;
    g.haut = source_haut / g.lignes;
    const int n = g.nb_cases();

    // Chaque cellule telle qu'elle doit paraître sur l'écran.
    std::vector<QImage> cellules;
    for (int k = 0; k < n; ++k) {
        const int x = (k % g.colonnes) * g.larg, y = (k / g.colonnes) * g.haut;
        if (dense)
            cellules.push_back(source.copy(x * e, y * e, g.larg * e, g.haut * e));
        else
            cellules.push_back(source.copy(x, y, g.larg, g.haut).scaled(g.larg * e, g.haut * e));
    }
    const auto trouves = Recherche(cellules).dans(capture, capture.rect());

    std::vector<std::vector<QPoint>> places(static_cast<std::size_t>(n));
    for (const auto& t : trouves)
        places[static_cast<std::size_t>(t.motif)].push_back({t.x, t.y});

    std::vector<std::string> erreurs;
    auto erreur = [&](std::string e) { erreurs.push_back(std::move(e)); };
    std::vector<int> disposition(static_cast<std::size_t>(n), -1);
    std::optional<std::uint32_t> bordure_commune;
    int nb_trouvees = 0;

    for (int k = 0; k < n; ++k) {
        const auto& p = places[static_cast<std::size_t>(k)];
        if (k == 0) {
            if (!p.empty()) erreur("la pièce 0 (case vide) est montrée");
            continue;
        }
        if (p.empty()) {
            erreur("pièce " + std::to_string(k) + " absente");
            continue;
        }
        ++nb_trouvees;
        if (p.size() > 1) erreur("pièce " + std::to_string(k) + " montrée " + std::to_string(p.size()) + " fois");
        for (const QPoint& q : p) {
            int cellule = -1;
            for (int c = 0; c < n && cellule < 0; ++c)
                if (g.image_case(c / g.colonnes + 1, c % g.colonnes + 1) == q) cellule = c;
            if (cellule < 0) {
                erreur("pièce " + std::to_string(k) + " hors grille en (" + std::to_string(q.x()) + ", " +
                       std::to_string(q.y()) + ")");
                continue;
            }
            disposition[static_cast<std::size_t>(cellule)] = k;
            const auto b = couleur_bordure(capture, q.x(), q.y(), g.larg * e, g.haut * e, e);
            if (!b) {
                erreur("pièce " + std::to_string(k) + " sans bordure d'une seule couleur");
            } else if (bordure_commune && *b != *bordure_commune) {
                erreur("pièce " + std::to_string(k) + " : bordure d'une autre couleur");
            } else {
                bordure_commune = b;
            }
        }
    }

    int nb_vides = 0;
    for (int c = 0; c < n; ++c) {
        if (disposition[static_cast<std::size_t>(c)] >= 0) continue;
        ++nb_vides;
        const QPoint q = g.image_case(c / g.colonnes + 1, c % g.colonnes + 1);
        if (!uniforme(capture, QRect(q.x() - e, q.y() - e, (g.larg + 2) * e, (g.haut + 2) * e)))
            erreur("case vide (" + std::to_string(c / g.colonnes + 1) + ", " + std::to_string(c % g.colonnes + 1) +
                   ") pas unie");
    }
    if (nb_vides != 1) erreur(std::to_string(nb_vides) + " cases vides au lieu d'une");

    std::printf("grille %d x %d, cases de %d x %d pixels, pièces trouvées : %d/%d\n", g.lignes, g.colonnes, g.larg,
                g.haut, nb_trouvees, n - 1);
    for (int i = 0; i < g.lignes; ++i) {
        for (int j = 0; j < g.colonnes; ++j) {
            const int k = disposition[static_cast<std::size_t>(i * g.colonnes + j)];
            if (k < 0)
                std::printf("  .");
            else
                std::printf(" %2d", k);
        }
        std::printf("\n");
    }
    std::printf("disposition : %s\n", ecrire_disposition(disposition).c_str());
    if (bordure_commune) std::printf("bordure : #%06x\n", static_cast<unsigned>(*bordure_commune));

    if (attendu && *attendu != disposition) erreur("attendu : " + ecrire_disposition(*attendu));
    if (melange && disposition == *lire_disposition("resolu", n)) erreur("le plateau est dans l'ordre");
    for (const auto& e : erreurs)
        std::printf("ERREUR : %s\n", e.c_str());
    return erreurs.empty() ? oui : non;
}

// ---- trouver -------------------------------------------------------------------

int trouver(int argc, char** argv) {
    if (argc != 4) return mauvais_usage;
    const QImage capture = lire(argv[2]);
    const QImage image = lire(argv[3]);
    const auto trouves = Recherche({image}).dans(capture, capture.rect());
    for (const auto& t : trouves)
        std::printf("%d %d\n", t.x, t.y);
    return trouves.empty() ? non : oui;
}

// ---- zones ------------------------------------------------------------------

std::uint32_t couleur_dominante(const QImage& image, QRect r) {
    std::map<std::uint32_t, int> nombres;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++nombres[rgb(image, x, y)];
    return std::max_element(nombres.begin(), nombres.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

bool encre(std::uint32_t pixel, std::uint32_t fond) {
    int ecart = 0;
    for (int decalage : {0, 8, 16})
        ecart = std::max(ecart, std::abs(static_cast<int>((pixel >> decalage) & 0xff) -
                                         static_cast<int>((fond >> decalage) & 0xff)));
    return ecart > 60;
}

int zones(int argc, char** argv) {
    if (argc != 8) return mauvais_usage;
    const QImage capture = lire(argv[2]);
    const QRect r =
        QRect(entier(argv[3]), entier(argv[4]), entier(argv[5]), entier(argv[6])).intersected(capture.rect());
    const std::string sens = argv[7];
    if (r.isEmpty() || (sens != "horizontal" && sens != "vertical")) return mauvais_usage;
    const bool horizontal = sens == "horizontal";
    const std::uint32_t fond = couleur_dominante(capture, r);

    // Les lignes (colonnes en travers, rangées le long) qui portent de l'encre ;
    // des plages plus proches que l'écart font une seule zone : les lettres
    // d'un mot, les rangées d'une ligne de texte.
    const int longueur = horizontal ? r.width() : r.height();
    std::vector<bool> marque(static_cast<std::size_t>(longueur), false);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (encre(rgb(capture, x, y), fond))
                marque[static_cast<std::size_t>(horizontal ? x - r.left() : y - r.top())] = true;
    const int ecart_max = horizontal ? 6 : 3;
    const int origine = horizontal ? r.left() : r.top();
    int debut = -1, fin = -1;
    auto sortir = [&] {
        if (debut >= 0) std::printf("%d %d %d\n", origine + debut, origine + fin, origine + (debut + fin) / 2);
    };
    for (int i = 0; i < longueur; ++i) {
        if (!marque[static_cast<std::size_t>(i)]) continue;
        if (debut >= 0 && i - fin > ecart_max) {
            sortir();
            debut = -1;
        }
        if (debut < 0) debut = i;
        fin = i;
    }
    sortir();
    return oui;
}

// ---- texte ------------------------------------------------------------------

bool sombre(std::uint32_t pixel) {
    return std::max({(pixel >> 16) & 0xffu, (pixel >> 8) & 0xffu, pixel & 0xffu}) < 128;
}

// Où la forme du texte apparaît (ses pixels sombres sombres, les autres
// clairs), à quelques pixels lissés près sur les bords des glyphes : pour un
// texte dessiné sur un fond ombré, comme celui d'un bouton.
std::vector<QPoint> chercher_forme(const QImage& capture, QRect zone, const QImage& motif) {
    std::vector<QPoint> resultat;
    zone = zone.intersected(capture.rect());
    if (zone.width() < motif.width() || zone.height() < motif.height()) return resultat;
    std::vector<std::uint8_t> masque(static_cast<std::size_t>(zone.width()) * static_cast<std::size_t>(zone.height()));
    for (int y = 0; y < zone.height(); ++y)
        for (int x = 0; x < zone.width(); ++x)
            masque[static_cast<std::size_t>(y * zone.width() + x)] =
                sombre(rgb(capture, zone.left() + x, zone.top() + y));
    // Les pixels des glyphes d'abord : sur un fond clair, ils échouent aussitôt.
    struct Point {
        int decalage;
        std::uint8_t sombre;
    };
    std::vector<Point> ordre;
    for (bool encre : {true, false})
        for (int y = 0; y < motif.height(); ++y)
            for (int x = 0; x < motif.width(); ++x)
                if (sombre(rgb(motif, x, y)) == encre) ordre.push_back({y * zone.width() + x, encre});
    const long tolerance = motif.width() * motif.height() / 50;
    for (int y0 = 0; y0 + motif.height() <= zone.height(); ++y0)
        for (int x0 = 0; x0 + motif.width() <= zone.width(); ++x0) {
            const std::uint8_t* origine = masque.data() + y0 * zone.width() + x0;
            long ecarts = 0;
            for (const Point& p : ordre)
                if (origine[p.decalage] != p.sombre && ++ecarts > tolerance) break;
            if (ecarts <= tolerance) resultat.push_back({zone.left() + x0, zone.top() + y0});
        }
    return resultat;
}

int texte(int argc, char** argv) {
    bool forme = false;
    int a = 2;
    QRect zone;
    for (; a < argc && argv[a][0] == '-' && argv[a][1] == '-'; ++a) {
        const std::string option = argv[a];
        int x, y, l, h;
        if (option == "--forme") {
            forme = true;
        } else if (option == "--zone" && a + 1 < argc && std::sscanf(argv[a + 1], "%d,%d,%d,%d", &x, &y, &l, &h) == 4) {
            zone = QRect(x, y, l, h);
            ++a;
        } else {
            return mauvais_usage;
        }
    }
    if (argc - a < 2) return mauvais_usage;
    const QImage capture = lire(argv[a]);
    if (zone.isNull()) zone = capture.rect();

    // Une simple étiquette dessine chaque texte sur cet écran, avec ses polices.
    int argc_qt = 1;
    char* argv_qt[] = {argv[0], nullptr};
    QApplication application(argc_qt, argv_qt);
    int absents = 0;
    for (++a; a < argc; ++a) {
        QLabel etiquette(QString::fromUtf8(argv[a]));
        etiquette.adjustSize();
        const QImage rendu = etiquette.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const std::uint32_t fond = rgb(rendu, 0, 0);
        QRect ink;
        for (int y = 0; y < rendu.height(); ++y)
            for (int x = 0; x < rendu.width(); ++x)
                if (rgb(rendu, x, y) != fond) ink |= QRect(x, y, 1, 1);
        if (ink.isEmpty()) {
            std::fprintf(stderr, "verifier_capture : texte vide\n");
            return mauvais_usage;
        }
        const QImage motif = rendu.copy(ink);
        std::vector<QPoint> places;
        if (forme) {
            places = chercher_forme(capture, zone, motif);
        } else {
            for (const auto& t : Recherche({motif}).dans(capture, zone))
                places.push_back({t.x, t.y});
        }
        for (const QPoint& p : places)
            std::printf("« %s » trouvé en (%d, %d), %d x %d\n", argv[a], p.x(), p.y(), ink.width(), ink.height());
        if (places.empty()) {
            std::printf("« %s » absent (%d x %d pixels rendus)\n", argv[a], ink.width(), ink.height());
            ++absents;
        }
    }
    return absents ? non : oui;
}

// ---- egales -----------------------------------------------------------------

int egales(int argc, char** argv) {
    if (argc != 4 && argc != 8) return mauvais_usage;
    const QImage a = lire(argv[2]);
    const QImage b = lire(argv[3]);
    if (a.size() != b.size()) {
        std::printf("tailles différentes\n");
        return non;
    }
    QRect zone = a.rect();
    if (argc == 8)
        zone = QRect(entier(argv[4]), entier(argv[5]), entier(argv[6]), entier(argv[7])).intersected(a.rect());
    QRect differences;
    long nb = 0;
    for (int y = zone.top(); y <= zone.bottom(); ++y)
        for (int x = zone.left(); x <= zone.right(); ++x)
            if (rgb(a, x, y) != rgb(b, x, y)) {
                ++nb;
                differences |= QRect(x, y, 1, 1);
            }
    if (nb == 0) return oui;
    std::printf("%ld pixels différents, dans (%d, %d) %d x %d\n", nb, differences.x(), differences.y(),
                differences.width(), differences.height());
    return non;
}

// ---- fabriquer ----------------------------------------------------------------

int fabriquer(int argc, char** argv) {
    if (argc != 5) return mauvais_usage;
    const int l = entier(argv[3]);
    const int h = entier(argv[4]);
    if (l < 1 || h < 1 || l > 4096 || h > 4096) return mauvais_usage;
    // Le rouge suit x et le vert y, si bien que deux pixels ne se ressemblent
    // jamais ; le bleu mêle les deux pour que des cellules voisines ne se
    // ressemblent pas. Au-delà de 256 pixels, le bleu porte les seizaines de
    // x et de y, à la place.
    QImage image(l, h, QImage::Format_RGB888);
    const bool grande = l > 256 || h > 256;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l; ++x)
            image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, grande ? (x >> 8) << 4 | (y >> 8) : (x * 7 + y * 13) & 0xff));
    if (!image.save(QString::fromLocal8Bit(argv[2]), "BMP")) {
        std::fprintf(stderr, "verifier_capture : écriture impossible : %s\n", argv[2]);
        return mauvais_usage;
    }
    return oui;
}

// ---- transparente ---------------------------------------------------------------

int transparente(int argc, char** argv) {
    if (argc != 6) return mauvais_usage;
    const int l = entier(argv[4]);
    const int h = entier(argv[5]);
    if (l < 1 || h < 1 || l > 256 || h > 256) return mauvais_usage;
    QImage image(l, h, QImage::Format_ARGB32);
    const int alphas[] = {255, 0, 128};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l; ++x)
            image.setPixel(x, y, qRgba(x, y, (x * 7 + y * 13) & 0xff, alphas[(x + y) / 3 % 3]));
    int argc_qt = 1;
    char* argv_qt[] = {argv[0], nullptr};
    QApplication application(argc_qt, argv_qt);
    QImage attendue(l, h, QImage::Format_RGB32);
    attendue.fill(QApplication::palette().color(QPalette::Base));
    QPainter peintre(&attendue);
    peintre.drawImage(0, 0, image);
    peintre.end();
    for (const auto& [chemin, img] : {std::pair{argv[2], &image}, {argv[3], &attendue}})
        if (!img->save(QString::fromLocal8Bit(chemin), "PNG")) {
            std::fprintf(stderr, "verifier_capture : écriture impossible : %s\n", chemin);
            return mauvais_usage;
        }
    return oui;
}

// ---- clavier -------------------------------------------------------------------

// Donne à chaque caractère du texte une touche bien à lui sur le clavier X,
// sur des codes de touche qui n'en ont aucun, pour que xdotool les tape sans
// remaniement à la volée (qu'un client peut lire en retard, et perdre ainsi
// un caractère).
int clavier(int argc, char** argv) {
    if (argc != 3) return mauvais_usage;
    Display* ecran = XOpenDisplay(nullptr);
    if (!ecran) return mauvais_usage;
    int premier, dernier, par_touche;
    XDisplayKeycodes(ecran, &premier, &dernier);
    KeySym* table = XGetKeyboardMapping(ecran, static_cast<KeyCode>(premier), dernier - premier + 1, &par_touche);
    auto symbole = [&](int code, int i) -> KeySym& {
        return table[static_cast<std::size_t>((code - premier) * par_touche + i)];
    };
    int statut = oui;
    for (const char32_t c : QString::fromUtf8(argv[2]).toUcs4()) {
        const KeySym voulu = c < 0x100 ? static_cast<KeySym>(c) : static_cast<KeySym>(0x1000000u | c);
        bool present = false;
        for (int code = premier; code <= dernier && !present; ++code)
            for (int i = 0; i < par_touche && !present; ++i)
                present = symbole(code, i) == voulu;
        if (present) continue;
        int libre = -1;
        for (int code = dernier; code >= premier && libre < 0; --code) {
            bool vide = true;
            for (int i = 0; i < par_touche; ++i)
                vide = vide && symbole(code, i) == NoSymbol;
            if (vide) libre = code;
        }
        if (libre < 0) {
            statut = non;
            break;
        }
        for (int i = 0; i < par_touche; ++i)
            symbole(libre, i) = voulu;
        XChangeKeyboardMapping(ecran, libre, par_touche, &symbole(libre, 0), 1);
    }
    XFree(table);
    XSync(ecran, False);
    XCloseDisplay(ecran);
    return statut;
}

// ---- fermer -------------------------------------------------------------------

int fermer(int argc, char** argv) {
    if (argc != 3) return mauvais_usage;
    Display* ecran = XOpenDisplay(nullptr);
    if (!ecran) return mauvais_usage;
    const Window fenetre = std::strtoul(argv[2], nullptr, 0);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = fenetre;
    e.xclient.message_type = XInternAtom(ecran, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(ecran, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const Status envoye = XSendEvent(ecran, fenetre, False, NoEventMask, &e);
    XSync(ecran, False);
    XCloseDisplay(ecran);
    return envoye ? oui : non;
}

// ---- place, taille, vue ------------------------------------------------------------

int place(int argc, char**) {
    if (argc != 2) return mauvais_usage;
    std::printf("CLIENT_X=%d\nCLIENT_Y=%d\nCADRE_X=%d\nCADRE_Y=%d\n", client_x, client_y, cadre_x, cadre_y);
    std::printf("BARRE_X=%d\nBARRE_Y=%d\nBARRE_H=%d\n", fixe::pixels(fixe::barre_gauche),
                fixe::pixels(fixe::barre_haut), fixe::pixels(fixe::barre_hauteur));
    return oui;
}

int taille(int argc, char** argv) {
    if (argc != 6) return mauvais_usage;
    const int lignes = entier(argv[2]), colonnes = entier(argv[3]), larg = entier(argv[4]), haut = entier(argv[5]);
    if (lignes < 1 || colonnes < 1 || larg < 1 || haut < 1) return mauvais_usage;
    try {
        using taquin::Module1;
        const auto [form_l, form_h] = Module1::taille_form(lignes, colonnes, twips_vue(larg), twips_vue(haut));
        const auto [cadre_l, cadre_h] = Module1::taille_cadre(lignes, colonnes, twips_vue(larg), twips_vue(haut));
        std::printf("%d %d %d %d\n", taquin::en_pixels(form_l), taquin::en_pixels(form_h), taquin::en_pixels(cadre_l),
                    taquin::en_pixels(cadre_h));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "verifier_capture : grille impossible : %s\n", e.what());
        return mauvais_usage;
    }
    return oui;
}

int vue(int argc, char** argv) {
    if (argc != 6) return mauvais_usage;
    const int i = entier(argv[2]), j = entier(argv[3]), larg = entier(argv[4]), haut = entier(argv[5]);
    if (i < 1 || j < 1 || larg < 1 || haut < 1) return mauvais_usage;
    try {
        const QPoint p = place_vue(i, j, larg, haut);
        std::printf("%d %d %d %d\n", p.x(), p.y(), larg + 2, haut + 2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "verifier_capture : case impossible : %s\n", e.what());
        return mauvais_usage;
    }
    return oui;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string commande = argc > 1 ? argv[1] : "";
    int r = mauvais_usage;
    if (commande == "plateau")
        r = plateau(argc, argv);
    else if (commande == "zones")
        r = zones(argc, argv);
    else if (commande == "trouver")
        r = trouver(argc, argv);
    else if (commande == "texte")
        r = texte(argc, argv);
    else if (commande == "egales")
        r = egales(argc, argv);
    else if (commande == "fabriquer")
        r = fabriquer(argc, argv);
    else if (commande == "transparente")
        r = transparente(argc, argv);
    else if (commande == "fermer")
        r = fermer(argc, argv);
    else if (commande == "clavier")
        r = clavier(argc, argv);
    else if (commande == "place")
        r = place(argc, argv);
    else if (commande == "taille")
        r = taille(argc, argv);
    else if (commande == "vue")
        r = vue(argc, argv);
    if (r == mauvais_usage)
        std::fprintf(stderr, "verifier_capture %s : arguments incorrects (voir l'en-tête de verifier_capture.cpp)\n",
                     commande.c_str());
    return r;
}
