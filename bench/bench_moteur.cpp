// Le moteur seul : Module1::melanger() (500 glissements) sur une fenêtre qui
// ne fait que garder ce qu'on lui dit, avec une source aléatoire déterministe
// bon marché, pour que le chiffre soit le coût propre du moteur.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "aleatoire.h"
#include "controles.h"
#include "module1.h"

namespace {

using namespace taquin;

struct Cellule : ObjetImage {};

// Les places et tailles des vues, en twips ; tout le reste est jeté. Une vue
// qui montre une cellule fait 54 x 45 pixels (une cellule de 52 x 43 et sa bordure).
class ControlesMesure : public Controles {
public:
    void fixer_form_largeur(float) override {}
    void fixer_form_hauteur(float) override {}
    void fixer_cadre_largeur(Cadre c, float t) override { cadre_l_[static_cast<int>(c)] = t; }
    void fixer_cadre_hauteur(Cadre c, float t) override { cadre_h_[static_cast<int>(c)] = t; }
    float lire_cadre_largeur(Cadre c) const override { return cadre_l_[static_cast<int>(c)]; }
    float lire_cadre_hauteur(Cadre c) const override { return cadre_h_[static_cast<int>(c)]; }
    void fixer_modele_gauche(float) override {}
    void fixer_modele_haut(float) override {}

    void fixer_vue_visible(Entier16, bool) override {}
    void fixer_vue_image(Entier16 k, Image) override {
        vue(k).largeur = 810;
        vue(k).hauteur = 675;
    }
    float lire_vue_largeur(Entier16 k) const override { return vue(k).largeur; }
    float lire_vue_hauteur(Entier16 k) const override { return vue(k).hauteur; }
    float lire_vue_gauche(Entier16 k) const override { return vue(k).gauche; }
    float lire_vue_haut(Entier16 k) const override { return vue(k).haut; }
    void fixer_vue_gauche(Entier16 k, float t) override { vue(k).gauche = t; }
    void fixer_vue_haut(Entier16 k, float t) override { vue(k).haut = t; }
    void fixer_vue_place(Entier16 k, float g, float h) override {
        vue(k).gauche = g;
        vue(k).haut = h;
    }

    void fixer_barre_largeur(float) override {}
    void fixer_barre_valeur(float v) override { benchmark::DoNotOptimize(barre_ = v); }
    void fixer_barre_visible(bool) override {}

    void fixer_decoupe_colonnes(Entier16) override {}
    void fixer_decoupe_lignes(Entier16) override {}
    Image lire_decoupe_cellule(Entier16) override { return cellule_; }

private:
    struct Vue {
        float gauche = 0, haut = 0, largeur = 4215, hauteur = 3615;
    };
    Vue& vue(Entier16 k) { return vues_[static_cast<std::size_t>(k.valeur())]; }
    const Vue& vue(Entier16 k) const { return vues_[static_cast<std::size_t>(k.valeur())]; }

    std::array<Vue, Module1::nb_vues> vues_{};
    float cadre_l_[2] = {0, 0}, cadre_h_[2] = {0, 0};
    float barre_ = 0;
    Image cellule_ = std::make_shared<Cellule>();
};

// xorshift64*, reparti de la même graine à chaque mélange.
class AleatoireFixe : public SourceAleatoire {
public:
    void reinitialiser() override { etat_ = 0x9E3779B97F4A7C15ull; }
    double tirer() override {
        etat_ ^= etat_ >> 12;
        etat_ ^= etat_ << 25;
        etat_ ^= etat_ >> 27;
        return static_cast<double>((etat_ * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
    }

private:
    std::uint64_t etat_ = 0x9E3779B97F4A7C15ull;
};

void melanger(benchmark::State& state) {
    ControlesMesure controles;
    AleatoireFixe aleatoire;
    Module1 m(controles, aleatoire);
    m.nouvelle_partie(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        m.melanger();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Module1::nb_etapes_melange);
    state.SetLabel("500 glissements, grille " + std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}
BENCHMARK(melanger)->Args({5, 5})->Args({4, 4})->Args({3, 3})->Unit(benchmark::kMicrosecond);

// Un clic qui fait glisser toute une ligne du plateau 5 x 5, aller et retour.
void cliquer_ligne(benchmark::State& state) {
    ControlesMesure controles;
    AleatoireFixe aleatoire;
    Module1 m(controles, aleatoire);
    m.nouvelle_partie(5, 5);
    for (auto _ : state) {
        m.cliquer_piece(4);  // ligne 1, colonne 5 : la suite de quatre glisse à gauche
        m.cliquer_piece(1);  // maintenant en colonne 1 : retour à droite
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(cliquer_ligne)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
