// Form1, l'unique fenêtre du jeu : deux cadres à la même place (le plateau
// avec ses 25 vues de pièces, et le modèle), la barre de progression du
// mélange, le découpeur d'image, le dialogue de fichier et les menus. C'est la
// fenêtre du moteur : Module1 atteint les contrôles par les opérations
// Controles ci-dessous.
#pragma once

#include <QMainWindow>
#include <array>

#include "aleatoire.h"
#include "controles.h"
#include "decoupe_image.h"
#include "dialogue_ouverture.h"
#include "module1.h"

class QGroupBox;

namespace taquin {

class BarreProgression;
class BoiteImage;
class ElementMenu;
class Interactions;

class Form1 : public QMainWindow, public Controles {
    Q_OBJECT

public:
    explicit Form1(Interactions& interactions, QWidget* parent = nullptr);
    ~Form1() override;

    // Gestionnaires d'événements.
    void Form_Load();
    void Form_KeyUp(Entier16 KeyCode, Entier16 Shift);
    void Picture1_Click(Entier16 Index);
    void mnu_fich_mélanger_Click();
    void mnu_fich_montr_mod_Click();
    void mnu_fich_quitt_Click();
    void mnu_chge_photo_Click();
    void mnu_découp_val_Click(Entier16 Index);

    Module1& module() { return Module1_; }
    bool apercu_clavier() const { return apercu_clavier_; }

    // Les contrôles déclarés, dans l'ordre de leur création.
    QGroupBox* Frame2;
    BoiteImage* pict_modèle;
    BarreProgression* prog_bar_mélange;
    DecoupeImage PictureClip1;
    DialogueOuverture CommonDialog1;
    QGroupBox* Frame1;
    std::array<BoiteImage*, Module1::nb_vues> Picture1;

    ElementMenu* mnu_fich_mélanger;
    ElementMenu* mnu_fich_montr_mod;
    ElementMenu* mnu_fich_quitt;
    ElementMenu* mnu_chge_photo;
    std::array<ElementMenu*, 7> mnu_découp_val;

    // Controles : ce que le moteur fait à la fenêtre, en twips.
    void fixer_form_largeur(float twips) override;
    void fixer_form_hauteur(float twips) override;
    void fixer_cadre_largeur(Cadre, float twips) override;
    void fixer_cadre_hauteur(Cadre, float twips) override;
    float lire_cadre_largeur(Cadre) const override;
    float lire_cadre_hauteur(Cadre) const override;
    void fixer_modele_gauche(float twips) override;
    void fixer_modele_haut(float twips) override;
    void fixer_vue_visible(Entier16 k, bool visible) override;
    void fixer_vue_image(Entier16 k, Image image) override;
    float lire_vue_largeur(Entier16 k) const override;
    float lire_vue_hauteur(Entier16 k) const override;
    float lire_vue_gauche(Entier16 k) const override;
    float lire_vue_haut(Entier16 k) const override;
    void fixer_vue_gauche(Entier16 k, float twips) override;
    void fixer_vue_haut(Entier16 k, float twips) override;
    void fixer_vue_place(Entier16 k, float gauche, float haut) override;
    void fixer_barre_largeur(float twips) override;
    void fixer_barre_valeur(float valeur) override;
    void fixer_barre_visible(bool visible) override;
    void fixer_decoupe_colonnes(Entier16 n) override;
    void fixer_decoupe_lignes(Entier16 n) override;
    Image lire_decoupe_cellule(Entier16 k) override;

    float largeur_twips() const { return largeur_; }
    float hauteur_twips() const { return hauteur_; }

    // Où commence la zone cliente sur l'écran.
    static constexpr float gauche_ecran = 1605;
    static constexpr float haut_ecran = 1770;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void creer_controles();
    void creer_menus();
    void appliquer_taille();
    QGroupBox* cadre(Cadre c) const { return c == Cadre::Frame1 ? Frame1 : Frame2; }
    BoiteImage* vue(Entier16 k) const { return Picture1.at(static_cast<std::size_t>(k.valeur())); }
    template <typename F>
    void sans_perte(F&& commande);

    Interactions& interactions_;
    AleatoireHorloge aleatoire_;
    Module1 Module1_;
    bool apercu_clavier_ = false;
    float largeur_ = 9210;
    float hauteur_ = 6045;
    std::array<float, 2> largeur_cadre_{};
    std::array<float, 2> hauteur_cadre_{};
};

}  // namespace taquin
