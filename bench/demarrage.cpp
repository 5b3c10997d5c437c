// Démarrage du processus entier, vu de l'extérieur : du lancement à la
// première image sur le serveur X, et la mémoire résidente à ce moment, pour
// le jeu et pour une fenêtre Qt nue d'autant de widgets, à tour de rôle (et, donné, le jeu
// d'une autre version, mesuré avec eux).
//
//   demarrage JEU FENETRE_NUE [TOURS [AUTRE_JEU]]
//
// Demande DISPLAY (tools/avec_xvfb lance un Xvfb). La première image d'un
// programme est là quand sa fenêtre principale (trouvée par _NET_WM_PID) est
// affichée et que ses pixels, relus avec XGetImage, montrent une fenêtre
// peinte : la plupart dessinés par-dessus le noir du serveur, et les
// nombreuses couleurs d'une image. Le même critère sert aux deux programmes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace {

using Horloge = std::chrono::steady_clock;

struct Mesure {
    double ms;
    long rss_ko;
};

std::optional<long> pid_de(Display* d, Window w, Atom net_wm_pid) {
    Atom type;
    int format;
    unsigned long n, reste;
    unsigned char* donnees = nullptr;
    if (XGetWindowProperty(d, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &reste, &donnees) != Success)
        return std::nullopt;
    std::optional<long> pid;
    if (donnees && type == XA_CARDINAL && format == 32 && n == 1) pid = *reinterpret_cast<long*>(donnees);
    if (donnees) XFree(donnees);
    return pid;
}

// La fenêtre principale affichée du processus, s'il y en a déjà une.
std::optional<Window> fenetre_de(Display* d, pid_t pid, Atom net_wm_pid) {
    Window racine, parent, *enfants = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &racine, &parent, &enfants, &n)) return std::nullopt;
    std::optional<Window> trouvee;
    for (unsigned int i = 0; i < n && !trouvee; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, enfants[i], &a) || a.map_state != IsViewable || a.override_redirect ||
            a.width < 100 || a.height < 100)
            continue;
        if (pid_de(d, enfants[i], net_wm_pid) == pid) trouvee = enfants[i];
    }
    if (enfants) XFree(enfants);
    return trouvee;
}

// Si les pixels de la fenêtre montrent une fenêtre peinte.
bool peinte(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    XImage* image =
        XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    long dessines = 0;
    std::unordered_set<unsigned long> couleurs;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y) & 0xffffffu;
            if (p != 0) ++dessines;
            if (couleurs.size() < 256) couleurs.insert(p);
        }
    XDestroyImage(image);
    return dessines * 10 >= static_cast<long>(a.width) * a.height * 8 && couleurs.size() >= 256;
}

long rss_ko(pid_t pid) {
    std::ifstream statut("/proc/" + std::to_string(pid) + "/status");
    std::string ligne;
    while (std::getline(statut, ligne))
        if (ligne.rfind("VmRSS:", 0) == 0) return std::atol(ligne.c_str() + 6);
    return -1;
}

// Les erreurs sur des fenêtres qui disparaissent entre deux requêtes sont attendues.
int ignorer_erreur(Display*, XErrorEvent*) { return 0; }

std::optional<Mesure> mesurer(Display* d, const char* programme) {
    const Atom net_wm_pid = XInternAtom(d, "_NET_WM_PID", False);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(programme), nullptr};

    const auto t0 = Horloge::now();
    pid_t pid;
    if (posix_spawn(&pid, programme, &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "demarrage : %s ne démarre pas\n", programme);
        return std::nullopt;
    }
    posix_spawn_file_actions_destroy(&actions);

    std::optional<Mesure> m;
    std::optional<Window> w;
    const auto limite = t0 + std::chrono::seconds(20);
    while (Horloge::now() < limite) {
        if (!w) w = fenetre_de(d, pid, net_wm_pid);
        if (w && peinte(d, *w)) {
            m = Mesure{std::chrono::duration<double, std::milli>(Horloge::now() - t0).count(), rss_ko(pid)};
            break;
        }
        int statut;
        if (waitpid(pid, &statut, WNOHANG) == pid) {
            std::fprintf(stderr, "demarrage : %s s'est arrêté avant de se montrer\n", programme);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (!m) std::fprintf(stderr, "demarrage : %s ne s'est pas montré en 20 s\n", programme);
    kill(pid, SIGTERM);
    int statut;
    waitpid(pid, &statut, 0);
    XSync(d, False);
    return m;
}

double mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage : demarrage JEU FENETRE_NUE [TOURS [AUTRE_JEU]]\n");
        return 2;
    }
    const int tours = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "demarrage : pas d'écran X (DISPLAY)\n");
        return 2;
    }
    XSetErrorHandler(ignorer_erreur);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    // Le jeu, la fenêtre nue et, s'il est donné, le jeu d'une autre version.
    std::vector<const char*> programmes = {argv[1], argv[2]};
    if (argc > 4) programmes.push_back(argv[4]);
    const std::size_t n = programmes.size();
    std::vector<std::vector<double>> temps(n), memoire(n);
    // Un démarrage de chacun non compté : le premier lit les fichiers sur le disque.
    for (const char* p : programmes)
        mesurer(d, p);
    for (int t = 0; t < tours; ++t)
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = (i + std::size_t(t)) % n;  // qui passe en premier tourne
            const auto m = mesurer(d, programmes[k]);
            if (!m) return 1;
            temps[k].push_back(m->ms);
            memoire[k].push_back(static_cast<double>(m->rss_ko) / 1024.0);
        }
    XCloseDisplay(d);

    const char* noms[3] = {"taquin", "fenêtre nue", "autre taquin"};
    std::printf("Démarrage jusqu'à la première image peinte, %d fois chacun, en alternance :\n", tours);
    for (std::size_t k = 0; k < n; ++k)
        std::printf("  %-12s : médiane %6.1f ms (min %6.1f, max %6.1f), mémoire résidente médiane %5.1f Mo\n", noms[k],
                    mediane(temps[k]), *std::min_element(temps[k].begin(), temps[k].end()),
                    *std::max_element(temps[k].begin(), temps[k].end()), mediane(memoire[k]));
    const double rapport = mediane(temps[0]) / mediane(temps[1]);
    const double mo = mediane(memoire[0]);
    std::printf("  rapport taquin / fenêtre nue : %.2f (objectif ≤ 1,15 : %s)\n", rapport,
                rapport <= 1.15 ? "atteint" : "NON atteint");
    std::printf("  mémoire du jeu : %.1f Mo (objectif ≤ 40 Mo : %s)\n", mo, mo <= 40.0 ? "atteint" : "NON atteint");
    if (n == 3)
        std::printf("  rapport autre taquin / fenêtre nue : %.2f\n", mediane(temps[2]) / mediane(temps[1]));
    return 0;
}
