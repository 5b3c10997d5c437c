// The whole "Mélanger" command on the 5 x 5 grid, in the real window on a
// real X server (xcb), with the progress bar painting the board as it goes.
//
//   bench_melanger_fenetre [REPETITIONS]
//
// Needs DISPLAY (lancer_mesures starts an Xvfb). Reports the wall time of
// the command (median, min, max), the time until its last frame is handed
// to the server, and how many times the bar forced a repaint.
#include <QApplication>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "barre_progression.h"
#include "form1.h"
#include "interactions.h"

namespace {

// The real dialogs, except that a message (which only comes when a command
// fails) ends the measurement instead of waiting for a click nobody gives.
class InteractionsMesure : public taquin::InteractionsQt {
public:
    void message(QWidget*, const QString& titre, const QString& texte, Icone) override {
        std::fprintf(stderr, "bench_melanger_fenetre : message inattendu « %s » : %s\n", qPrintable(titre),
                     qPrintable(texte));
        std::exit(1);
    }
};

using Horloge = std::chrono::steady_clock;
double ms(Horloge::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename T>
T mediane(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Until nothing is left to do: the pending paints, the server's replies.
void laisser_peindre() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A player's pause between two commands, the event loop running: longer
// than the bar's frame, so that each command starts as it would in play.
void pause_joueur() {
    const auto fin = Horloge::now() + std::chrono::milliseconds(60);
    while (Horloge::now() < fin) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);

    InteractionsMesure interactions;
    taquin::Form1 f(interactions);
    f.Form_Load();
    f.show();
    const auto limite = Horloge::now() + std::chrono::seconds(20);
    while (!(f.windowHandle() && f.windowHandle()->isExposed())) {
        if (Horloge::now() > limite) {
            std::fprintf(stderr, "bench_melanger_fenetre : la fenêtre n'est jamais exposée\n");
            return 1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    f.mnu_découp_val_Click(6);  // 5x5
    laisser_peindre();

    // One command not counted: the first paints fill caches.
    f.mnu_fich_mélanger_Click();
    laisser_peindre();

    std::vector<double> commande, jusqu_a_l_image;
    std::vector<int> peintures;
    for (int r = 0; r < repetitions; ++r) {
        pause_joueur();
        const int avant = f.prog_bar_mélange->nb_peintures_forcees();
        const auto t0 = Horloge::now();
        f.mnu_fich_mélanger_Click();
        const auto t1 = Horloge::now();
        laisser_peindre();
        const auto t2 = Horloge::now();
        commande.push_back(ms(t1 - t0));
        jusqu_a_l_image.push_back(ms(t2 - t0));
        peintures.push_back(f.prog_bar_mélange->nb_peintures_forcees() - avant);
    }

    const double med = mediane(commande);
    std::printf("Mélanger, grille 5x5, fenêtre peinte (xcb, %s), %d fois :\n", qPrintable(qEnvironmentVariable("DISPLAY")),
                repetitions);
    std::printf("  commande           : médiane %6.2f ms, min %6.2f ms, max %6.2f ms\n", med,
                *std::min_element(commande.begin(), commande.end()), *std::max_element(commande.begin(), commande.end()));
    std::printf("  jusqu'à l'image    : médiane %6.2f ms, min %6.2f ms, max %6.2f ms\n", mediane(jusqu_a_l_image),
                *std::min_element(jusqu_a_l_image.begin(), jusqu_a_l_image.end()),
                *std::max_element(jusqu_a_l_image.begin(), jusqu_a_l_image.end()));
    std::printf("  peintures forcées  : médiane %d, min %d, max %d par commande (total %d)\n", mediane(peintures),
                *std::min_element(peintures.begin(), peintures.end()), *std::max_element(peintures.begin(), peintures.end()),
                f.prog_bar_mélange->nb_peintures_forcees());
    const bool barre_vue = *std::min_element(peintures.begin(), peintures.end()) > 0;
    std::printf("  objectif ≤ 60 ms, barre vue en marche : %s (médiane %.2f ms, barre %s)\n",
                med <= 60.0 && barre_vue ? "atteint" : "NON atteint", med,
                barre_vue ? "peinte à chaque commande" : "pas peinte à chaque commande");
    return 0;
}
