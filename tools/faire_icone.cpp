// faire_icone : fabrique l'icône du jeu (32 × 32, 16 couleurs) à partir de la
// photographie intégrée.
//
//   faire_icone <photo.bmp> <icone.ico>
//
// Étapes :
//   1. lecture de la photographie par le chargeur du jeu ;
//   2. recadrage carré centré (côté = la plus petite dimension), le centre
//      pouvant tomber entre deux pixels ;
//   3. réduction à 32 × 32 par moyenne de boîte pondérée par la surface
//      couverte ;
//   4. palette de 16 couleurs par coupe médiane dans l'espace OKLab, affinée
//      par quelques passes de k-moyennes ;
//   5. affectation de chaque pixel à la couleur la plus proche, avec une
//      diffusion d'erreur atténuée (Floyd-Steinberg en serpentin) qui garde
//      les dégradés du pelage sans semer de bruit sur une si petite image ;
//   6. écriture d'un .ico d'une seule image 4 bits avec son masque ET opaque
//      (766 octets).
//
// Le résultat, resources/taquin.ico, est conservé dans le dépôt : l'outil
// n'est relancé qu'à la main, si la photographie change.

#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "chargeur/image.h"
#include "chargeur/octets.h"

namespace {

constexpr int cote = 32;         // côté de l'icône, en pixels
constexpr int nb_couleurs = 16;  // palette 4 bits
// Poids de la teinte face à la clarté dans les écarts de couleur : très fort
// pour choisir la palette, sans quoi les nuances du pelage accaparent les 16
// couleurs et les yeux verts se fondent dans le brun ; modéré pour affecter
// les pixels, afin de garder le modelé du pelage.
constexpr double poids_chroma_palette = 25.0;
constexpr double poids_chroma_affectation = 3.0;
constexpr double diffusion = 0.4;  // part de l'erreur propagée aux voisins

// Trois composantes : RVB dans [0, 1] ou OKLab selon le contexte.
struct Couleur {
    std::array<double, 3> c{};
    double& operator[](int i) { return c[static_cast<std::size_t>(i)]; }
    double operator[](int i) const { return c[static_cast<std::size_t>(i)]; }
};

Couleur operator+(const Couleur& a, const Couleur& b) { return {{a[0] + b[0], a[1] + b[1], a[2] + b[2]}}; }
Couleur operator-(const Couleur& a, const Couleur& b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
Couleur operator*(const Couleur& a, double k) { return {{a[0] * k, a[1] * k, a[2] * k}}; }

double vers_lineaire(double c) {
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t vers_srgb(double l) {
    l = std::clamp(l, 0.0, 1.0);
    const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(c * 255));
}

// OKLab (Björn Ottosson, 2020) : un espace où les écarts de teinte et de
// clarté se comparent à peu près comme l'œil les perçoit.
Couleur vers_oklab(const Couleur& rvb) {
    const double l = std::cbrt(0.4122214708 * rvb[0] + 0.5363325363 * rvb[1] + 0.0514459929 * rvb[2]);
    const double m = std::cbrt(0.2119034982 * rvb[0] + 0.6806995451 * rvb[1] + 0.1073969566 * rvb[2]);
    const double s = std::cbrt(0.0883024619 * rvb[0] + 0.2817188376 * rvb[1] + 0.6299787005 * rvb[2]);
    return {{0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
             1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
             0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s}};
}

Couleur depuis_oklab(const Couleur& lab) {
    const double l = std::pow(lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2], 3);
    const double m = std::pow(lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2], 3);
    const double s = std::pow(lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2], 3);
    return {{+4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
             -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
             -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s}};
}

// Écart entre deux couleurs OKLab, la teinte pesant `poids_chroma`.
double distance2(const Couleur& a, const Couleur& b, double poids_chroma) {
    const Couleur d = a - b;
    return d[0] * d[0] + poids_chroma * (d[1] * d[1] + d[2] * d[2]);
}

// Image en sRGB ramené à [0, 1], lignes de haut en bas.
struct Image {
    int largeur = 0, hauteur = 0;
    std::vector<Couleur> pixels;
    const Couleur& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * largeur + x]; }
};

