#include "form1.h"

#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWindow>

#include "barre_progression.h"
#include "boite_image.h"
#include "chargeur/image.h"
#include "element_menu.h"
#include "grilles.h"
#include "image_qt.h"
#include "interactions.h"
#include "mise_a_echelle.h"
#include "ressources.h"
#include "twips.h"

namespace taquin {

namespace {

const QString titre_a_propos = QStringLiteral("A propos...");
const QString texte_a_propos = QStringLiteral("Ce jeu a été fabriqué par Vorlaine.");
const QString filtre_photos = QStringLiteral("bitmaps (*.bmp)|*.bmp");

QImage image_incluse(const char* chemin) {
    QImage image(QString::fromLatin1(chemin));
    if (image.isNull()) throw std::runtime_error(std::string("image incluse illisible : ") + chemin);
    return image;
}

void placer(QWidget* w, float gauche, float haut, float largeur, float hauteur) {
    w->setGeometry(en_pixels(gauche), en_pixels(haut), en_pixels(largeur), en_pixels(hauteur));
}

}  // namespace

Form1::Form1(Interactions& interactions, QWidget* parent)
    : QMainWindow(parent), CommonDialog1(interactions, this), interactions_(interactions), Module1_(*this, aleatoire_) {
    setWindowTitle(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QString::fromLatin1(ressources::icone)));
    // Bordure simple fixe : une case de fermeture et le menu de la fenêtre, ni réduction ni agrandissement.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    creer_controles();
    creer_menus();
    appliquer_taille();
}

Form1::~Form1() = default;

void Form1::creer_controles() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    Frame2 = new QGroupBox(QStringLiteral("Modèle "), client);
    placer(Frame2, 400, 100, 5415, 4575);
    largeur_cadre_[1] = 5415;
    hauteur_cadre_[1] = 4575;
    Frame2->hide();

    pict_modèle = new BoiteImage(BoiteImage::Bordure::Relief, Frame2);
    pict_modèle->placer(600, 840);
    pict_modèle->definir_image(image_incluse(ressources::photographie_modele));
    pict_modèle->setCursor(Qt::ForbiddenCursor);

    prog_bar_mélange = new BarreProgression(client);
    placer(prog_bar_mélange, 400, 0, 4935, 135);
    prog_bar_mélange->hide();

    PictureClip1.definir_source(image_incluse(ressources::photographie_tuiles));

    Frame1 = new QGroupBox(QStringLiteral("Photographie ... "), client);
    placer(Frame1, 400, 100, 4935, 4335);
    largeur_cadre_[0] = 4935;
    hauteur_cadre_[0] = 4335;

    for (int k = 0; k < Module1::nb_vues; ++k) {
        auto* vue = new BoiteImage(BoiteImage::Bordure::Plate, Frame1);
        vue->placer(120 + 15 * k, 240 + 15 * k);  // jamais vue : la première disposition la déplace
        vue->resize(en_pixels(4215), en_pixels(3615));
        vue->setBackgroundRole(QPalette::Base);
        vue->setForegroundRole(QPalette::Text);
        vue->setCursor(Qt::SizeAllCursor);
        vue->setFocusPolicy(Qt::StrongFocus);
        connect(vue, &BoiteImage::clique, this, [this, k] { Picture1_Click(k); });
        Picture1[static_cast<std::size_t>(k)] = vue;
    }
    pict_modèle->setFocusPolicy(Qt::StrongFocus);

    // Ordre de tabulation : les vues du plateau, la barre, puis le modèle.
    QWidget* precedent = Frame1;
    for (BoiteImage* vue : Picture1) {
        setTabOrder(precedent, vue);
        precedent = vue;
    }
    setTabOrder(precedent, prog_bar_mélange);
    setTabOrder(prog_bar_mélange, Frame2);
    setTabOrder(Frame2, pict_modèle);
}

