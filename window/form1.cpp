#include "form1.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QWindow>
#include <QtEndian>
#include <algorithm>

#include "barre_progression.h"
#include "boite_image.h"
#include "cadre_titre.h"
#include "ecran_fenetre.h"
#include "element_menu.h"
#include "grilles.h"
#include "interactions.h"
#include "ressources.h"
#include "signaler_echecs.h"
#include "taille_de_jeu.h"
#include "taille_fixe.h"
#include "twips.h"

namespace taquin {

namespace {

const QString titre_a_propos = QStringLiteral("A propos...");
const QString texte_a_propos = QStringLiteral("Ce jeu a été fabriqué par Vorlaine.");
const QString filtre_photos = QStringLiteral("bitmaps (*.bmp)|*.bmp");

// La photographie intégrée, un BMP de ses ressources, lu par le lecteur BMP de Qt Gui. Le format
// est imposé : sans cela, Qt demanderait d'abord à ses greffons d'images s'ils reconnaissent le
// fichier, et les chargerait dans le jeu.
QImage image_incluse(const char* chemin) {
    QImageReader lecteur(QString::fromLatin1(chemin), "bmp");
    lecteur.setAutoDetectImageFormat(false);
    const QImage image = lecteur.read();
    if (image.isNull()) throw std::runtime_error(std::string("image incluse illisible : ") + chemin);
    return image;
}

// L'icône du jeu, un fichier d'icône Windows à une seule image : derrière ses 22 octets d'en-tête,
// un bitmap DIB dont la hauteur compte l'image et son masque. Le lecteur BMP de Qt Gui le lit
// quand on lui donne la hauteur de l'image seule ; le masque, qui suit, est nul (icône opaque).
// Le greffon d'icônes de Qt n'entre pas ainsi dans le jeu.
QIcon icone_incluse(const char* chemin) {
    QFile fichier(QString::fromLatin1(chemin));
    QByteArray dib = fichier.open(QIODevice::ReadOnly) ? fichier.readAll().mid(22) : QByteArray();
    if (dib.size() >= 12) {
        const auto hauteur = qFromLittleEndian<qint32>(dib.constData() + 8);
        qToLittleEndian<qint32>(hauteur / 2, dib.data() + 8);
    }
    QBuffer octets(&dib);
    octets.open(QIODevice::ReadOnly);
    QImageReader lecteur(&octets, "dib");
    lecteur.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(lecteur.read()));
}

}  // namespace

Form1::Form1(Interactions& interactions, QWidget* parent)
    : QMainWindow(parent),
      CommonDialog1(interactions, this),
      interactions_(interactions),
      controles_(*this),
      Module1_(controles_, aleatoire_) {
    setWindowTitle(QStringLiteral("Form1"));
    setWindowIcon(icone_incluse(ressources::icone));
    // Bordure simple fixe : une case de fermeture et le menu de la fenêtre, ni réduction ni agrandissement.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    new GardeTailleFixe(*this);  // même si le gestionnaire de fenêtres l'agrandit
    setAcceptDrops(true);
    creer_controles();
    creer_menus();
    fixer_taille_twips(largeur_, hauteur_);
    // Le décodeur de la première photo se charge dès que la fenêtre tourne, à côté d'elle.
    QTimer::singleShot(0, this, [this] { chargeur_.preparer(); });
}

Form1::~Form1() = default;

void Form1::creer_controles() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    Frame2 = new CadreTitre(QStringLiteral("Modèle "), client);
    Frame2->placer(place_fixe::cadre_gauche, place_fixe::cadre_haut, 5415, 4575);
    Frame2->hide();

    pict_modèle = new BoiteImage(BoiteImage::Bordure::Relief, Frame2);
    pict_modèle->placer(600, 840);
    pict_modèle->definir_image(image_incluse(ressources::photographie_modele));
    pict_modèle->setCursor(Qt::ForbiddenCursor);

    prog_bar_mélange = new BarreProgression(client);
    prog_bar_mélange->setGeometry(en_pixels(place_fixe::barre_gauche), en_pixels(place_fixe::barre_haut),
                                  en_pixels(4935), en_pixels(place_fixe::barre_hauteur));
    prog_bar_mélange->hide();

    PictureClip1.definir_source(image_incluse(ressources::photographie_tuiles));

    Frame1 = new CadreTitre(QStringLiteral("Photographie ... "), client);
    Frame1->placer(place_fixe::cadre_gauche, place_fixe::cadre_haut, 4935, 4335);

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

    Module1_.nouvelle_partie(4, 4);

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
    signaler_echecs(interactions_, this, [&] { Module1_.cliquer_piece(Index); });
}

void Form1::mnu_fich_mélanger_Click() {
    signaler_echecs(interactions_, this, [&] { Module1_.melanger(); });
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
    changer_photo(CommonDialog1.chemin());
}

