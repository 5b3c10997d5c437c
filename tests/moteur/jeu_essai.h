// Une partie sur la fausse fenêtre, avec des aides pour fixer une grille et lire le plateau.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "faux_controles.h"
#include "module1.h"

namespace taquin::essai {

struct Jeu {
    FauxControles c;
    AleatoireScripte a;
    Module1 m{c, a};

    // Lignes d'abord, comme dans le menu des grilles : grille(5, 4), c'est 5 lignes de 4.
    void grille(int lignes, int colonnes) { m.nouvelle_partie(lignes, colonnes); }

    std::vector<int> ligne(int i) const {
        std::vector<int> r;
        for (int j = 1; j <= m.tab_jeu.colonnes(); ++j)
            r.push_back(m.tab_jeu(i, j).valeur());
        return r;
    }
    std::vector<int> colonne(int j) const {
        std::vector<int> r;
        for (int i = 1; i <= m.tab_jeu.lignes(); ++i)
            r.push_back(m.tab_jeu(i, j).valeur());
        return r;
    }
    std::vector<int> plateau() const {
        std::vector<int> r;
        for (int i = 1; i <= m.tab_jeu.lignes(); ++i)
            for (int v : ligne(i))
                r.push_back(v);
        return r;
    }
};

// Le plateau contient une fois -1 et une fois chaque pièce 1..nb_cases-1,
// chaque vue visible est exactement à la place de sa case (pas entiers), et
// la vue 0 comme celles de nb_cases à 24 sont cachées.
inline ::testing::AssertionResult plateau_coherent(const Module1& m, const FauxControles& c) {
    std::multiset<int> vu;
    for (int i = 1; i <= m.tab_jeu.lignes(); ++i)
        for (int k = 1; k <= m.tab_jeu.colonnes(); ++k) {
            const int t = m.tab_jeu(i, k).valeur();
            vu.insert(t);
            if (t == -1) continue;
            const VueFausse& v = c.vues.at(static_cast<std::size_t>(t));
            const float g = static_cast<float>((k - 1) * m.larg_case.valeur() + 200);
            const float h = static_cast<float>((i - 1) * m.haut_case + 300);
            if (!v.visible || v.gauche != g || v.haut != h)
                return ::testing::AssertionFailure()
                       << "la pièce " << t << " de la case (" << i << ", " << k << ") est en (" << v.gauche << ", "
                       << v.haut << "), attendue en (" << g << ", " << h << ")";
        }
    std::multiset<int> attendu{-1};
    for (int t = 1; t < m.nb_cases.valeur(); ++t)
        attendu.insert(t);
    if (vu != attendu) return ::testing::AssertionFailure() << "le plateau n'est pas une permutation";
    for (int t = 0; t < Module1::nb_vues; ++t)
        if ((t == 0 || t >= m.nb_cases.valeur()) && c.vues[static_cast<std::size_t>(t)].visible)
            return ::testing::AssertionFailure() << "la vue " << t << " devrait être cachée";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult plateau_coherent(const Jeu& j) { return plateau_coherent(j.m, j.c); }

}  // namespace taquin::essai
