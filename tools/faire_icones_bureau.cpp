// faire_icones_bureau : fabrique les icônes de bureau du jeu (thème hicolor)
// à partir de la photographie intégrée.
//
//   faire_icones_bureau <photographie.bmp> <dossier>
//   faire_icones_bureau --verifier <photographie.bmp> <dossier>
//
// Le premier appel écrit <dossier>/<N>x<N>/apps/fr.vorlaine.Taquin.png pour
// chaque taille N du tableau plus bas, et <dossier>/scalable/apps/fr.vorlaine.Taquin.svg.
// Le second refait tout en mémoire et vérifie que les fichiers du dossier sont
// ceux que l'outil écrirait : mêmes pixels pour chaque PNG et pour l'image que
// le SVG embarque, même texte pour le reste du SVG.
//
// Le dessin : le recadrage carré centré de la photographie, le même que celui
// de l'icône de la fenêtre (resources/taquin.ico), découpé en 3 × 3 pièces
// (4 × 4 à partir de 64 pixels) posées sur un plateau sombre, la case du coin
// supérieur gauche vide, comme sur le plateau du jeu. À chaque taille, le bord,
// les joints et les pièces ont des largeurs entières : toutes les lignes de la
// grille tombent sur des pixels entiers et restent nettes ; seuls les coins
// arrondis du plateau sont lissés.
//
// Le SVG reprend la grille de l'icône de 256 pixels, à l'échelle 1 : un
// rectangle pour le plateau, un pour la case vide, et pour chaque pièce la
// photographie, embarquée une seule fois en PNG, découpée par le rectangle de
// la pièce.
//
// Les fichiers produits sont conservés dans resources/icones/ ; l'outil n'est
// construit qu'avec l'option TAQUIN_OUTILS et relancé à la main, si la
// photographie ou le dessin changent.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const QString identifiant = QStringLiteral("fr.vorlaine.Taquin");

// La grille d'une taille : cote = 2 × bord + n × piece + (n − 1) × joint.
struct Grille {
    int cote;   // côté de l'icône, en pixels
    int n;      // pièces par ligne et par colonne
    int bord;   // plateau visible autour des pièces
    int joint;  // entre deux pièces voisines
    int piece;  // côté d'une pièce
    int rayon;  // arrondi des coins du plateau
};

// Choisies à la main, pour que chaque taille tombe juste. 64, 128 et 256 sont
// la même grille à trois échelles, comme 16 et 32.
constexpr Grille grilles[] = {
    {16, 3, 1, 1, 4, 1},      // 1 + 3 × 4 + 2 × 1 + 1
    {22, 3, 1, 1, 6, 2},      // 1 + 3 × 6 + 2 × 1 + 1
    {24, 3, 2, 1, 6, 2},      // 2 + 3 × 6 + 2 × 1 + 2
    {32, 3, 2, 2, 8, 2},      // 2 + 3 × 8 + 2 × 2 + 2
    {48, 3, 4, 2, 12, 4},     // 4 + 3 × 12 + 2 × 2 + 4
    {64, 4, 3, 2, 13, 5},     // 3 + 4 × 13 + 3 × 2 + 3
    {128, 4, 6, 4, 26, 10},   // 6 + 4 × 26 + 3 × 4 + 6
    {256, 4, 12, 8, 52, 20},  // 12 + 4 × 52 + 3 × 8 + 12
};

constexpr bool grilles_justes() {
    for (const Grille& g : grilles) {
        if (2 * g.bord + g.n * g.piece + (g.n - 1) * g.joint != g.cote) return false;
        // Les coins des pièces restent à l'intérieur de l'arrondi du plateau
        // (bord ≥ rayon × (1 − 1/√2)).
        if (10 * g.bord < 3 * g.rayon) return false;
    }
    return true;
}
static_assert(grilles_justes(), "une grille ne tombe pas juste");

constexpr const Grille& grille_vectorielle = grilles[std::size(grilles) - 1];

// Couleurs du plateau et de la case vide, un peu plus claire pour qu'on la
// voie creusée dans le plateau.
const QColor couleur_plateau(0x26, 0x21, 0x1d);
const QColor couleur_vide(0x4d, 0x45, 0x3e);

// La photographie en composantes sRGB flottantes, et son recadrage carré
// centré : côté = la plus petite dimension, le centre pouvant tomber entre
// deux pixels (comme pour l'icône de la fenêtre).
struct Photo {
    int largeur = 0, hauteur = 0;
    std::vector<float> rvb;  // 3 composantes par pixel, lignes de haut en bas
    double x0 = 0, y0 = 0, cote = 0;

