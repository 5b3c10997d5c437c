#include <gtest/gtest.h>

#include <QApplication>

namespace {
// La plateforme « offscreen » avertit qu'elle n'a pas de gestionnaire de fenêtres à qui dire les tailles.
QtMessageHandler defaut = nullptr;
void filtrer(QtMsgType type, const QMessageLogContext& contexte, const QString& texte) {
    if (!texte.contains(QLatin1String("propagateSizeHints"))) defaut(type, contexte, texte);
}
}  // namespace

int main(int argc, char** argv) {
    // Trois écrans qui se recouvrent (ecrans.json) ; le premier par son nom,
    // « grand », est l'écran principal, où s'ouvrent les fenêtres : assez grand
    // pour qu'aucune photo d'essai n'y soit réduite que pour la limite des 16
    // bits. Les essais de la taille de jeu mettent Form1 sur les deux autres.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TAQUIN_ECRANS_ESSAI);
    // La fenêtre fait décoder ses photos par le décodeur à part, qui n'est pas à côté de cet exécutable.
    qputenv("TAQUIN_DECODEUR", TAQUIN_DECODEUR_CONSTRUIT);
    defaut = qInstallMessageHandler(filtrer);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
