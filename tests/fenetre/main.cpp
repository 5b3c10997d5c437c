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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    defaut = qInstallMessageHandler(filtrer);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
