// Le vrai dialogue de fichier, ouvert par la vraie commande, inspecté puis annulé ; puis
// un fichier au nom illisible pour Qt choisi dans sa liste comme le ferait le joueur.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include "boite_image.h"
#include "dialogue_fichier.h"
#include "dialogue_ouverture.h"
#include "fenetre_essai.h"
#include "form1.h"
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
    EXPECT_EQ(filtres, (QStringList{"bitmaps (*.bmp)", "Images (*.bmp *.jpg *.jpeg *.png *.gif *.webp *.tif *.tiff *.heic *.heif *.avif "
                                    "*.jxl *.pbm *.pgm *.ppm *.pnm *.ico *.cur *.svg *.svgz *.tga)",
                                    "Tous les fichiers (*)"}));
    EXPECT_EQ(filtre_choisi, "bitmaps (*.bmp)");
    EXPECT_TRUE(dialogue.nom_fichier().isEmpty());
}

TEST(DialogueReel, LeFiltreDeDeuxEntreesDevientDeuxLignes) {
    EXPECT_EQ(DialogueOuverture::filtre_qt("bitmaps (*.bmp)|*.bmp"), "bitmaps (*.bmp)");
    EXPECT_EQ(DialogueOuverture::filtre_qt("bitmaps (*.bmp)|*.bmp|textes (*.txt)|*.txt"),
              "bitmaps (*.bmp)\ntextes (*.txt)");
}

namespace {

// Les vraies boîtes de Qt, sauf la boîte de message : ses textes sont notés.
class MessagesNotes : public InteractionsQt {
public:
    QStringList messages;
    void message(QWidget*, const QString&, const QString& texte, Icone) override { messages << texte; }
};

// Un BMP d'une couleur.
QByteArray bmp(QRgb couleur) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(couleur);
    QBuffer tampon;
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "BMP");
    return tampon.data();
}

}  // namespace

// Qt 6.8 arrête sa lecture d'un dossier au premier nom qui n'est pas de l'UTF-8 : les fichiers
// et dossiers qui le suivent manquent à ses lignes. Une fois le dossier lu par Qt, le modèle du
// dialogue les lui fait montrer (ici, posés après la lecture, que Qt, qui ne surveille pas le
// dossier, ne voit pas) ; les noms illisibles restent les siens, chacun une fois.
TEST(FichiersIllisibles, CeQueLaLectureDeQtALaisseQtLeMontreUneFoisLeDossierLu) {
    QTemporaryDir dossier;
    essai::FichiersNatifs natifs(dossier.path());
    natifs.creer("automne.bmp", "BM");
    natifs.creer("\xE9t\xE9.bmp", "BM");
    natifs.creer("notes.txt", "");

    QFileSystemModel systeme;
    systeme.setOption(QFileSystemModel::DontWatchForChanges);
    systeme.setNameFilters({"*.bmp"});
    systeme.setNameFilterDisables(false);
    FichiersIllisibles modele;
    modele.setSourceModel(&systeme);
    QObject::connect(&systeme, &QFileSystemModel::directoryLoaded, &modele,
                     [&](const QString& d) { modele.dossier_lu(d); });
    QSignalSpy lu(&systeme, &QFileSystemModel::directoryLoaded);
    systeme.setRootPath(dossier.path());
    modele.montrer_dossier(dossier.path());

    const auto noms = [&] {
        QStringList r;
        const QModelIndex racine = modele.mapFromSource(systeme.index(dossier.path()));
        for (int i = 0; i < modele.rowCount(racine); ++i)
            r << modele.index(i, 0, racine).data().toString();
        r.sort();
        return r;
    };
    // Avant que Qt ait lu le dossier (ses lignes arrivent par la boucle d'événements) : seulement ce
    // qu'il ne saurait pas montrer.
    EXPECT_EQ(noms(), QStringList{"été.bmp"});
    ASSERT_TRUE(lu.wait(5000));
    EXPECT_EQ(noms(), (QStringList{"automne.bmp", "été.bmp"}));

    natifs.creer("hiver.bmp", "BM");
    natifs.creer("hiver.txt", "");
    ASSERT_TRUE(QDir(dossier.path()).mkdir("photos"));
    modele.dossier_lu(dossier.path());
    EXPECT_EQ(noms(), (QStringList{"automne.bmp", "hiver.bmp", "photos", "été.bmp"}));
    // hiver.bmp et photos sont des lignes de Qt, que son dialogue sait ouvrir ; été.bmp est la nôtre.
    ASSERT_EQ(modele.fichiers().size(), 1u);
    EXPECT_EQ(modele.fichiers()[0].nom, "été.bmp");
    EXPECT_TRUE(systeme.index(dossier.filePath("hiver.bmp")).isValid());
    QDir(dossier.path()).rmdir("photos");
}