// La photographie lue par le chargeur du jeu.
bool lire_photo(const char* chemin, Image& image, std::string& erreur) {
    const taquin::ImageChargee chargee = taquin::charger_image(QString::fromLocal8Bit(chemin));
    if (!chargee.ok()) {
        erreur = chargee.erreur.toStdString();
        return false;
    }
    const QImage photo = chargee.image.convertToFormat(QImage::Format_RGB32);
    image.largeur = photo.width();
    image.hauteur = photo.height();
    image.pixels.resize(static_cast<std::size_t>(image.largeur) * static_cast<std::size_t>(image.hauteur));
    for (int y = 0; y < image.hauteur; ++y)
        for (int x = 0; x < image.largeur; ++x) {
            const QRgb p = photo.pixel(x, y);
            image.pixels[static_cast<std::size_t>(y) * image.largeur + x] = {
                {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0}};
        }
    return true;
}

// Recouvrement de l'intervalle [a, b) avec le pixel [i, i + 1).
double recouvrement(double a, double b, int i) {
    return std::max(0.0, std::min(b, i + 1.0) - std::max(a, static_cast<double>(i)));
}

// Recadrage carré centré puis réduction à cote × cote par moyenne de boîte.
// La moyenne porte sur les valeurs sRGB et non sur la lumière linéaire : les
// détails sombres et fins (pupilles, rayures) restent ainsi marqués au lieu
// d'être noyés par le pelage clair qui les entoure.
std::vector<Couleur> reduire(const Image& im) {
    const double c = std::min(im.largeur, im.hauteur);
    const double x0 = (im.largeur - c) / 2, y0 = (im.hauteur - c) / 2;
    const double pas = c / cote;
    std::vector<Couleur> sortie(cote * cote);
    for (int j = 0; j < cote; ++j) {
        const double ya = y0 + j * pas, yb = ya + pas;
        const int y_fin = std::min(im.hauteur, static_cast<int>(std::ceil(yb)));
        for (int i = 0; i < cote; ++i) {
            const double xa = x0 + i * pas, xb = xa + pas;
            const int x_fin = std::min(im.largeur, static_cast<int>(std::ceil(xb)));
            Couleur somme;
            double poids = 0;
            for (int y = static_cast<int>(std::floor(ya)); y < y_fin; ++y) {
                const double py = recouvrement(ya, yb, y);
                for (int x = static_cast<int>(std::floor(xa)); x < x_fin; ++x) {
                    const double w = py * recouvrement(xa, xb, x);
                    somme = somme + im.at(x, y) * w;
                    poids += w;
                }
            }
            sortie[j * cote + i] = somme * (1 / poids);
        }
    }
    return sortie;
}

// Coupe médiane : on coupe toujours la boîte dont l'étendue (pondérée comme
// la distance) multipliée par la racine de l'effectif est la plus grande,
// sur son axe le plus étiré, à la médiane.
std::vector<Couleur> coupe_mediane(std::vector<Couleur> points, int n) {
    constexpr double poids_chroma = poids_chroma_palette;
    struct Boite {
        std::size_t debut, fin;
    };
    const std::array<double, 3> echelle{1.0, std::sqrt(poids_chroma), std::sqrt(poids_chroma)};
    auto mesurer = [&](const Boite& b, int& axe) {
        double meilleure = -1;
        for (int k = 0; k < 3; ++k) {
            double mini = 1e9, maxi = -1e9;
            for (std::size_t i = b.debut; i < b.fin; ++i) {
                mini = std::min(mini, points[i][k]);
                maxi = std::max(maxi, points[i][k]);
            }
            const double e = (maxi - mini) * echelle[static_cast<std::size_t>(k)];
            if (e > meilleure) {
                meilleure = e;
                axe = k;
            }
        }
        return meilleure * std::sqrt(static_cast<double>(b.fin - b.debut));
    };

    std::vector<Boite> boites{{0, points.size()}};
    while (static_cast<int>(boites.size()) < n) {
        std::size_t choisie = boites.size();
        double meilleure = 0;
        int axe_choisi = 0;
        for (std::size_t k = 0; k < boites.size(); ++k) {
            if (boites[k].fin - boites[k].debut < 2) continue;
            int axe = 0;
            const double e = mesurer(boites[k], axe);
            if (e > meilleure) {
                meilleure = e;
                choisie = k;
                axe_choisi = axe;
            }
        }
        if (choisie == boites.size()) break;
        const Boite b = boites[choisie];
        const std::size_t milieu = b.debut + (b.fin - b.debut) / 2;
        std::nth_element(points.begin() + static_cast<std::ptrdiff_t>(b.debut),
                         points.begin() + static_cast<std::ptrdiff_t>(milieu),
                         points.begin() + static_cast<std::ptrdiff_t>(b.fin),
                         [axe_choisi](const Couleur& p, const Couleur& q) { return p[axe_choisi] < q[axe_choisi]; });
        boites[choisie] = {b.debut, milieu};
        boites.push_back({milieu, b.fin});
    }

    std::vector<Couleur> palette;
    for (const Boite& b : boites) {
        Couleur s;
        for (std::size_t k = b.debut; k < b.fin; ++k)
            s = s + points[k];
        palette.push_back(s * (1.0 / static_cast<double>(b.fin - b.debut)));
    }
    while (static_cast<int>(palette.size()) < n)
        palette.push_back(palette.back());
    return palette;
}

