// Le vrai dialogue d'ouverture, tel que le jeu le montre : en français quoi
// que dise LANG (les essais tournent sous LANG=C.UTF-8 ou C), assez large pour
// ses colonnes, avec le filtre demandé d'abord.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "dialogue_ouverture.h"
#include "francais.h"
#include "interactions.h"

using namespace taquin;

namespace {

struct Ligne {
    QString nom, taille, type, date;
    int largeurs[4];  // ce que chaque texte demande, en pixels
};

}  // namespace

TEST(DialogueFrancais, TaillesDatesEtTypesEnFrancaisDansDesColonnesLisibles) {
    const Francais francais;
    ASSERT_TRUE(francais.traduction_qt());
    QTemporaryDir dossier;
    QDir(dossier.path()).mkdir(QStringLiteral("photos"));
    for (const auto& [nom, octets] : {std::pair{"gros.bmp", 808000}, {"petit.bmp", 500}, {"note.txt", 10}}) {
        QFile f(dossier.filePath(QString::fromUtf8(nom)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(octets, 'x'));
    }
    const QDateTime date_gros = QFileInfo(dossier.filePath("gros.bmp")).lastModified();

    InteractionsQt interactions;
    DialogueOuverture dialogue(interactions, nullptr);
    dialogue.definir_filtre("bitmaps (*.bmp)|*.bmp");
    std::vector<Ligne> lignes;
    QStringList titres, boutons;
    QString filtre_choisi;
    int sections[4] = {}, longueur = 0, vue_largeur = 0, essais = 0;
    std::function<void()> inspecter = [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* vue = d ? d->findChild<QTreeView*>("treeView") : nullptr;
        // Le dialogue peut s'ouvrir sur le dernier dossier visité : le mener à celui-ci.
        if (d && QDir(d->directory()) != QDir(dossier.path())) {
            d->setDirectory(dossier.path());
            vue = nullptr;
        }
        // Le dossier est lu en arrière-plan : lui laisser une seconde au plus.
        if (!vue || (vue->model()->rowCount(vue->rootIndex()) < 3 && ++essais < 50)) {
            QTimer::singleShot(20, inspecter);
            return;
        }
        const QFontMetrics fm = vue->fontMetrics();
        for (int i = 0; i < vue->model()->rowCount(vue->rootIndex()); ++i) {
            Ligne l;
            QString* textes[] = {&l.nom, &l.taille, &l.type, &l.date};
            for (int c = 0; c < 4; ++c) {
                *textes[c] = vue->model()->index(i, c, vue->rootIndex()).data().toString();
                l.largeurs[c] = fm.horizontalAdvance(*textes[c]);
            }
            lignes.push_back(l);
        }
        for (int c = 0; c < 4; ++c) {
            titres << vue->model()->headerData(c, Qt::Horizontal).toString();
            sections[c] = vue->header()->sectionSize(c);
        }
        longueur = vue->header()->length();
        vue_largeur = vue->viewport()->width();
        for (auto* b : d->findChildren<QPushButton*>())
            boutons << b->text();
        filtre_choisi = d->selectedNameFilter();
        d->reject();
    };
    QTimer::singleShot(0, inspecter);
    EXPECT_FALSE(dialogue.montrer_ouvrir());

    EXPECT_EQ(filtre_choisi, "bitmaps (*.bmp)");
    EXPECT_EQ(titres, (QStringList{"Nom", "Taille", "Type", "Dernière modification"}));
    EXPECT_TRUE(boutons.contains("&Ouvrir")) << boutons.join(", ").toStdString();
    EXPECT_TRUE(boutons.contains("Annuler"));
    ASSERT_EQ(lignes.size(), 3u);  // le dossier et les deux bitmaps
    std::sort(lignes.begin(), lignes.end(), [](const Ligne& a, const Ligne& b) { return a.nom < b.nom; });
    EXPECT_EQ(lignes[0].nom, "gros.bmp");
    EXPECT_EQ(lignes[0].taille, "789,06 Kio");
    EXPECT_EQ(lignes[0].type, "image Windows BMP");
    EXPECT_EQ(lignes[0].date, QLocale(QLocale::French, QLocale::France).toString(date_gros, QLocale::ShortFormat));
    EXPECT_EQ(lignes[1].nom, "petit.bmp");
    EXPECT_EQ(lignes[1].taille, "500 octets");
    EXPECT_EQ(lignes[2].nom, "photos");
    EXPECT_EQ(lignes[2].type, "Dossier");
    EXPECT_EQ(lignes[2].taille, "");

    // Chaque texte tient dans sa colonne, et toutes les colonnes dans la vue.
    for (const Ligne& l : lignes)
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(l.largeurs[c] + 8, sections[c]) << l.nom.toStdString() << ", colonne " << c;
    EXPECT_LE(longueur, vue_largeur);
}