// Qt ne lit pas les noms qui ne sont pas de l'UTF-8 et son dialogue les tait : celui du jeu les
// montre, lus en Latin-1, selon le filtre choisi, et le fichier choisi est ouvert par ses octets.
TEST(DialogueReel, UnNomQuiNEstPasDeLUtf8SeChoisitDansLaListe) {
    QTemporaryDir dossier;
    essai::FichiersNatifs natifs(dossier.path());
    const QRgb orange = qRgb(230, 120, 20), bleu = qRgb(20, 60, 200);
    natifs.creer("\xE9t\xE9.bmp", bmp(orange));
    natifs.creer("hiver.bmp", bmp(bleu));
    natifs.creer("\xE9t\xE9.txt", bmp(orange));  // hors du filtre « bitmaps »

    enum class Geste { clic_puis_ouvrir, double_clic, entree };
    struct Cas {
        const char* nom;
        Geste geste;
        QRgb couleur;
    };
    for (const Cas& c : {Cas{"été.bmp", Geste::clic_puis_ouvrir, orange}, Cas{"été.bmp", Geste::double_clic, orange},
                         Cas{"été.bmp", Geste::entree, orange}, Cas{"hiver.bmp", Geste::double_clic, bleu}}) {
        SCOPED_TRACE(std::string(c.nom) + ", geste " + std::to_string(int(c.geste)));
        MessagesNotes interactions;
        Form1 f(interactions);
        f.Form_Load();
        f.show();
        QStringList noms;
        bool ouvrir_actif = false;
        int essais = 0;
        std::function<void()> choisir = [&] {
            auto* dialogue = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* vue = dialogue ? dialogue->findChild<QTreeView*>("treeView") : nullptr;
            // Le dialogue peut s'ouvrir sur le dernier dossier visité : le mener à celui-ci.
            if (dialogue && QDir(dialogue->directory()) != QDir(dossier.path())) {
                dialogue->setDirectory(dossier.path());
                vue = nullptr;
            }
            // Le dossier est lu en arrière-plan : lui laisser une seconde au plus.
            if (!vue || (vue->model()->rowCount(vue->rootIndex()) < 2 && ++essais < 50)) {
                QTimer::singleShot(20, choisir);
                return;
            }
            QModelIndex ligne;
            for (int i = 0; i < vue->model()->rowCount(vue->rootIndex()); ++i) {
                const QModelIndex index = vue->model()->index(i, 0, vue->rootIndex());
                noms << index.data().toString();
                if (index.data().toString() == QString::fromUtf8(c.nom)) ligne = index;
            }
            // Si le geste ne ferme pas le dialogue, l'essai échoue sans rester suspendu.
            QTimer::singleShot(0, [dialogue = QPointer<QFileDialog>(dialogue)] {
                if (dialogue) dialogue->reject();
            });
            if (!ligne.isValid()) return;
            const QPoint centre = vue->visualRect(ligne).center();
            switch (c.geste) {
                case Geste::clic_puis_ouvrir: {
                    QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, centre);
                    QPushButton* ouvrir =
                        dialogue->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
                    ouvrir_actif = ouvrir->isEnabled();
                    QTest::mouseClick(ouvrir, Qt::LeftButton);
                    break;
                }
                case Geste::double_clic:
                    // Le premier clic, puis le second, qui fait le double clic.
                    QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, centre);
                    QTest::mouseDClick(vue->viewport(), Qt::LeftButton, {}, centre);
                    break;
                case Geste::entree:
                    QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, centre);
                    QTest::keyClick(vue, Qt::Key_Return);
                    break;
            }
        };
        QTimer::singleShot(0, choisir);
        f.mnu_chge_photo_Click();

        noms.sort();
        EXPECT_EQ(noms, (QStringList{"hiver.bmp", "été.bmp"}));
        if (c.geste == Geste::clic_puis_ouvrir) {
            EXPECT_TRUE(ouvrir_actif);
        }
        EXPECT_TRUE(interactions.messages.isEmpty()) << interactions.messages.join("\n").toStdString();
        EXPECT_EQ(f.pict_modèle->image().size(), QSize(160, 120));
        EXPECT_EQ(f.pict_modèle->image().pixel(80, 60), c.couleur);
        EXPECT_EQ(f.CommonDialog1.nom_fichier(), QDir(dossier.path()).filePath(QString::fromUtf8(c.nom)));
    }
}
