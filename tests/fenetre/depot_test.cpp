// Une image déposée sur la fenêtre depuis le gestionnaire de fichiers, par les
// événements de glisser-déposer de Qt.
#include <QBuffer>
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
    FichiersNatifs natifs{dossier.path()};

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
    // Un fichier au nom fait d'octets quelconques (l'UTF-8 n'en dit rien) ; rend son adresse
    // telle qu'un gestionnaire de fichiers la dépose, chaque octet hors de l'ASCII en %XX.
    static QUrl adresse(const QByteArray& chemin) {
        return QUrl::fromEncoded("file://" + chemin.toPercentEncoding("/"));
    }
    static QByteArray bmp(int largeur, int hauteur) {
        QImage image(largeur, hauteur, QImage::Format_RGB32);
        image.fill(qRgb(200, 120, 40));
        QBuffer tampon;
        tampon.open(QIODevice::WriteOnly);
        image.save(&tampon, "BMP");
        return tampon.data();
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

// Un dépôt venu d'une autre application : ses données sont redemandées à la source à chaque
// lecture, et une source peut ne répondre qu'une fois (ou plus du tout, le glisser fini).
// Chaque événement du glisser n'en demande qu'une lecture, et s'en tient à ce qu'elle a rendu.
TEST_F(Depot, UneSourceQuiNeRepondQuUneFoisParEvenement) {
    class SourceAvare : public QMimeData {
    public:
        QList<QUrl> adresses;
        mutable int lectures_permises = 0;

    protected:
        QVariant retrieveData(const QString& type, QMetaType) const override {
            if (type != QLatin1String("text/uri-list") || lectures_permises == 0) return {};
            --lectures_permises;
            QList<QVariant> r;
            for (const QUrl& a : adresses)
                r << a;
            return r;
        }

    public:
        QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    };
    f->Picture1_Click(1);
    SourceAvare source;
    source.adresses = {QUrl::fromLocalFile(photo("déposée.bmp", 160, 120))};
    const QPoint ici(60, 60);
    source.lectures_permises = 1;
    QDragEnterEvent entree(ici, Qt::CopyAction, &source, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.get(), &entree);
    EXPECT_TRUE(entree.isAccepted());
    source.lectures_permises = 1;
    QDropEvent depot(QPointF(ici), Qt::CopyAction, &source, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.get(), &depot);
    QCoreApplication::processEvents();
    EXPECT_TRUE(interactions.messages.empty());
    EXPECT_EQ(f->pict_modèle->image().size(), QSize(160, 120));
    // La source muette : le dépôt est ignoré, sans message.
    source.lectures_permises = 0;
    QDropEvent muet(QPointF(ici), Qt::CopyAction, &source, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.get(), &muet);
    QCoreApplication::processEvents();
    EXPECT_TRUE(interactions.messages.empty());
    EXPECT_EQ(f->pict_modèle->image().size(), QSize(160, 120));
}

// Les noms en Latin-1 d'une vieille archive (l'adresse déposée porte %E9) : la photo est
// ouverte par ses octets ; un refus la nomme lisiblement, et la partie reste telle qu'elle était.
TEST_F(Depot, UnNomQuiNEstPasDeLUtf8EstOuvertParSesOctets) {
    const QUrl photo = adresse(natifs.creer("\xE9t\xE9.bmp", bmp(160, 120)));
    ASSERT_TRUE(photo.toString(QUrl::FullyEncoded).endsWith("/%E9t%E9.bmp")) << photo.toString().toStdString();
    const QUrl boucle = adresse(natifs.lien("boucle \xE9t\xE9.bmp", "boucle \xE9t\xE9.bmp"));
    struct Cas {
        QUrl adresse;
        QString message;  // vide : la photo est prise
    };
    for (const Cas& c : {
             Cas{photo, {}},
             Cas{adresse(natifs.creer("pas une image d'\xE9t\xE9.bmp", "texte")),
                 QStringLiteral("Impossible d'ouvrir «\u00A0pas une image d'été.bmp\u00A0»\u00A0: ce n'est pas une "
                                "image reconnue.")},
             Cas{boucle, QStringLiteral("Impossible d'ouvrir «\u00A0boucle été.bmp\u00A0»\u00A0: les liens symboliques "
                                        "tournent en rond.")},
         }) {
        SCOPED_TRACE(c.adresse.toString(QUrl::FullyEncoded).toStdString());
        f->Picture1_Click(1);
        const auto avant = plateau();
        const QImage modele = f->pict_modèle->image();
        interactions.messages.clear();
        QMimeData donnees;
        donnees.setUrls({c.adresse});
        EXPECT_TRUE(deposer(donnees));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(interactions.messages.empty()) << interactions.messages[0].texte.toStdString();
            EXPECT_EQ(f->pict_modèle->image().size(), QSize(160, 120));
            EXPECT_EQ(f->PictureClip1.source().size(), QSize(160, 120));
            EXPECT_EQ(plateau(), (std::vector<int>{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        } else {
            ASSERT_EQ(interactions.messages.size(), 1u);
            EXPECT_EQ(interactions.messages[0].texte, c.message);
            EXPECT_EQ(plateau(), avant);
            EXPECT_EQ(f->pict_modèle->image(), modele);
        }
    }
}
