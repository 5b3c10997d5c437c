// Une image déposée sur la fenêtre depuis le gestionnaire de fichiers, par les
// événements de glisser-déposer de Qt.
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "fenetre_essai.h"

using namespace taquin;
using namespace taquin::essai;

namespace {

class Depot : public Fenetre {
protected:
    QTemporaryDir dossier;

    QString photo(const QString& nom, int largeur, int hauteur) {
        QImage image(largeur, hauteur, QImage::Format_RGB32);
        image.fill(qRgb(30, 140, 200));
        const QString chemin = dossier.filePath(nom);
        EXPECT_TRUE(image.save(chemin, "BMP"));
        return chemin;
    }

    // Le glisser entre dans la fenêtre puis y est lâché ; rend si le glisser était accepté.
    bool deposer(const QMimeData& donnees) {
        const QPoint ici(60, 60);
        QDragEnterEvent entree(ici, Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.get(), &entree);
        const bool accepte = entree.isAccepted();
        // Pendant le glisser, rien n'a changé.
        EXPECT_EQ(m().nb_cases, 16);
        EXPECT_TRUE(interactions.messages.empty());
        if (accepte) {
            QDropEvent depot(QPointF(ici), Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(f.get(), &depot);
        }
        QCoreApplication::processEvents();
        return accepte;
    }
    static QMimeData* fichiers(const QStringList& chemins) {
        auto* d = new QMimeData;
        QList<QUrl> urls;
        for (const QString& c : chemins)
            urls << QUrl::fromLocalFile(c);
        d->setUrls(urls);
        return d;
    }
};

}  // namespace

TEST_F(Depot, UneImageDeposeeDevientLaPhoto) {
    f->Picture1_Click(1);
    const std::unique_ptr<QMimeData> d(fichiers({photo("première.bmp", 160, 120), photo("seconde.bmp", 80, 60)}));
    EXPECT_TRUE(deposer(*d));
    EXPECT_TRUE(interactions.messages.empty());
    // La première des deux, sur une partie neuve.
    EXPECT_EQ(f->pict_modèle->image().size(), QSize(160, 120));
    EXPECT_EQ(f->PictureClip1.source().size(), QSize(160, 120));
    EXPECT_EQ(plateau(), (std::vector<int>{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(Depot, UnFichierIllisibleEstRefuseEnFrancaisSansRienChanger) {
    f->Picture1_Click(1);
    const auto avant = plateau();
    const QImage modele = f->pict_modèle->image();
    const QString chemin = dossier.filePath("pas une image.bmp");
    QFile fichier(chemin);
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write("ceci n'est pas une image");
    fichier.close();
    const std::unique_ptr<QMimeData> d(fichiers({chemin}));
    EXPECT_TRUE(deposer(*d));
    ASSERT_EQ(interactions.messages.size(), 1u);
    EXPECT_EQ(interactions.messages[0].titre, "Changer photo");
    EXPECT_TRUE(interactions.messages[0].texte.contains("pas une image.bmp"))
        << interactions.messages[0].texte.toStdString();
    EXPECT_EQ(plateau(), avant);
    EXPECT_EQ(f->pict_modèle->image(), modele);
}

TEST_F(Depot, CeQuiNEstPasUnFichierLocalEstRefuseSansMessage) {
    const auto avant = plateau();
    QMimeData texte;
    texte.setText(QStringLiteral("/tmp/photo.bmp"));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://exemple.fr/photo.jpg"))});
    for (const QMimeData* d : {&texte, &web}) {
        EXPECT_FALSE(deposer(*d));
        EXPECT_TRUE(interactions.messages.empty());
        EXPECT_EQ(plateau(), avant);
    }
}