void Form1::creer_menus() {
    QMenu* mnu_fichier = menuBar()->addMenu(QStringLiteral("Fichier"));
    mnu_fich_mélanger = new ElementMenu(QStringLiteral("Mélanger"), this);
    mnu_fich_montr_mod = new ElementMenu(QStringLiteral("Montrer modèle"), this);
    mnu_fich_quitt = new ElementMenu(QStringLiteral("Quitter"), this);
    for (ElementMenu* e : {mnu_fich_mélanger, mnu_fich_montr_mod, mnu_fich_quitt})
        mnu_fichier->addAction(e->action());

    QMenu* mnu_options = menuBar()->addMenu(QStringLiteral("Options"));
    mnu_chge_photo = new ElementMenu(QStringLiteral("Changer photo"), this);
    mnu_options->addAction(mnu_chge_photo->action());
    QMenu* mnu_decoupage = mnu_options->addMenu(QStringLiteral("Découpage"));
    for (std::size_t i = 0; i < grilles.size(); ++i) {
        auto* e = new ElementMenu(QString::fromLatin1(grilles[i].libelle), this);
        mnu_decoupage->addAction(e->action());
        connect(e, &ElementMenu::clic, this, [this, i] { mnu_découp_val_Click(static_cast<int>(i)); });
        mnu_découp_val[i] = e;
    }
    mnu_découp_val[1]->cocher(true);

    connect(mnu_fich_mélanger, &ElementMenu::clic, this, &Form1::mnu_fich_mélanger_Click);
    connect(mnu_fich_montr_mod, &ElementMenu::clic, this, &Form1::mnu_fich_montr_mod_Click);
    connect(mnu_fich_quitt, &ElementMenu::clic, this, &Form1::mnu_fich_quitt_Click);
    connect(mnu_chge_photo, &ElementMenu::clic, this, &Form1::mnu_chge_photo_Click);
}

// ---- Événements -------------------------------------------------------------

void Form1::Form_Load() {
    // Aperçu clavier : chaque événement de touche atteint la fenêtre avant le contrôle qui a le focus.
    create();
    windowHandle()->installEventFilter(this);
    apercu_clavier_ = true;

    Module1_.nb_col = 4;
    Module1_.nb_lig = 4;
    Module1_.nb_cases = (Module1_.nb_lig * Module1_.nb_col).entier16();
    Module1_.nouvelle_partie();

    // La zone cliente à sa place fixe sur l'écran.
    const int menu = menuBar()->heightForWidth(width());
    move(en_pixels(gauche_ecran), en_pixels(haut_ecran) - menu);
}

void Form1::Form_KeyUp(Entier16 KeyCode, Entier16 Shift) {
    if (KeyCode == 77 && Shift == 2)
        interactions_.message(this, titre_a_propos, texte_a_propos, Interactions::Icone::Aucune);
}

