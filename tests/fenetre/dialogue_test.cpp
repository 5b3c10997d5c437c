// Le vrai dialogue de fichier, ouvert par la vraie commande, inspecté puis annulé.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include "dialogue_ouverture.h"
#include "interactions.h"

using namespace taquin;

TEST(DialogueReel, EnFrancaisEtSansDistinguerLaCasseDeLExtension) {
    QTranslator traduction;
    ASSERT_TRUE(
        traduction.load(QLocale(QLocale::French), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QApplication::installTranslator(&traduction);

    QTemporaryDir dossier;
    for (const char* nom : {"ÉTÉ.BMP", "hiver.bmp", "notes.txt"}) {
        QFile f(dossier.filePath(QString::fromUtf8(nom)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString avant = QDir::currentPath();
    QDir::setCurrent(dossier.path());

    InteractionsQt interactions;
    DialogueOuverture dialogue(interactions, nullptr);
    dialogue.definir_filtre("bitmaps (*.bmp)|*.bmp");
    QStringList fichiers, boutons, filtres;
    QString filtre_choisi;
    int essais = 0;
    std::function<void()> inspecter = [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) {
            QTimer::singleShot(20, inspecter);
            return;
        }
        // Le dossier est lu en arrière-plan : lui laisser une seconde au plus.
        auto* liste = d->findChild<QListView*>("listView");
        if (liste->model()->rowCount(liste->rootIndex()) < 2 && ++essais < 50) {
            QTimer::singleShot(20, inspecter);
            return;
        }
        for (int i = 0; i < liste->model()->rowCount(liste->rootIndex()); ++i)
            fichiers << liste->model()->index(i, 0, liste->rootIndex()).data().toString();
        for (auto* b : d->findChildren<QPushButton*>())
            boutons << b->text();
        filtres = d->nameFilters();
        filtre_choisi = d->selectedNameFilter();
        d->reject();
    };
    QTimer::singleShot(0, inspecter);
    EXPECT_FALSE(dialogue.montrer_ouvrir());  // annulé
    QDir::setCurrent(avant);
    QApplication::removeTranslator(&traduction);

    fichiers.sort();
    EXPECT_EQ(fichiers, (QStringList{"hiver.bmp", "ÉTÉ.BMP"}));
    EXPECT_TRUE(boutons.contains("&Ouvrir")) << boutons.join(", ").toStdString();
    EXPECT_TRUE(boutons.contains("Annuler"));
    // Le filtre demandé d'abord, et choisi (la liste ne montre que ses fichiers) ; deux filtres ensuite.
    EXPECT_EQ(filtres, (QStringList{"bitmaps (*.bmp)", "Images (*.bmp *.jpg *.jpeg *.png *.gif *.webp *.tif *.tiff *.heic *.heif *.avif)",
                                    "Tous les fichiers (*)"}));
    EXPECT_EQ(filtre_choisi, "bitmaps (*.bmp)");
    EXPECT_TRUE(dialogue.nom_fichier().isEmpty());
}

TEST(DialogueReel, LeFiltreDeDeuxEntreesDevientDeuxLignes) {
    EXPECT_EQ(DialogueOuverture::filtre_qt("bitmaps (*.bmp)|*.bmp"), "bitmaps (*.bmp)");
    EXPECT_EQ(DialogueOuverture::filtre_qt("bitmaps (*.bmp)|*.bmp|textes (*.txt)|*.txt"),
              "bitmaps (*.bmp)\ntextes (*.txt)");
}