int plus_proche(const std::vector<Couleur>& palette, const Couleur& c, double poids_chroma) {
    int meilleur = 0;
    double d = distance2(palette[0], c, poids_chroma);
    for (int k = 1; k < static_cast<int>(palette.size()); ++k) {
        const double dk = distance2(palette[static_cast<std::size_t>(k)], c, poids_chroma);
        if (dk < d) {
            d = dk;
            meilleur = k;
        }
    }
    return meilleur;
}

// Quelques passes de k-moyennes à partir de la coupe médiane.
void affiner(std::vector<Couleur>& palette, const std::vector<Couleur>& points, int passes) {
    for (int p = 0; p < passes; ++p) {
        std::vector<Couleur> somme(palette.size());
        std::vector<int> effectif(palette.size(), 0);
        for (const Couleur& c : points) {
            const auto k = static_cast<std::size_t>(plus_proche(palette, c, poids_chroma_palette));
            somme[k] = somme[k] + c;
            ++effectif[k];
        }
        for (std::size_t k = 0; k < palette.size(); ++k)
            if (effectif[k] > 0) palette[k] = somme[k] * (1.0 / effectif[k]);
    }
}

// Affectation avec diffusion d'erreur atténuée, ligne par ligne en serpentin.
std::vector<int> affecter(const std::vector<Couleur>& pixels, const std::vector<Couleur>& palette) {
    std::vector<Couleur> travail = pixels;
    std::vector<int> indices(pixels.size());
    auto pousser = [&](int x, int y, const Couleur& e, double k) {
        if (x >= 0 && x < cote && y < cote) travail[y * cote + x] = travail[y * cote + x] + e * (k * diffusion);
    };
    for (int y = 0; y < cote; ++y) {
        const bool droite = y % 2 == 0;
        const int s = droite ? 1 : -1;
        for (int n = 0; n < cote; ++n) {
            const int x = droite ? n : cote - 1 - n;
            const Couleur c = travail[y * cote + x];
            const int k = plus_proche(palette, c, poids_chroma_affectation);
            indices[y * cote + x] = k;
            const Couleur e = c - palette[static_cast<std::size_t>(k)];
            pousser(x + s, y, e, 7.0 / 16);
            pousser(x - s, y + 1, e, 3.0 / 16);
            pousser(x, y + 1, e, 5.0 / 16);
            pousser(x + s, y + 1, e, 1.0 / 16);
        }
    }
    return indices;
}