bool Form1::eventFilter(QObject* objet, QEvent* evenement) {
    if (objet == windowHandle() && evenement->type() == QEvent::KeyRelease) {
        const auto* touche = static_cast<QKeyEvent*>(evenement);
        if (!touche->isAutoRepeat()) {
            const Qt::KeyboardModifiers m = touche->modifiers();
            const int etat =
                (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
            const int code = touche->key() <= 0x7fff ? touche->key() : 0;
            Form_KeyUp(code, etat);
        }
    }
    return QMainWindow::eventFilter(objet, evenement);
}

void Form1::Picture1_Click(Entier16 Index) {
    // Seules les vues des pièces du plateau prennent les clics, et aucune tant
    // que le modèle cache le plateau.
    const int k = Index.valeur();
    if (k < 1 || k >= Module1_.nb_cases.valeur() || !Picture1[static_cast<std::size_t>(k)]->isVisibleTo(this)) return;
    sans_perte([&] { Module1_.cliquer_piece(Index); });
}

void Form1::mnu_fich_mélanger_Click() {
    sans_perte([&] { Module1_.melanger(); });
}

void Form1::mnu_fich_montr_mod_Click() {
    if (mnu_fich_montr_mod->coche()) {
        Frame2->hide();
        Frame1->show();
        mnu_fich_montr_mod->cocher(false);
    } else {
        Frame1->hide();
        Frame2->show();
        mnu_fich_montr_mod->cocher(true);
    }
}

void Form1::mnu_fich_quitt_Click() { QCoreApplication::exit(0); }

void Form1::mnu_chge_photo_Click() {
    CommonDialog1.definir_filtre(filtre_photos);
    if (!CommonDialog1.montrer_ouvrir()) return;  // annulé : le jeu reste tel qu'il était

    // Tout est chargé et vérifié avant qu'aucun contrôle change.
    const ImageChargee chargee = charger_image(CommonDialog1.nom_fichier());
    if (!chargee.ok()) {
        interactions_.message(this, QStringLiteral("Changer photo"), chargee.erreur,
                              Interactions::Icone::Avertissement);
        return;
    }
    QImage image = chargee.image;
    const QSize taille = taille_a_jouer(image.size());
    if (taille != image.size()) image = image.scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // Chacun sa propre image : celle du découpeur d'abord, puis celle du modèle.
    PictureClip1.definir_source(image.copy());
    pict_modèle->definir_image(image);
    sans_perte([&] { Module1_.nouvelle_partie(); });
}

void Form1::mnu_découp_val_Click(Entier16 Index) {
    for (ElementMenu* e : mnu_découp_val)
        e->cocher(false);
    const auto i = static_cast<std::size_t>(Index.valeur());
    mnu_découp_val.at(i)->cocher(true);
    Module1_.nb_col = grilles[i].colonnes;
    Module1_.nb_lig = grilles[i].lignes;
    Module1_.nb_cases = (Module1_.nb_lig * Module1_.nb_col).entier16();
    sans_perte([&] { Module1_.nouvelle_partie(); });
}

// Les images sont mises à l'échelle pour que ni la disposition ni un
// déplacement ne sortent des 16 bits ; si l'un échoue malgré tout, le joueur
// en est averti et le programme continue.
template <typename F>
void Form1::sans_perte(F&& commande) {
    try {
        commande();
    } catch (const DeplacementImpossible&) {
        interactions_.message(this, QStringLiteral("Déplacement impossible"),
                              QStringLiteral("Cette pièce est trop loin du haut de l'image pour être déplacée."),
                              Interactions::Icone::Avertissement);
    } catch (const std::exception& e) {
        interactions_.message(this, QStringLiteral("Erreur"),
                              QStringLiteral("L'opération a échoué : %1").arg(QString::fromUtf8(e.what())),
                              Interactions::Icone::Avertissement);
    }
}

// ---- Ce que le moteur fait à la fenêtre -------------------------------------

void Form1::appliquer_taille() {
    // La taille extérieure est celle de la zone cliente, sous la barre de menus :
    // la barre de menus et le cadre du gestionnaire de fenêtres s'y ajoutent, si
    // bien que les deux cadres, plus étroits et moins hauts que la fenêtre de
    // 1000 twips, sont toujours entièrement visibles.
    const int largeur = en_pixels(largeur_);
    setFixedSize(largeur, menuBar()->heightForWidth(largeur) + en_pixels(hauteur_));
}

void Form1::fixer_form_largeur(float twips) {
    largeur_ = twips;
    appliquer_taille();
}

void Form1::fixer_form_hauteur(float twips) {
    hauteur_ = twips;
    appliquer_taille();
}

void Form1::fixer_cadre_largeur(Cadre c, float twips) {
    largeur_cadre_[static_cast<std::size_t>(c)] = twips;
    cadre(c)->resize(en_pixels(twips), cadre(c)->height());
}

void Form1::fixer_cadre_hauteur(Cadre c, float twips) {
    hauteur_cadre_[static_cast<std::size_t>(c)] = twips;
    cadre(c)->resize(cadre(c)->width(), en_pixels(twips));
}

float Form1::lire_cadre_largeur(Cadre c) const { return largeur_cadre_[static_cast<std::size_t>(c)]; }
float Form1::lire_cadre_hauteur(Cadre c) const { return hauteur_cadre_[static_cast<std::size_t>(c)]; }

void Form1::fixer_modele_gauche(float twips) { pict_modèle->placer(twips, pict_modèle->haut_twips()); }
void Form1::fixer_modele_haut(float twips) { pict_modèle->placer(pict_modèle->gauche_twips(), twips); }

void Form1::fixer_vue_visible(Entier16 k, bool visible) { vue(k)->setVisible(visible); }
void Form1::fixer_vue_image(Entier16 k, Image image) { vue(k)->definir_image(ImageQt::de(image)); }
float Form1::lire_vue_largeur(Entier16 k) const { return vue(k)->largeur_twips(); }
float Form1::lire_vue_hauteur(Entier16 k) const { return vue(k)->hauteur_twips(); }
float Form1::lire_vue_gauche(Entier16 k) const { return vue(k)->gauche_twips(); }
float Form1::lire_vue_haut(Entier16 k) const { return vue(k)->haut_twips(); }
void Form1::fixer_vue_gauche(Entier16 k, float twips) { vue(k)->placer(twips, vue(k)->haut_twips()); }
void Form1::fixer_vue_haut(Entier16 k, float twips) { vue(k)->placer(vue(k)->gauche_twips(), twips); }
void Form1::fixer_vue_place(Entier16 k, float gauche, float haut) { vue(k)->placer(gauche, haut); }

void Form1::fixer_barre_largeur(float twips) { prog_bar_mélange->resize(en_pixels(twips), prog_bar_mélange->height()); }
void Form1::fixer_barre_valeur(float valeur) { prog_bar_mélange->definir_valeur(valeur); }
void Form1::fixer_barre_visible(bool visible) { prog_bar_mélange->setVisible(visible); }

void Form1::fixer_decoupe_colonnes(Entier16 n) { PictureClip1.definir_colonnes(n.valeur()); }
void Form1::fixer_decoupe_lignes(Entier16 n) { PictureClip1.definir_lignes(n.valeur()); }
Image Form1::lire_decoupe_cellule(Entier16 k) { return ImageQt::depuis(PictureClip1.cellule(k.valeur())); }

}  // namespace taquin