    float at(int x, int y, int k) const {
        x = std::clamp(x, 0, largeur - 1);
        y = std::clamp(y, 0, hauteur - 1);
        return rvb[(static_cast<std::size_t>(y) * largeur + x) * 3 + k];
    }
};

Photo lire_photo(const QImage& image) {
    Photo p;
    const QImage im = image.convertToFormat(QImage::Format_RGB32);
    p.largeur = im.width();
    p.hauteur = im.height();
    p.rvb.reserve(static_cast<std::size_t>(p.largeur) * p.hauteur * 3);
    for (int y = 0; y < p.hauteur; ++y)
        for (int x = 0; x < p.largeur; ++x) {
            const QRgb c = im.pixel(x, y);
            p.rvb.push_back(static_cast<float>(qRed(c)));
            p.rvb.push_back(static_cast<float>(qGreen(c)));
            p.rvb.push_back(static_cast<float>(qBlue(c)));
        }
    p.cote = std::min(p.largeur, p.hauteur);
    p.x0 = (p.largeur - p.cote) / 2;
    p.y0 = (p.hauteur - p.cote) / 2;
    return p;
}

// Recouvrement de l'intervalle [a, b) avec le pixel [i, i + 1).
double recouvrement(double a, double b, int i) {
    return std::max(0.0, std::min(b, i + 1.0) - std::max(a, static_cast<double>(i)));
}

// Le carré de la photographie de coin (sx, sy) et de côté s, rendu en
// t × t pixels : moyenne de boîte pondérée par la surface couverte quand il
// rétrécit (la moyenne porte sur les valeurs sRGB, comme pour l'icône de la
// fenêtre, pour que les pupilles et les rayures restent marquées), bilinéaire
// quand il grandit.
std::vector<QRgb> echantillonner(const Photo& p, double sx, double sy, double s, int t) {
    std::vector<QRgb> sortie;
    sortie.reserve(static_cast<std::size_t>(t) * t);
    const double pas = s / t;
    for (int j = 0; j < t; ++j)
        for (int i = 0; i < t; ++i) {
            double c[3] = {0, 0, 0};
            if (pas >= 1) {
                const double xa = sx + i * pas, xb = xa + pas, ya = sy + j * pas, yb = ya + pas;
                double poids = 0;
                for (int y = static_cast<int>(std::floor(ya)); y < static_cast<int>(std::ceil(yb)); ++y)
                    for (int x = static_cast<int>(std::floor(xa)); x < static_cast<int>(std::ceil(xb)); ++x) {
                        const double w = recouvrement(ya, yb, y) * recouvrement(xa, xb, x);
                        for (int k = 0; k < 3; ++k)
                            c[k] += w * p.at(x, y, k);
                        poids += w;
                    }
                for (double& v : c)
                    v /= poids;
            } else {
                const double x = sx + (i + 0.5) * pas - 0.5, y = sy + (j + 0.5) * pas - 0.5;
                const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
                const double fx = x - xi, fy = y - yi;
                for (int k = 0; k < 3; ++k)
                    c[k] = (1 - fy) * ((1 - fx) * p.at(xi, yi, k) + fx * p.at(xi + 1, yi, k)) +
                           fy * ((1 - fx) * p.at(xi, yi + 1, k) + fx * p.at(xi + 1, yi + 1, k));
            }
            const auto octet = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
            sortie.push_back(qRgb(octet(c[0]), octet(c[1]), octet(c[2])));
        }
    return sortie;
}

// Position, sur l'icône, de la pièce en ligne l et colonne c (à partir de 0).
int position(const Grille& g, int rang) { return g.bord + rang * (g.piece + g.joint); }

