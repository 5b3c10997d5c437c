// La commande « Mélanger » entière sur la grille 5 x 5, dans la vraie fenêtre
// sur un vrai serveur X (xcb), la barre de progression peignant le plateau au
// fur et à mesure.
//
//   bench_melanger_fenetre [REPETITIONS]
//
// Demande DISPLAY (tools/avec_xvfb lance un Xvfb). Rapporte le temps écoulé de
// la commande (médiane, min, max), le temps jusqu'à ce que sa dernière image
// soit remise au serveur, et combien de fois la barre a forcé une peinture.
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

// Les vrais dialogues, sauf qu'un message (qui ne vient que si une commande
// échoue) arrête la mesure au lieu d'attendre un clic que personne ne donnera.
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

// Jusqu'à ce qu'il ne reste rien à faire : les peintures en attente, les réponses du serveur.
void laisser_peindre() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// La pause d'un joueur entre deux commandes, la boucle d'événements tournant :
// plus longue que l'image de la barre, pour que chaque commande démarre comme
// en cours de partie.
void pause_joueur() {
    const auto fin = Horloge::now() + std::chrono::milliseconds(60);
    while (Horloge::now() < fin)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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

    // Une commande non comptée : les premières peintures remplissent les caches.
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
    std::printf("Mélanger, grille 5x5, fenêtre peinte (xcb, %s), %d fois :\n",
                qPrintable(qEnvironmentVariable("DISPLAY")), repetitions);
    std::printf("  commande           : médiane %6.2f ms, min %6.2f ms, max %6.2f ms\n", med,
                *std::min_element(commande.begin(), commande.end()),
                *std::max_element(commande.begin(), commande.end()));
    std::printf("  jusqu'à l'image    : médiane %6.2f ms, min %6.2f ms, max %6.2f ms\n", mediane(jusqu_a_l_image),
                *std::min_element(jusqu_a_l_image.begin(), jusqu_a_l_image.end()),
                *std::max_element(jusqu_a_l_image.begin(), jusqu_a_l_image.end()));
    std::printf("  peintures forcées  : médiane %d, min %d, max %d par commande (total %d)\n", mediane(peintures),
                *std::min_element(peintures.begin(), peintures.end()),
                *std::max_element(peintures.begin(), peintures.end()), f.prog_bar_mélange->nb_peintures_forcees());
    const bool barre_vue = *std::min_element(peintures.begin(), peintures.end()) > 0;
    std::printf("  objectif ≤ 60 ms, barre vue en marche : %s (médiane %.2f ms, barre %s)\n",
                med <= 60.0 && barre_vue ? "atteint" : "NON atteint", med,
                barre_vue ? "peinte à chaque commande" : "pas peinte à chaque commande");
    return 0;
}
