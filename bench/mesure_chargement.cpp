// « Changer photo » mesuré dans le vrai jeu (pilote_chargement fenetre) : du choix du fichier
// au nouveau plateau peint, pour de grandes photos fabriquées ici, dans un dossier
// temporaire, face au plancher de la machine (le même pilote en mode « plancher », un
// processus qui charge à la même taille et découpe) et au chargeur seul (mode « nous »).
//
//   mesure_chargement PILOTE [TOURS [MOTIF [AUTRE_PILOTE]]]
//
// MOTIF : seulement les photos dont le nom le contient (« . » : toutes) ; AUTRE_PILOTE : le
// pilote d'une autre version du jeu, mesurée en alternance avec celui-ci.
//
// Chaque photo est chargée TOURS fois (5 par défaut) par chacun, en alternance, après un
// passage non compté de chacun qui met le fichier dans le cache du système. Rapporte la
// médiane du temps écoulé, le rapport au plancher et les pics de mémoire résidente (VmHWM,
// que le pilote donne en sortant : le ru_maxrss d'un fils lancé par posix_spawn compterait
// aussi la mémoire du père, qui a tenu les photos fabriquées).
//
// Le rapport au plancher est pris à chaque tour (le jeu et le plancher y passent l'un après
// l'autre) : sa médiane et son étendue d'un tour à l'autre, du premier au troisième quartile.
// Sur une machine partagée, il bouge d'un passage à l'autre : un objectif n'est dit atteint
// que si tout l'écart interquartile est en deçà, manqué que s'il est tout entier au-delà ;
// entre les deux, il est « indécis » (plus de tours, ou une machine plus calme, trancheront).
// De même pour la mémoire, sur le plus bas et le plus haut des pics.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "fabrique_heif.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Horloge = std::chrono::steady_clock;

struct Mesure {
    double ms;                 // le processus entier
    double mio;                // pic de mémoire résidente
    double ms_changement = 0;  // mode fenetre : « Changer photo » seul, du choix au plateau peint
    std::string taille;        // mode fenetre : la taille à laquelle la photo se joue
};

// Une « photo » : dégradés doux, motifs à plusieurs échelles et un léger grain, pour que les
// compresseurs y trouvent à peu près autant à coder que dans une vraie.
QImage fabriquer(int largeur, int hauteur) {
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    quint32 graine = 0x12345678;
    for (int y = 0; y < hauteur; ++y) {
        auto* ligne = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double fy = double(y) / hauteur;
        for (int x = 0; x < largeur; ++x) {
            const double fx = double(x) / largeur;
            graine = graine * 1664525u + 1013904223u;
            const int grain = int(graine >> 28) - 8;
            const double motif = 40 * std::sin(fx * 37 + 9 * std::sin(fy * 11)) * std::cos(fy * 23);
            const auto canal = [&](double v) { return std::clamp(int(v) + grain, 0, 255); };
            ligne[x] = qRgb(canal(60 + 150 * fx + motif), canal(40 + 170 * fy - motif / 2),
                            canal(200 - 120 * fx * fy + motif / 3));
        }
    }
    return image;
}

