// taquin : un jeu de taquin en image, à pièces glissantes.
#include <QApplication>
#include <QCommandLineParser>
#include <QtPlugin>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "chargeur/chemin_natif.h"
#include "chargeur/formats_texte.h"
#include "form1.h"
#include "francais.h"
#include "interactions.h"
#include "plateforme.h"

namespace {

std::string aide() {
    return "Utilisation : taquin [OPTIONS] [FICHIER]\n"
           "Un jeu de taquin en images : remettez la photographie en ordre.\n"
           "\n"
           "Options :\n"
           "  -h, --help     Affiche l'aide et quitte.\n"
           "  -v, --version  Affiche la version et quitte.\n"
           "\n"
           "Arguments :\n"
           "  FICHIER        L'image sur laquelle commencer ; si elle ne peut pas être lue,\n"
           "                 la partie commence sur la photographie du jeu.\n"
           "\n"
           "Formats d'image : " +
           taquin::noms_formats("et") + ".\n";
}

struct LigneDeCommande {
    taquin::CheminNatif fichier;  // vide : la photographie du jeu
    int statut = -1;              // >= 0 : le programme s'arrête aussitôt avec ce statut
};

// Lue avant que Qt ouvre l'écran, pour que --help et --version répondent sans écran.
LigneDeCommande lire_ligne_de_commande(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser analyse;
    const QCommandLineOption option_aide({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption option_version({QStringLiteral("v"), QStringLiteral("version")}, {});
    analyse.addOption(option_aide);
    analyse.addOption(option_version);
    analyse.addPositionalArgument(QStringLiteral("fichier"), {});

    LigneDeCommande r;
    const auto refuser = [&r](const QString& raison) {
        std::fprintf(stderr, "taquin : %s\nEssayez « taquin --help ».\n", qPrintable(raison));
        r.statut = 2;
        return r;
    };
    if (!analyse.parse(arguments)) {
        const QStringList inconnues = analyse.unknownOptionNames();
        if (!inconnues.isEmpty())
            return refuser(QStringLiteral("option inconnue « %1%2 »")
                               .arg(inconnues.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"),
                                    inconnues.first()));
        return refuser(QStringLiteral("ligne de commande incorrecte"));
    }
    if (analyse.isSet(option_aide)) {
        std::fputs(aide().c_str(), stdout);
        r.statut = 0;
    } else if (analyse.isSet(option_version)) {
        std::puts("taquin " TAQUIN_VERSION);
        r.statut = 0;
    } else if (analyse.positionalArguments().size() > 1) {
        return refuser(QStringLiteral("un seul fichier à la fois"));
    } else if (!analyse.positionalArguments().isEmpty()) {
        // Les octets que le système a donnés, pas leur lecture en UTF-8 (un nom en Latin-1 s'y perdrait).
        r.fichier = taquin::CheminNatif::depuis_argument(argc, argv, analyse.positionalArguments().first());
    }
    return r;
}

}  // namespace

// Les icônes de Qt lues par ses lecteurs intégrés, sans ses greffons d'images (lecteurs_integres.h).
Q_IMPORT_PLUGIN(LecteursIntegres)

int main(int argc, char** argv) {
    const LigneDeCommande ligne = lire_ligne_de_commande(argc, argv);
    if (ligne.statut >= 0) return ligne.statut;
    // Sans écran utilisable, Qt abandonnerait avec une page de conseils en anglais ;
    // une ligne suffit. Le choix et ses raisons : plateforme.h.
    const taquin::ChoixPlateforme choix = taquin::choisir_plateforme(taquin::session_du_systeme());
    if (!choix.erreur.empty()) {
        std::fprintf(stderr, "taquin : %s\n", choix.erreur.c_str());
        return 1;
    }
    taquin::appliquer(choix);
    std::optional<taquin::GardeOuverture> garde(std::in_place);
    QApplication application(argc, argv);
    garde.reset();
    QApplication::setApplicationName(QStringLiteral("taquin"));
    QApplication::setApplicationVersion(QStringLiteral(TAQUIN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("fr.vorlaine.Taquin"));

    // Le jeu parle français, et les dialogues et boutons de Qt aussi, quoi que dise LANG.
    const taquin::Francais francais;

    taquin::InteractionsQt interactions;
    taquin::Form1 fenetre(interactions);
    try {
        fenetre.Form_Load();
    } catch (const std::exception& e) {
        interactions.message(nullptr, QStringLiteral("taquin"),
                             QStringLiteral("Le jeu ne peut pas démarrer : %1").arg(QString::fromUtf8(e.what())),
                             taquin::Interactions::Icone::Avertissement);
        return 1;
    }
    // Une image donnée à la ligne de commande est prise comme par « Changer photo » :
    // illisible, le joueur en est averti et la partie reste sur la photographie du jeu.
    if (!ligne.fichier.vide()) fenetre.changer_photo(ligne.fichier);
    fenetre.show();
    return QApplication::exec();
}
