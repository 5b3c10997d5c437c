// Form1, l'unique fenêtre du jeu : deux cadres à la même place (le plateau
// avec ses 25 vues de pièces, et le modèle), la barre de progression du
// mélange, le découpeur d'image, le dialogue de fichier, les menus et leurs
// commandes. Module1 atteint ces contrôles par ControlesFenetre.
#pragma once

#include <QMainWindow>
#include <array>

#include "aleatoire.h"
#include "chargeur/a_part.h"
#include "chargeur/chemin_natif.h"
#include "controles_fenetre.h"
#include "decoupe_image.h"
#include "dialogue_ouverture.h"
#include "module1.h"
#include "place_fixe.h"

namespace taquin {

class BarreProgression;
class BoiteImage;
class CadreTitre;
class ElementMenu;
class Interactions;

class Form1 : public QMainWindow {
    Q_OBJECT

public:
    explicit Form1(Interactions& interactions, QWidget* parent = nullptr);
    ~Form1() override;

    Module1& module() { return Module1_; }
    Controles& controles() { return controles_; }
    bool apercu_clavier() const { return apercu_clavier_; }

    // Les contrôles déclarés, dans l'ordre de leur création.
    CadreTitre* Frame2;
    BoiteImage* pict_modèle;
    BarreProgression* prog_bar_mélange;
    DecoupeImage PictureClip1;
    DialogueOuverture CommonDialog1;
    CadreTitre* Frame1;
    std::array<BoiteImage*, Module1::nb_vues> Picture1;

    ElementMenu* mnu_fich_mélanger;
    ElementMenu* mnu_fich_montr_mod;
    ElementMenu* mnu_fich_quitt;
    ElementMenu* mnu_chge_photo;
    std::array<ElementMenu*, 7> mnu_découp_val;

    // Taille extérieure, en twips, telle que le moteur l'a fixée.
    float largeur_twips() const { return largeur_; }
    float hauteur_twips() const { return hauteur_; }
    void fixer_taille_twips(float largeur, float hauteur);

    // Ce que fait « Changer photo » du fichier choisi : l'image est lue, vérifiée
    // et mise à sa taille de jeu, puis une nouvelle partie commence. Rend false,
    // le joueur averti et la partie en place gardée, si rien n'a changé.
    // Le fichier est ouvert par les octets de son nom tels que le système les donne.
    bool changer_photo(const CheminNatif& chemin);
    bool changer_photo(const QString& chemin) { return changer_photo(CheminNatif(chemin)); }

    // Où commence la zone cliente sur l'écran.
    static constexpr float gauche_ecran = place_fixe::client_gauche;
    static constexpr float haut_ecran = place_fixe::client_haut;

    // Gestionnaires d'événements.
public slots:
    void Form_Load();
    void Form_KeyUp(Entier16 KeyCode, Entier16 Shift);
    void Picture1_Click(Entier16 Index);
    void mnu_fich_montr_mod_Click();
    void mnu_fich_quitt_Click();
    void mnu_chge_photo_Click();
    // moc ne lit pas les identifiants accentués : ces deux-là restent hors du
    // méta-objet, et se connectent comme les autres, par pointeur de fonction.
#ifndef Q_MOC_RUN
    void mnu_fich_mélanger_Click();
    void mnu_découp_val_Click(Entier16 Index);
#endif

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    // Une image déposée sur la fenêtre : « Changer photo » avec ce fichier.
    void dragEnterEvent(QDragEnterEvent* evenement) override;
    void dragMoveEvent(QDragMoveEvent* evenement) override;
    void dropEvent(QDropEvent* evenement) override;

private:
    void creer_controles();
    void creer_menus();

    Interactions& interactions_;
    AleatoireHorloge aleatoire_;
    ControlesFenetre controles_;
    Module1 Module1_;
    ChargeurAPart chargeur_;  // les photos du joueur, décodées hors du processus du jeu
    bool apercu_clavier_ = false;
    float largeur_ = 9210;
    float hauteur_ = 6045;
};

}  // namespace taquin