QImage dessiner(const Photo& p, const Grille& g) {
    QImage image(g.cote, g.cote, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter peintre(&image);
        peintre.setRenderHint(QPainter::Antialiasing);
        peintre.setPen(Qt::NoPen);
        peintre.setBrush(couleur_plateau);
        peintre.drawRoundedRect(QRectF(0, 0, g.cote, g.cote), g.rayon, g.rayon);
        peintre.fillRect(QRect(g.bord, g.bord, g.piece, g.piece), couleur_vide);
    }
    const double s = p.cote / g.n;  // côté d'une pièce dans la photographie
    for (int l = 0; l < g.n; ++l)
        for (int c = 0; c < g.n; ++c) {
            if (l == 0 && c == 0) continue;  // la case vide
            const std::vector<QRgb> pixels = echantillonner(p, p.x0 + c * s, p.y0 + l * s, s, g.piece);
            for (int j = 0; j < g.piece; ++j)
                for (int i = 0; i < g.piece; ++i)
                    image.setPixel(position(g, c) + i, position(g, l) + j,
                                   pixels[static_cast<std::size_t>(j) * g.piece + i]);
        }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Un nombre pour le SVG : au plus 4 décimales, sans zéros inutiles.
QString nombre(double v) {
    QString t = QString::number(v, 'f', 4);
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.')) t.chop(1);
    return t == QStringLiteral("-0") ? QStringLiteral("0") : t;
}

// Les colonnes de la photographie que touche le recadrage, telles quelles :
// le SVG les place lui-même, sans rééchantillonnage préalable.
QRect colonnes_embarquees(const Photo& p) {
    const int debut = static_cast<int>(std::floor(p.x0)), fin = static_cast<int>(std::ceil(p.x0 + p.cote));
    const int haut = static_cast<int>(std::floor(p.y0)), bas = static_cast<int>(std::ceil(p.y0 + p.cote));
    return QRect(debut, haut, fin - debut, bas - haut);
}

constexpr const char* marque_donnees = "data:image/png;base64,";

QString svg(const QImage& photographie, const Photo& p) {
    const Grille& g = grille_vectorielle;
    const QRect zone = colonnes_embarquees(p);
    QByteArray png;
    {
        QBuffer tampon(&png);
        tampon.open(QIODevice::WriteOnly);
        photographie.copy(zone).convertToFormat(QImage::Format_RGB888).save(&tampon, "PNG");
    }

    const QString cote = QString::number(g.cote);
    QString t;
    t += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    t += QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
             " width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
             .arg(cote);
    t += QStringLiteral("  <title>Taquin</title>\n");
    t += QStringLiteral("  <defs>\n");
    t += QStringLiteral("    <image id=\"photo\" width=\"%1\" height=\"%2\" xlink:href=\"%3%4\"/>\n")
             .arg(zone.width())
             .arg(zone.height())
             .arg(QLatin1String(marque_donnees), QString::fromLatin1(png.toBase64()));
    for (int l = 0; l < g.n; ++l)
        for (int c = 0; c < g.n; ++c) {
            if (l == 0 && c == 0) continue;
            t += QStringLiteral(
                     "    <clipPath id=\"piece-%1-%2\"><rect x=\"%3\" y=\"%4\" width=\"%5\" "
                     "height=\"%5\"/></clipPath>\n")
                     .arg(l)
                     .arg(c)
                     .arg(position(g, c))
                     .arg(position(g, l))
                     .arg(g.piece);
        }
    t += QStringLiteral("  </defs>\n");
    t += QStringLiteral("  <rect width=\"%1\" height=\"%1\" rx=\"%2\" fill=\"%3\"/>\n")
             .arg(cote)
             .arg(g.rayon)
             .arg(couleur_plateau.name());
    t += QStringLiteral("  <rect x=\"%1\" y=\"%1\" width=\"%2\" height=\"%2\" fill=\"%3\"/>\n")
             .arg(g.bord)
             .arg(g.piece)
             .arg(couleur_vide.name());
    // Chaque pièce : la photographie mise à l'échelle des pièces et décalée pour
    // que son carré tombe sur celui de la pièce, puis découpée par lui.
    const double s = p.cote / g.n;
    const double k = g.piece / s;
    for (int l = 0; l < g.n; ++l)
        for (int c = 0; c < g.n; ++c) {
            if (l == 0 && c == 0) continue;
            const double u = p.x0 - zone.x() + c * s, v = p.y0 - zone.y() + l * s;
            t += QStringLiteral(
                     "  <g clip-path=\"url(#piece-%1-%2)\"><use xlink:href=\"#photo\" "
                     "transform=\"matrix(%3 0 0 %3 %4 %5)\"/></g>\n")
                     .arg(l)
                     .arg(c)
                     .arg(nombre(k), nombre(position(g, c) - k * u), nombre(position(g, l) - k * v));
        }
    t += QStringLiteral("</svg>\n");
    return t;
}

QString chemin_png(const QString& dossier, int cote) {
    return QStringLiteral("%1/%2x%2/apps/%3.png").arg(dossier).arg(cote).arg(identifiant);
}

QString chemin_svg(const QString& dossier) {
    return QStringLiteral("%1/scalable/apps/%2.svg").arg(dossier, identifiant);
}

void dire(const QString& message) { std::fprintf(stderr, "faire_icones_bureau : %s\n", qPrintable(message)); }

bool ecrire(const QString& chemin, const QByteArray& octets) {
    if (!QDir().mkpath(QFileInfo(chemin).path())) {
        dire(QStringLiteral("impossible de créer le dossier de %1").arg(chemin));
        return false;
    }
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(octets) != octets.size() || !f.flush()) {
        dire(QStringLiteral("impossible d'écrire %1").arg(chemin));
        return false;
    }
    return true;
}

