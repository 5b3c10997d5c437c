// taquin : un jeu de taquin en image, à pièces glissantes.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "form1.h"
#include "interactions.h"

namespace {

// Sans écran, Qt abandonnerait avec une page de conseils ; une ligne suffit.
bool ecran_disponible() {
    const auto defini = [](const char* nom) { return std::getenv(nom) && *std::getenv(nom); };
    return defini("DISPLAY") || defini("WAYLAND_DISPLAY") || defini("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    if (!ecran_disponible()) {
        std::fputs("taquin : aucun écran graphique disponible (DISPLAY n'est pas défini).\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);

    // Le jeu parle français, et les dialogues et boutons de Qt aussi.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QTranslator traduction;
    if (traduction.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&traduction);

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
    fenetre.show();
    return QApplication::exec();
}