bool Form1::changer_photo(const CheminNatif& chemin) {
    // Tout est chargé, vérifié et mis à sa taille de jeu avant qu'aucun contrôle change.
    // Le fichier est décodé à part, par le décodeur du jeu (chargeur/a_part.h) : rien de ce
    // qu'il contient ne touche le processus du jeu. La taille de jeu est décidée ici, une fois,
    // d'après l'écran, dès que le décodeur connaît la taille du fichier ; il rend alors
    // exactement l'image de jeu.
    const Ecran ecran = ecran_de(*this, *menuBar(), QPoint(en_pixels(gauche_ecran), en_pixels(haut_ecran)));
    const ImageChargee chargee =
        chargeur_.charger(chemin, [&ecran](QSize entiere) { return taille_de_jeu(entiere, ecran).demande(); });
    // Celui de la photo suivante, une fois celle-ci en place.
    QTimer::singleShot(0, this, [this] { chargeur_.preparer(); });
    if (!chargee.ok()) {
        interactions_.message(this, QStringLiteral("Changer photo"), chargee.erreur,
                              Interactions::Icone::Avertissement);
        return false;
    }
    const QImage& image = chargee.image;

    // Chacun sa propre image : celle du découpeur d'abord, puis celle du modèle.
    // Si la partie ne peut pas se disposer, les deux retrouvent l'image d'avant.
    const QImage ancienne_source = PictureClip1.source();
    const QImage ancien_modele = pict_modèle->image();
    PictureClip1.definir_source(image.copy());
    pict_modèle->definir_image(image);
    if (signaler_echecs(interactions_, this, [&] { Module1_.nouvelle_partie(); })) return true;
    PictureClip1.definir_source(ancienne_source);
    pict_modèle->definir_image(ancien_modele);
    return false;
}

void Form1::mnu_découp_val_Click(Entier16 Index) {
    // La coche ne passe à la nouvelle grille que si sa partie a pu commencer.
    const Grille& g = grilles.at(static_cast<std::size_t>(Index.valeur()));
    if (!signaler_echecs(interactions_, this, [&] { Module1_.nouvelle_partie(g.lignes, g.colonnes); })) return;
    for (ElementMenu* e : mnu_découp_val)
        e->cocher(false);
    mnu_découp_val.at(static_cast<std::size_t>(Index.valeur()))->cocher(true);
}

// ---- Glisser-déposer ----------------------------------------------------------

namespace {

// Le fichier local d'un dépôt (le premier s'il y en a plusieurs), ou rien : un dépôt
// qui n'est pas un fichier local (texte, adresse web) est refusé sans un mot. Le nom
// garde les octets de l'adresse (%E9 d'un nom en Latin-1), que toLocalFile perdrait.
// Les adresses sont lues une seule fois : celles d'un dépôt venu d'une autre application
// sont redemandées à sa source à chaque lecture, qui peut ne plus rien rendre.
CheminNatif fichier_depose(const QMimeData* donnees) {
    if (!donnees) return {};
    const QList<QUrl> adresses = donnees->urls();
    if (adresses.isEmpty()) return {};
    return CheminNatif::depuis_url(adresses.first());
}

}  // namespace

// Pendant le glisser, rien ne change : la fenêtre dit seulement si elle prendrait le dépôt.
void Form1::dragEnterEvent(QDragEnterEvent* evenement) {
    if (!fichier_depose(evenement->mimeData()).vide()) evenement->acceptProposedAction();
}

void Form1::dragMoveEvent(QDragMoveEvent* evenement) {
    if (!fichier_depose(evenement->mimeData()).vide()) evenement->acceptProposedAction();
}

// Le fichier est pris une fois le dépôt fini, pour que l'application d'où il vient
// ne reste pas suspendue à une boîte de message du jeu.
void Form1::dropEvent(QDropEvent* evenement) {
    const CheminNatif chemin = fichier_depose(evenement->mimeData());
    if (chemin.vide()) return;
    evenement->acceptProposedAction();
    QMetaObject::invokeMethod(
        this, [this, chemin] { changer_photo(chemin); }, Qt::QueuedConnection);
}

// La taille extérieure est celle de la zone cliente, sous la barre de menus :
// la barre de menus et le cadre du gestionnaire de fenêtres s'y ajoutent, si
// bien que les deux cadres, plus étroits et moins hauts que la fenêtre de
// 1000 twips, sont toujours entièrement visibles.
void Form1::fixer_taille_twips(float largeur, float hauteur) {
    largeur_ = largeur;
    hauteur_ = hauteur;
    // Jamais plus étroite que sa barre de menus, dont tous les titres restent
    // visibles ; les twips restent ceux que le moteur a fixés.
    const int l = std::max(en_pixels(largeur_), menuBar()->sizeHint().width());
    setFixedSize(l, menuBar()->heightForWidth(l) + en_pixels(hauteur_));
}

}  // namespace taquin