quint32 crc32(const QByteArray& octets) {
    quint32 crc = 0xFFFFFFFF;
    for (char c : octets) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Un morceau PNG : longueur, type, données, CRC, en gros-boutiste.
QByteArray morceau(const char* type, const std::vector<quint32>& valeurs) {
    QByteArray corps(type, 4);
    for (quint32 v : valeurs)
        for (int i = 3; i >= 0; --i)
            corps.append(char(v >> (8 * i)));
    QByteArray m;
    for (int i = 3; i >= 0; --i)
        m.append(char(quint32(corps.size() - 4) >> (8 * i)));
    m.append(corps);
    const quint32 crc = crc32(corps);
    for (int i = 3; i >= 0; --i)
        m.append(char(crc >> (8 * i)));
    return m;
}

// Le PNG d'un appareil ou d'un logiciel de retouche qui déclare gamma et primaires (gAMA,
// cHRM) au lieu de sRGB : Qt en fait un espace de couleur à convertir.
bool ecrire_png_gamma(const QImage& image, const QString& chemin) {
    if (!image.save(chemin, "PNG")) return false;
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray png = f.readAll();
    f.close();
    const QByteArray ajout =
        morceau("gAMA", {45455}) + morceau("cHRM", {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    png.insert(8 + 25, ajout);  // juste après IHDR
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(png) == png.size();
}

std::optional<Mesure> mesurer(const std::string& pilote, const char* mode, const QString& fichier,
                              const std::string& taille = {}) {
    const QByteArray chemin = QFile::encodeName(fichier);
    char* argv[] = {const_cast<char*>(pilote.c_str()), const_cast<char*>(mode), const_cast<char*>(chemin.constData()),
                    taille.empty() ? nullptr : const_cast<char*>(taille.c_str()), nullptr};
    int tube[2];
    if (pipe(tube) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tube[1], 1);
    posix_spawn_file_actions_addclose(&actions, tube[0]);
    const auto t0 = Horloge::now();
    pid_t pid;
    const int lance = posix_spawn(&pid, pilote.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(tube[1]);
    if (lance != 0) {
        close(tube[0]);
        return std::nullopt;
    }
    int statut = 0;
    const bool attendu = waitpid(pid, &statut, 0) == pid;
    const double ms = std::chrono::duration<double, std::milli>(Horloge::now() - t0).count();
    std::string sortie;
    char morceau[256];
    for (ssize_t n; (n = read(tube[0], morceau, sizeof morceau)) > 0;)
        sortie.append(morceau, size_t(n));
    close(tube[0]);
    if (!attendu || !WIFEXITED(statut) || WEXITSTATUS(statut) != 0 || sortie.empty()) {
        std::fprintf(stderr, "mesure_chargement : %s %s a échoué\n", mode, chemin.constData());
        return std::nullopt;
    }
    // Des lignes « taille LxH » et « ms T » (mode fenetre), puis le pic en kio.
    Mesure m;
    m.ms = ms;
    std::size_t debut = 0;
    while (debut < sortie.size()) {
        const std::size_t fin = std::min(sortie.find('\n', debut), sortie.size());
        const std::string ligne = sortie.substr(debut, fin - debut);
        if (ligne.rfind("taille ", 0) == 0)
            m.taille = ligne.substr(7);
        else if (ligne.rfind("ms ", 0) == 0)
            m.ms_changement = std::atof(ligne.c_str() + 3);
        else if (!ligne.empty())
            m.mio = std::atof(ligne.c_str()) / 1024.0;
        debut = fin + 1;
    }
    return m;
}

// Une photo de téléphone : HEIC en grille de tuiles de 512 pixels, ou AVIF d'un seul tenant.
bool ecrire_heif(const QImage& image, const QString& chemin, bool avif) {
    taquin::essai::PhotoHeif p;
    p.avif = avif;
    p.tuile = avif ? 0 : 512;
    p.qualite = 85;
    p.rapide = true;
    const QByteArray octets = taquin::essai::heif_de(image, p);
    QFile f(chemin);
    return !octets.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(octets) == octets.size();
}

// Un JPEG progressif (4:2:0, comme Qt l'écrit) : notre décodeur, face à libjpeg pour le plancher.
bool ecrire_jpeg_progressif(const QImage& image, const QString& chemin) {
    QImageWriter ecrivain(chemin, "JPEG");
    ecrivain.setQuality(90);
    ecrivain.setProgressiveScanWrite(true);
    return ecrivain.write(image);
}

// Un fond d'écran dessiné, comme ceux des bureaux : un dégradé, des vagues et des taches à demi
// transparentes en courbes de Bézier, une lueur floue.
bool ecrire_svg(int largeur, int hauteur, const QString& chemin) {
    QByteArray d = QStringLiteral(
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                       "<defs><linearGradient id=\"fond\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
                       "<stop offset=\"0\" stop-color=\"#1c2b4a\"/><stop offset=\"1\" stop-color=\"#6b2f5c\"/>"
                       "</linearGradient><filter id=\"flou\"><feGaussianBlur stdDeviation=\"40\"/></filter>"
                       "</defs><rect width=\"100%\" height=\"100%\" fill=\"url(#fond)\"/>"
                       "<circle cx=\"%3\" cy=\"%4\" r=\"%5\" fill=\"#f0a030\" opacity=\"0.5\" "
                       "filter=\"url(#flou)\"/>")
                       .arg(largeur)
                       .arg(hauteur)
                       .arg(largeur * 0.7)
                       .arg(hauteur * 0.3)
                       .arg(hauteur * 0.2)
                       .toUtf8();
    quint32 graine = 0x9e3779b9;
    const auto hasard = [&graine](int n) {
        graine = graine * 1664525u + 1013904223u;
        return int((graine >> 8) % quint32(n));
    };
    for (int k = 0; k < 24; ++k) {
        // Une vague d'un bord à l'autre, fermée par le bas de l'image.
        const int y0 = hauteur / 4 + k * hauteur / 40;
        QByteArray chemin_vague = "M0 " + QByteArray::number(y0);
        for (int x = 0; x < largeur; x += largeur / 6) {
            chemin_vague += " C" + QByteArray::number(x + largeur / 18) + " " +
                            QByteArray::number(y0 - hauteur / 8 + hasard(hauteur / 4)) + " " +
                            QByteArray::number(x + largeur / 9) + " " +
                            QByteArray::number(y0 - hauteur / 8 + hasard(hauteur / 4)) + " " +
                            QByteArray::number(x + largeur / 6) + " " + QByteArray::number(y0);
        }
        chemin_vague += " V" + QByteArray::number(hauteur) + " H0Z";
        d += "<path d=\"" + chemin_vague + "\" fill=\"#" + QByteArray::number(0x204060 + k * 0x060208, 16) +
             "\" fill-opacity=\"0.35\"/>";
    }
    for (int k = 0; k < 60; ++k) {
        d += "<ellipse cx=\"" + QByteArray::number(hasard(largeur)) + "\" cy=\"" + QByteArray::number(hasard(hauteur)) +
             "\" rx=\"" + QByteArray::number(10 + hasard(120)) + "\" ry=\"" + QByteArray::number(10 + hasard(80)) +
             "\" fill=\"#e8d0f0\" fill-opacity=\"0.12\"/>";
    }
    d += "</svg>\n";
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly) && f.write(d) == d.size();
}

// Le temps de rsvg-convert qui dessine le même fichier à la taille `taille` (« LxH ») et écrit
// son PNG, processus entier ; std::nullopt s'il échoue.
std::optional<double> mesurer_rsvg_convert(const QString& fichier, const std::string& taille) {
    const QByteArray chemin = QFile::encodeName(fichier);
    const std::string largeur = taille.substr(0, taille.find('x'));
    const std::string hauteur = taille.substr(taille.find('x') + 1);
    char programme[] = "rsvg-convert", w[] = "-w", h[] = "-h";
    char* argv[] = {programme,
                    w,
                    const_cast<char*>(largeur.c_str()),
                    h,
                    const_cast<char*>(hauteur.c_str()),
                    const_cast<char*>(chemin.constData()),
                    nullptr};
    // Le PNG sur sa sortie, jetée : rsvg-convert n'écrit pas dans /dev/null par -o.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto t0 = Horloge::now();
    pid_t pid;
    const int lance = posix_spawnp(&pid, programme, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (lance != 0) return std::nullopt;
    int statut = 0;
    if (waitpid(pid, &statut, 0) != pid || !WIFEXITED(statut) || WEXITSTATUS(statut) != 0) return std::nullopt;
    return std::chrono::duration<double, std::milli>(Horloge::now() - t0).count();
}

// Une photo JPEG XL comme l'exporte un appareil : cjxl (libjxl-tools), réglages par défaut
// (distance 1, effort 7), d'un PNG de la même image.
bool ecrire_jxl(const QImage& image, const QString& chemin) {
    const QString png = chemin + QStringLiteral(".png");
    if (!image.save(png, "PNG", 100)) return false;
    const QByteArray source = QFile::encodeName(png), sortie = QFile::encodeName(chemin);
    char* const args[] = {const_cast<char*>("cjxl"), const_cast<char*>(source.constData()),
                          const_cast<char*>(sortie.constData()), const_cast<char*>("--quiet"), nullptr};
    pid_t pid = 0;
    int statut = 1;
    const bool lance = posix_spawnp(&pid, "cjxl", nullptr, nullptr, args, environ) == 0;
    if (lance) waitpid(pid, &statut, 0);
    QFile::remove(png);
    return lance && WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
}

// Le quantile q (0 à 1) des valeurs, par interpolation entre les deux plus proches.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double position = q * double(v.size() - 1);
    const std::size_t bas = std::size_t(position);
    const std::size_t haut = std::min(bas + 1, v.size() - 1);
    return v[bas] + (position - double(bas)) * (v[haut] - v[bas]);
}

double mediane(const std::vector<double>& v) { return quantile(v, 0.5); }

// Un objectif jugé sur une étendue [bas, haut] de mesures : atteint si elle est toute en deçà
// de la borne, manqué si elle est toute au-delà, indécis sinon ; sur plusieurs photos, le
// moins bon des verdicts l'emporte (un manqué, puis un indécis) ; sans photo de la sorte
// (MOTIF), l'objectif n'est pas mesuré.
enum class Verdict { non_mesure, atteint, indecis, manque };

Verdict juger(double bas, double haut, double borne) {
    if (haut <= borne) return Verdict::atteint;
    if (bas > borne) return Verdict::manque;
    return Verdict::indecis;
}

void ajouter(Verdict& tous, Verdict v) { tous = std::max(tous, v); }

const char* texte(Verdict v) {
    switch (v) {
        case Verdict::non_mesure:
            return "non mesuré";
        case Verdict::atteint:
            return "atteint";
        case Verdict::manque:
            return "NON atteint";
        case Verdict::indecis:
            break;
    }
    return "indécis (l'étendue des mesures passe la borne)";
}

struct Photo {
    const char* nom;
    int largeur, hauteur;
    enum { jpeg, jpeg_progressif, bmp, png, heic, avif, svg, jxl } sorte;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage : mesure_chargement PILOTE [TOURS]\n");
        return 2;
    }
    const std::string pilote = argv[1];
    const int tours = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string pilote_avant = argc > 4 ? argv[4] : "";
    QTemporaryDir dossier;
    if (!dossier.isValid()) return 1;

    const Photo photos[] = {
        {"petite-640x480.bmp", 640, 480, Photo::bmp},
        {"photo-12mpx.jpg", 4000, 3000, Photo::jpeg},
        {"photo-48mpx.jpg", 8000, 6000, Photo::jpeg},
        {"progressif-24mpx.jpg", 6000, 4000, Photo::jpeg_progressif},
        {"photo-48mpx.bmp", 8000, 6000, Photo::bmp},
        {"photo-100mpx.bmp", 12000, 8334, Photo::bmp},
        {"photo-12mpx.png", 4000, 3000, Photo::png},
        {"photo-12mpx.heic", 4032, 3024, Photo::heic},
        {"photo-12mpx.avif", 4032, 3024, Photo::avif},
        {"fond-ecran.svg", 1920, 1080, Photo::svg},
        {"photo-12mpx.jxl", 4000, 3000, Photo::jxl},
    };
    std::printf("« Changer photo » dans le vrai jeu (Form1, écran offscreen de 1280 x 1024), du choix du\n");
    std::printf("fichier au nouveau plateau peint, face au plancher qui charge à la même taille et découpe\n");
    std::printf("les 16 cases dans son propre processus ; le chargeur seul (« chargeur ») en regard.\n");
    std::printf("Médiane de %d passages de chacun, en alternance ; « jeu entier » : le processus du jeu,\n", tours);
    std::printf("démarrage et photo intégrée compris. Rapport : médiane des rapports de chaque tour, entre\n");
    std::printf("crochets son premier et son troisième quartile ; pic du jeu : le plus bas et le plus haut.\n\n");
    std::printf("  %-17s %-11s %-10s %9s %9s %9s %19s %19s %11s %10s\n", "fichier", "pixels", "jouée", "changer",
                "chargeur", "plancher", "rapport [q1 - q3]", "pic jeu (min-max)", "pic plan.", "jeu entier");
    Verdict jpeg_bmp_vite = Verdict::non_mesure, jpeg_bmp_leger = Verdict::non_mesure, png_vite = Verdict::non_mesure,
            heif_vite = Verdict::non_mesure, heif_leger = Verdict::non_mesure, svg_vite = Verdict::non_mesure,
            jxl_vite = Verdict::non_mesure;
    for (const Photo& p : photos) {
        if (argc > 3 && !std::strstr(p.nom, argv[3])) continue;  // seulement les photos nommées
        const QString chemin = dossier.filePath(QString::fromLatin1(p.nom));
        if (p.sorte == Photo::svg) {
            if (!ecrire_svg(p.largeur, p.hauteur, chemin)) {
                std::fprintf(stderr, "mesure_chargement : %s ne s'écrit pas\n", p.nom);
                return 1;
            }
        } else {
            const QImage image = fabriquer(p.largeur, p.hauteur);
            const bool ecrit = p.sorte == Photo::png   ? ecrire_png_gamma(image, chemin)
                               : p.sorte == Photo::bmp ? image.save(chemin, "BMP")
                               : p.sorte == Photo::heic || p.sorte == Photo::avif
                                   ? ecrire_heif(image, chemin, p.sorte == Photo::avif)
                               : p.sorte == Photo::jxl             ? ecrire_jxl(image, chemin)
                               : p.sorte == Photo::jpeg_progressif ? ecrire_jpeg_progressif(image, chemin)
                                                                   : image.save(chemin, "JPEG", 90);
            if (!ecrit) {
                std::fprintf(stderr, "mesure_chargement : %s ne s'écrit pas\n", p.nom);
                return 1;
            }
        }
        // Un premier passage de chacun, non compté, met le fichier dans le cache du système ;
        // celui du jeu dit à quelle taille la photo se joue, que les deux autres visent.
        const auto essai = mesurer(pilote, "fenetre", chemin);
        if (!essai || essai->taille.empty()) return 1;
        const std::string taille = essai->taille;
        // Le quatrième, s'il est donné : « Changer photo » d'une autre version du jeu, en alternance
        // avec les trois autres, pour comparer deux versions dans une même mesure.
        const char* modes[4] = {"fenetre", "nous", "plancher", "fenetre"};
        const int n_modes = pilote_avant.empty() ? 3 : 4;
        std::vector<double> temps[4], pics[4], jeu_entier;
        for (const char* mode : {modes[1], modes[2]})
            if (!mesurer(pilote, mode, chemin, taille)) return 1;
        if (n_modes == 4 && !mesurer(pilote_avant, "fenetre", chemin)) return 1;
        for (int t = 0; t < tours; ++t)
            for (int i = 0; i < n_modes; ++i) {
                const int k = (i + t) % n_modes;  // qui passe en premier tourne
                const bool fenetre = k == 0 || k == 3;
                const auto m =
                    mesurer(k == 3 ? pilote_avant : pilote, modes[k], chemin, fenetre ? std::string() : taille);
                if (!m) return 1;
                temps[k].push_back(fenetre ? m->ms_changement : m->ms);
                pics[k].push_back(m->mio);
                if (k == 0) jeu_entier.push_back(m->ms);
            }
        // Un dessin : rsvg-convert aussi, à la même taille, en alternance avec le chargeur seul.
        std::vector<double> temps_rsvg, temps_nous_rsvg;
        if (p.sorte == Photo::svg) {
            for (int t = 0; t < tours; ++t) {
                const auto r = mesurer_rsvg_convert(chemin, taille);
                const auto m = mesurer(pilote, "nous", chemin, taille);
                if (!r || !m) return 1;
                temps_rsvg.push_back(*r);
                temps_nous_rsvg.push_back(m->ms);
            }
        }
        QFile::remove(chemin);
        const double jeu = mediane(temps[0]), chargeur = mediane(temps[1]), plancher = mediane(temps[2]);
        std::vector<double> rapports;
        for (int t = 0; t < tours; ++t)
            rapports.push_back(temps[0][std::size_t(t)] / temps[2][std::size_t(t)]);
        const double rapport = mediane(rapports), rapport_bas = quantile(rapports, 0.25),
                     rapport_haut = quantile(rapports, 0.75);
        const double pic_bas = *std::min_element(pics[0].begin(), pics[0].end());
        const double pic = *std::max_element(pics[0].begin(), pics[0].end());
        const double pic_plancher = *std::max_element(pics[2].begin(), pics[2].end());
        std::printf(
            "  %-17s %5dx%-5d %-10s %6.0f ms %6.0f ms %6.0f ms %5.2f [%4.2f - %4.2f] %7.1f - %5.1f Mio"
            " %7.1f Mio %7.0f ms\n",
            p.nom, p.largeur, p.hauteur, taille.c_str(), jeu, chargeur, plancher, rapport, rapport_bas, rapport_haut,
            pic_bas, pic, pic_plancher, mediane(jeu_entier));
        if (n_modes == 4) {
            std::printf("  %-17s l'autre version : « Changer photo » %6.0f ms, pic %7.1f Mio\n", "", mediane(temps[3]),
                        *std::max_element(pics[3].begin(), pics[3].end()));
        }
        // La mémoire : sous 100 Mio, soit au plus 99,95 au dixième près.
        if (p.sorte == Photo::svg) {
            std::vector<double> rapports_rsvg;
            for (std::size_t i = 0; i < std::min(temps_nous_rsvg.size(), temps_rsvg.size()); ++i)
                rapports_rsvg.push_back(temps_nous_rsvg[i] / temps_rsvg[i]);
            const double bas = quantile(rapports_rsvg, 0.25), haut = quantile(rapports_rsvg, 0.75);
            std::printf(
                "  %-17s rsvg-convert à la même taille, PNG écrit : %6.0f ms ; le chargeur seul : %6.0f ms ; "
                "rapport %.2f [%4.2f - %4.2f]\n",
                "", mediane(temps_rsvg), mediane(temps_nous_rsvg), mediane(rapports_rsvg), bas, haut);
            ajouter(svg_vite, juger(bas, haut, 1.2));
        } else if (p.sorte == Photo::png) {
            ajouter(png_vite, juger(rapport_bas, rapport_haut, 1.0));
        } else if (p.sorte == Photo::jxl) {
            ajouter(jxl_vite, juger(rapport_bas, rapport_haut, 1.2));
        } else if (p.sorte == Photo::heic || p.sorte == Photo::avif) {
            ajouter(heif_vite, juger(rapport_bas, rapport_haut, 1.2));
            ajouter(heif_leger, juger(pic_bas, pic, 99.95));
        } else {
            ajouter(jpeg_bmp_vite, juger(rapport_bas, rapport_haut, 1.5));
            ajouter(jpeg_bmp_leger, juger(pic_bas, pic, 99.95));
        }
        std::fflush(stdout);
    }
    std::printf("\n  JPEG et BMP à 1,5 fois leur plancher au plus : %s\n", texte(jpeg_bmp_vite));
    std::printf("  JPEG et BMP sous 100 Mio de mémoire résidente : %s\n", texte(jpeg_bmp_leger));
    std::printf("  PNG pas plus lent que la lecture entière de Qt et sa mise à l'échelle : %s\n", texte(png_vite));
    std::printf("  HEIC et AVIF à 1,2 fois le décodage de libheif au plus : %s\n", texte(heif_vite));
    std::printf("  HEIC et AVIF sous 100 Mio de mémoire résidente : %s\n", texte(heif_leger));
    std::printf("  Fond d'écran SVG à 1,2 fois rsvg-convert au plus : %s\n", texte(svg_vite));
    std::printf("  JPEG XL à 1,2 fois le décodage de djxl (libjxl) au plus : %s\n", texte(jxl_vite));
    return 0;
}