QByteArray en_png(const QImage& image) {
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    return octets;
}

// Plus grand écart d'une composante (alpha compris) entre deux images de même
// taille ; −1 si les tailles diffèrent.
int ecart_max(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int e = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            e = std::max({e, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return e;
}

// Sépare le SVG en son texte (l'image embarquée remplacée par « … ») et
// l'image embarquée elle-même.
bool decouper_svg(const QString& texte, QString& reste, QImage& image) {
    const QString marque = QLatin1String(marque_donnees);
    const qsizetype debut = texte.indexOf(marque);
    if (debut < 0) return false;
    const qsizetype fin = texte.indexOf(u'"', debut);
    if (fin < 0) return false;
    const qsizetype d = debut + marque.size();
    image = QImage::fromData(QByteArray::fromBase64(texte.mid(d, fin - d).toLatin1()), "PNG");
    reste = texte.left(d) + QStringLiteral("…") + texte.mid(fin);
    return !image.isNull();
}

// Les pixels des PNG peuvent différer d'une unité selon la version de Qt qui
// lisse les coins arrondis ; au-delà, l'icône conservée n'est plus à jour.
constexpr int ecart_tolere = 2;

bool verifier(const Photo& p, const QImage& photographie, const QString& dossier) {
    bool ok = true;
    for (const Grille& g : grilles) {
        const QString chemin = chemin_png(dossier, g.cote);
        const QImage lue(chemin);
        if (lue.isNull()) {
            dire(QStringLiteral("%1 est absent ou illisible").arg(chemin));
            ok = false;
            continue;
        }
        const int e = ecart_max(lue, dessiner(p, g));
        if (e < 0 || e > ecart_tolere) {
            dire(e < 0 ? QStringLiteral("%1 mesure %2 × %3 au lieu de %4 × %4")
                             .arg(chemin)
                             .arg(lue.width())
                             .arg(lue.height())
                             .arg(g.cote)
                       : QStringLiteral("%1 n'est plus à jour (écart de %2 sur une composante)").arg(chemin).arg(e));
            ok = false;
        }
    }
    const QString chemin = chemin_svg(dossier);
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) {
        dire(QStringLiteral("%1 est absent ou illisible").arg(chemin));
        return false;
    }
    QString reste_lu, reste_attendu;
    QImage image_lue, image_attendue;
    if (!decouper_svg(QString::fromUtf8(f.readAll()), reste_lu, image_lue)) {
        dire(QStringLiteral("%1 n'embarque pas de photographie lisible").arg(chemin));
        return false;
    }
    decouper_svg(svg(photographie, p), reste_attendu, image_attendue);
    if (reste_lu != reste_attendu || ecart_max(image_lue, image_attendue) != 0) {
        dire(QStringLiteral("%1 n'est plus à jour").arg(chemin));
        ok = false;
    }
    return ok;
}

bool fabriquer(const Photo& p, const QImage& photographie, const QString& dossier) {
    for (const Grille& g : grilles)
        if (!ecrire(chemin_png(dossier, g.cote), en_png(dessiner(p, g)))) return false;
    return ecrire(chemin_svg(dossier), svg(photographie, p).toUtf8());
}

}  // namespace

int main(int argc, char** argv) {
    const bool verification = argc == 4 && std::string(argv[1]) == "--verifier";
    if (argc != 3 && !verification) {
        std::fputs("usage : faire_icones_bureau [--verifier] <photographie.bmp> <dossier>\n", stderr);
        return 2;
    }
    const QString chemin_photo = QString::fromLocal8Bit(argv[argc - 2]);
    const QString dossier = QString::fromLocal8Bit(argv[argc - 1]);
    const QImage photographie(chemin_photo);
    if (photographie.isNull()) {
        dire(QStringLiteral("%1 : photographie illisible").arg(chemin_photo));
        return 1;
    }
    const Photo p = lire_photo(photographie);
    if (verification) return verifier(p, photographie, dossier) ? 0 : 1;
    return fabriquer(p, photographie, dossier) ? 0 : 1;
}
