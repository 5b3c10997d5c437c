// Une imitation de la fenêtre : elle garde ce que le moteur fixe, met une vue à
// la taille de l'image qu'elle reçoit comme le font les vraies vues, et note
// chaque appel au journal.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "aleatoire.h"
#include "controles.h"

namespace taquin::essai {

// Stands in for a slicer cell. It carries the outer size a view showing it must take, and its cell
// number, which fixer_vue_image copies.
struct CelluleFausse : ObjetImage {
    CelluleFausse(float l, float h, int k) : largeur(l), hauteur(h), numero(k) {}
    float largeur;  // taille extérieure d'une vue qui la montre, en twips
    float hauteur;
    int numero;
};

// Until an image is set, a view keeps this 4215 x 3615 size, and cellule -1 marks that no cell is
// shown.
struct VueFausse {
    bool visible = true;
    float gauche = 0, haut = 0, largeur = 4215, hauteur = 3615;
    int cellule = -1;
};

// Keeps every value the engine sets in public fields that tests read or preset, and journals each
// setter call except fixer_barre_valeur.
class FauxControles : public Controles {
public:
    // Taille extérieure, en twips, d'une vue qui montre une cellule.
    float largeur_cellule = 810;
    float hauteur_cellule = 675;

    std::array<VueFausse, 25> vues;
    float form_l = 0, form_h = 0;
    float cadre_l[2] = {0, 0}, cadre_h[2] = {0, 0};
    // These are the starting values, and a layout replaces them, for example the model moves to
    // (200, 300).
    float modele_g = 600, modele_h = 840;
    float barre_l = 4935, barre_v = 0;
    bool barre_vue = false;
    std::vector<float> valeurs_barre;
    int colonnes = 0, lignes = 0;
    std::vector<std::string> journal;
    // Holds the view indices moved by fixer_vue_place, in call order, for the slide tests.
    std::vector<int> vues_deplacees;

    void fixer_form_largeur(float t) override {
        form_l = t;
        note("fixer_form_largeur", t);
    }
    void fixer_form_hauteur(float t) override {
        form_h = t;
        note("fixer_form_hauteur", t);
    }
    void fixer_cadre_largeur(Cadre c, float t) override {
        // int(c) indexes the two-entry arrays, and tests read entries 0 and 1.
        cadre_l[int(c)] = t;
        note("fixer_cadre_largeur", int(c), t);
    }
    void fixer_cadre_hauteur(Cadre c, float t) override {
        cadre_h[int(c)] = t;
        note("fixer_cadre_hauteur", int(c), t);
    }
    float lire_cadre_largeur(Cadre c) const override { return cadre_l[int(c)]; }
    float lire_cadre_hauteur(Cadre c) const override { return cadre_h[int(c)]; }
    void fixer_modele_gauche(float t) override {
        modele_g = t;
        note("fixer_modele_gauche", t);
    }
    void fixer_modele_haut(float t) override {
        modele_h = t;
        note("fixer_modele_haut", t);
    }

    void fixer_vue_visible(Entier16 k, bool v) override {
        vue(k).visible = v;
        note("fixer_vue_visible", k.valeur(), v);
    }
    void fixer_vue_image(Entier16 k, Image image) override {
        // A dynamic_cast to a reference throws std::bad_cast for any image that is not a
        // CelluleFausse. The view then takes the cell's size, as a real view fits its picture.
        const auto& c = dynamic_cast<const CelluleFausse&>(*image);
        vue(k).cellule = c.numero;
        vue(k).largeur = c.largeur;
        vue(k).hauteur = c.hauteur;
        note("fixer_vue_image", k.valeur(), c.numero);
    }
    float lire_vue_largeur(Entier16 k) const override { return vue(k).largeur; }
    float lire_vue_hauteur(Entier16 k) const override { return vue(k).hauteur; }
    float lire_vue_gauche(Entier16 k) const override { return vue(k).gauche; }
    float lire_vue_haut(Entier16 k) const override { return vue(k).haut; }
    void fixer_vue_gauche(Entier16 k, float t) override {
        vue(k).gauche = t;
        note("fixer_vue_gauche", k.valeur(), t);
    }
    void fixer_vue_haut(Entier16 k, float t) override {
        vue(k).haut = t;
        note("fixer_vue_haut", k.valeur(), t);
    }
    // Sets both coordinates in one call and records the index in vues_deplacees as well as in the
    // journal.
    void fixer_vue_place(Entier16 k, float g, float h) override {
        vue(k).gauche = g;
        vue(k).haut = h;
        vues_deplacees.push_back(k.valeur());
        note("fixer_vue_place", k.valeur(), g, h);
    }

    void fixer_barre_largeur(float t) override {
        barre_l = t;
        note("fixer_barre_largeur", t);
    }
    // This setter is not journaled, and every value is appended to valeurs_barre instead.
    void fixer_barre_valeur(float v) override {
        barre_v = v;
        valeurs_barre.push_back(v);
    }
    void fixer_barre_visible(bool v) override {
        barre_vue = v;
        note("fixer_barre_visible", v);
    }

    void fixer_decoupe_colonnes(Entier16 n) override {
        colonnes = n.valeur();
        note("fixer_decoupe_colonnes", colonnes);
    }
    void fixer_decoupe_lignes(Entier16 n) override {
        lignes = n.valeur();
        note("fixer_decoupe_lignes", lignes);
    }
    Image lire_decoupe_cellule(Entier16 k) override {
        // Each call builds a new cell from the current largeur_cellule and hauteur_cellule, so
        // later changes affect only cells read afterwards.
        return std::make_shared<CelluleFausse>(largeur_cellule, hauteur_cellule, k.valeur());
    }

    // at() throws std::out_of_range for an index outside 0..24.
    VueFausse& vue(Entier16 k) { return vues.at(static_cast<std::size_t>(k.valeur())); }
    const VueFausse& vue(Entier16 k) const { return vues.at(static_cast<std::size_t>(k.valeur())); }

    // Si le journal contient cet appel (par son nom), où que ce soit.
    bool a_appele(const std::string& nom) const {
        for (const auto& ligne : journal)
            if (ligne.rfind(nom + "(", 0) == 0) return true;
        return false;
    }

private:
    template <typename... A>
    void note(const char* nom, A... args) {
        std::string ligne = std::string(nom) + "(";
        const char* sep = "";
        ((ligne += sep + texte(args), sep = ", "), ...);
        journal.push_back(ligne + ")");
    }
    static std::string texte(bool b) { return b ? "vrai" : "faux"; }
    static std::string texte(int v) { return std::to_string(v); }
    static std::string texte(float v) {
        std::string s = std::to_string(v);
        // to_string writes six decimals. Trailing zeros are cut and then a bare point, so
        // 2830.000000 becomes "2830" and 300.500000 becomes "300.5".
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
};

// Tire une liste de nombres écrite d'avance, puis échoue bruyamment si on en demande davantage.
class AleatoireScripte : public SourceAleatoire {
public:
    // Values are served from the front in the order they were pushed.
    std::deque<double> tirages;
    int reinitialisations = 0;
    // Only counts calls and never refills tirages.
    void reinitialiser() override { ++reinitialisations; }
    double tirer() override {
        if (tirages.empty()) throw std::logic_error("plus de tirages prévus");
        double r = tirages.front();
        tirages.pop_front();
        return r;
    }
};

}  // namespace taquin::essai