std::vector<std::uint8_t> icone(const std::vector<std::array<std::uint8_t, 3>>& palette_rvb,
                                const std::vector<int>& indices) {
    constexpr std::uint32_t taille_palette = nb_couleurs * 4;
    constexpr std::uint32_t taille_couleurs = cote * cote / 2;  // 4 bits par pixel
    constexpr std::uint32_t taille_masque = cote * (cote / 8);  // 1 bit par pixel, lignes de 4 octets
    constexpr std::uint32_t taille_image = 40 + taille_palette + taille_couleurs + taille_masque;

    std::vector<std::uint8_t> o;
    // ICONDIR
    taquin::ajouter_u16(o, 0);  // réservé
    taquin::ajouter_u16(o, 1);  // type : icône
    taquin::ajouter_u16(o, 1);  // une image
    // ICONDIRENTRY
    o.push_back(cote);
    o.push_back(cote);
    o.push_back(nb_couleurs);
    o.push_back(0);             // réservé
    taquin::ajouter_u16(o, 1);  // plans
    taquin::ajouter_u16(o, 4);  // bits par pixel
    taquin::ajouter_u32(o, taille_image);
    taquin::ajouter_u32(o, 6 + 16);  // l'image suit immédiatement
    // BITMAPINFOHEADER : la hauteur compte l'image et son masque.
    taquin::ajouter_u32(o, 40);
    taquin::ajouter_u32(o, cote);
    taquin::ajouter_u32(o, 2 * cote);
    taquin::ajouter_u16(o, 1);
    taquin::ajouter_u16(o, 4);
    taquin::ajouter_u32(o, 0);  // pas de compression
    taquin::ajouter_u32(o, taille_couleurs + taille_masque);
    taquin::ajouter_u32(o, 0);
    taquin::ajouter_u32(o, 0);
    taquin::ajouter_u32(o, 0);  // couleurs utilisées : toutes
    taquin::ajouter_u32(o, 0);
    // Palette BGRA, alpha à 0.
    for (const auto& c : palette_rvb) {
        o.push_back(c[2]);
        o.push_back(c[1]);
        o.push_back(c[0]);
        o.push_back(0);
    }
    // Couleurs, de bas en haut, pixel de gauche dans le demi-octet fort.
    for (int y = cote - 1; y >= 0; --y)
        for (int x = 0; x < cote; x += 2)
            o.push_back(static_cast<std::uint8_t>(indices[y * cote + x] << 4 | indices[y * cote + x + 1]));
    // Masque ET : tout à 0, l'icône est entièrement opaque.
    o.insert(o.end(), taille_masque, 0);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage : faire_icone <photo.bmp> <icone.ico>\n";
        return 2;
    }
    Image photo;
    std::string erreur;
    if (!lire_photo(argv[1], photo, erreur)) {
        std::cerr << "faire_icone : " << argv[1] << " : " << erreur << "\n";
        return 1;
    }

    std::vector<Couleur> petite = reduire(photo);
    for (Couleur& c : petite)
        c = vers_oklab({{vers_lineaire(c[0] * 255), vers_lineaire(c[1] * 255), vers_lineaire(c[2] * 255)}});
    std::vector<Couleur> palette = coupe_mediane(petite, nb_couleurs);
    affiner(palette, petite, 8);

    // La palette est arrondie en octets sRGB avant l'affectation, pour que
    // l'erreur diffusée soit celle des couleurs réellement écrites ; elle est
    // rangée du plus sombre au plus clair.
    std::sort(palette.begin(), palette.end(), [](const Couleur& a, const Couleur& b) { return a[0] < b[0]; });
    std::vector<std::array<std::uint8_t, 3>> palette_rvb;
    for (Couleur& c : palette) {
        const Couleur l = depuis_oklab(c);
        palette_rvb.push_back({vers_srgb(l[0]), vers_srgb(l[1]), vers_srgb(l[2])});
        const auto& o = palette_rvb.back();
        c = vers_oklab({{vers_lineaire(o[0]), vers_lineaire(o[1]), vers_lineaire(o[2])}});
    }
    const std::vector<int> indices = affecter(petite, palette);
    const std::vector<std::uint8_t> fichier = icone(palette_rvb, indices);

    std::ofstream f(argv[2], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(fichier.data()), static_cast<std::streamsize>(fichier.size()));
    f.close();
    if (!f) {
        std::cerr << "faire_icone : impossible d'écrire " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
