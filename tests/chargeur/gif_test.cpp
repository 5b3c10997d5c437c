// Le lecteur de GIF (giflib) face à ce que montrait le lecteur de Qt, sur des GIF fabriqués :
// mêmes pixels après la même réduction par blocs, mêmes refus.
#include "chargeur/image.h"
#include "chargeur/formats/gif/gif.h"
#include "chargeur/reducteur.h"
#include "chargeur/source.h"
#include "fabrique_gif.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <string>

namespace taquin::essai {
namespace {

const QString nom = QStringLiteral("essai.gif");

// Le lecteur de Qt lit l'image entière, réduite ensuite par blocs comme le fait le nôtre.
QImage lue_par_qt(const QByteArray& octets, QSize voulue, QSize& entiere_vue) {
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon, "gif");
    const QImage entiere = lecteur.read().convertToFormat(QImage::Format_ARGB32);
    if (entiere.isNull()) {
        return {};
    }
    entiere_vue = entiere.size();
    ReducteurBlocs reducteur = ReducteurBlocs::vers(entiere.size(), voulue, true);
    for (int y = 0; y < entiere.height(); ++y) {
        reducteur.verser(0, y, entiere.width(), reinterpret_cast<const QRgb*>(entiere.constScanLine(y)));
    }
    return reducteur.terminer();
}

// Le nombre de lignes de `zone` (toute l'image si elle est vide) où les deux images diffèrent de
// plus de 2 sur un canal (prémultiplié) ; -1 si elles n'ont pas la même taille.
int lignes_differentes(const QImage& a, const QImage& b, QRect zone = {}) {
    if (a.size() != b.size()) {
        return -1;
    }
    if (zone.isEmpty()) {
        zone = a.rect();
    }
    const QImage pa = a.copy(zone).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.copy(zone).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x) {
            if (std::abs(qRed(la[x]) - qRed(lb[x])) > 2 || std::abs(qGreen(la[x]) - qGreen(lb[x])) > 2 ||
                std::abs(qBlue(la[x]) - qBlue(lb[x])) > 2 || std::abs(qAlpha(la[x]) - qAlpha(lb[x])) > 2) {
                ++n;
                break;
            }
        }
    }
    return n;
}

// Une image seule de `largeur` × `hauteur`, aux indices variés sur `couleurs` couleurs.
ImageGif image_variee(int largeur, int hauteur, int couleurs = 16) {
    ImageGif i;
    i.largeur = largeur;
    i.hauteur = hauteur;
    i.indices = indices_varies(largeur, hauteur, couleurs);
    return i;
}

Gif gif_de(QSize canevas, ImageGif image, QList<QRgb> palette = palette_variee(16)) {
    Gif g;
    g.canevas = canevas;
    g.palette = std::move(palette);
    g.fond = 5;
    g.images = {std::move(image)};
    return g;
}

TEST(LecteurGif, MemesPixelsQueLeLecteurDeQt) {
    struct Cas {
        const char* quoi;
        Gif gif;
        QSize voulue;
        bool alpha;              // une transparence se voit
        qsizetype coupe = 0;     // octets retirés à la fin
        int lignes_admises = 0;  // une ligne coupée en son milieu : Qt en montre le début
        QRect comparee = {};     // la part comparée à Qt, toute l'image si vide
        QRgb coin = 0;           // si non nul, la couleur du pixel (0, 0)
    };
    const Gif simple = gif_de({37, 23}, image_variee(37, 23));
    Gif locale = simple;
    locale.images[0].palette_locale = palette_variee(16, 3);
    Gif locale_seule = locale;
    locale_seule.palette = {};
    Gif entrelacee = gif_de({37, 23}, [] {
        ImageGif i = image_variee(37, 23);
        i.entrelacee = true;
        return i;
    }());
    // Assez grande, réduite assez fort, pour garder ouvertes les rangées du réducteur.
    Gif grande_entrelacee = gif_de({400, 300}, [] {
        ImageGif i = image_variee(400, 300);
        i.entrelacee = true;
        return i;
    }());
    Gif transparente = simple;
    transparente.images[0].transparent = 3;
    Gif transparent_absent = simple;
    transparent_absent.images[0].transparent = 200;  // aucun pixel de cet indice
    Gif decalee = gif_de({60, 40}, image_variee(21, 13));
    decalee.images[0].gauche = 17;
    decalee.images[0].haut = 9;
    Gif decalee_transparente = decalee;
    decalee_transparente.images[0].transparent = 200;
    Gif decalee_locale = decalee;
    decalee_locale.images[0].palette_locale = palette_variee(16, 2);
    Gif debordante = decalee;
    debordante.images[0].gauche = 50;
    debordante.images[0].haut = 30;
    Gif sans_canevas = decalee;
    sans_canevas.canevas = {0, 0};
    Gif animee = simple;
    animee.images.append(image_variee(37, 23, 5));
    animee.images.last().palette_locale = palette_variee(8, 9);
    Gif entrelacee_decalee_transparente = decalee_transparente;
    entrelacee_decalee_transparente.images[0].entrelacee = true;
    Gif grande_entrelacee_transparente = grande_entrelacee;
    grande_entrelacee_transparente.images[0].transparent = 2;
    Gif deux_couleurs = gif_de({9, 5}, image_variee(9, 5, 2), {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    const Cas cas[] = {
        {"palette globale, taille impaire", simple, {37, 23}, false},
        {"palette globale, réduite", simple, {12, 7}, false},
        {"palette de deux couleurs", deux_couleurs, {9, 5}, false},
        {"palette locale", locale, {37, 23}, false},
        {"palette locale sans globale", locale_seule, {10, 10}, false},
        {"entrelacée", entrelacee, {37, 23}, false},
        {"entrelacée, réduite", entrelacee, {9, 5}, false},
        {"grande entrelacée, très réduite", grande_entrelacee, {20, 15}, false},
        {"transparence", transparente, {37, 23}, true},
        {"transparence réduite", transparente, {12, 7}, true},
        {"indice transparent qui ne sert pas", transparent_absent, {37, 23}, false},
        {"image décalée sur un canevas de fond", decalee, {60, 40}, false},
        {"image décalée, réduite", decalee, {13, 9}, false},
        {"image décalée sur un canevas transparent", decalee_transparente, {60, 40}, true},
        // Qt lit alors la couleur de fond dans la palette locale pas encore lue : ce que la mémoire
        // contenait, souvent des zéros. Le canevas est noir.
        {"image décalée à palette locale", decalee_locale, {60, 40}, false, 0, 0, {17, 9, 21, 13}, qRgb(0, 0, 0)},
        {"image décalée sur un canevas de fond, vu", decalee, {60, 40}, false, 0, 0, {}, palette_variee(16)[5]},
        {"image qui déborde du canevas", debordante, {60, 40}, false},
        {"canevas sans taille", sans_canevas, {38, 22}, false},
        {"animée : la première image", animee, {37, 23}, false},
        {"entrelacée, décalée et transparente", entrelacee_decalee_transparente, {30, 20}, true},
        {"coupée", simple, {37, 23}, false, 60, 1},
        {"coupée, réduite", simple, {12, 7}, false, 60, 1},
        {"coupée, transparente", transparente, {37, 23}, true, 60, 1},
        {"coupée, décalée", decalee, {60, 40}, false, 40, 1},
        {"entrelacée coupée", entrelacee, {37, 23}, false, 150, 1},
        {"entrelacée coupée tôt", entrelacee, {37, 23}, false, 320, 1},
        {"entrelacée transparente coupée", entrelacee_decalee_transparente, {60, 40}, true, 40, 1},
        {"grande entrelacée coupée", grande_entrelacee, {20, 15}, false, 4000, 1},
        {"grande entrelacée coupée tôt", grande_entrelacee, {20, 15}, false, 15'000, 1},
        {"grande entrelacée transparente coupée", grande_entrelacee_transparente, {20, 15}, true, 4000, 1},
        {"seul manque le bloc de fin", simple, {37, 23}, false, 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        QByteArray octets = c.gif.octets();
        ASSERT_FALSE(octets.isEmpty());
        octets.chop(c.coupe);
        const Decodage d = decoder_gif(SourceMemoire(octets), [&](QSize) { return Demande{c.voulue}; });
        ASSERT_TRUE(d.ok()) << d.detail.toStdString();
        QSize entiere_qt;
        const QImage qt = lue_par_qt(octets, c.voulue, entiere_qt);
        ASSERT_FALSE(qt.isNull());
        EXPECT_EQ(d.entiere, entiere_qt);
        if (c.coin != 0) {
            EXPECT_EQ(d.image.pixel(0, 0), c.coin);
        }
        EXPECT_LE(lignes_differentes(d.image, qt, c.comparee), c.lignes_admises)
            << "vu " << d.image.width() << "×" << d.image.height() << ", Qt " << qt.width() << "×" << qt.height();
        EXPECT_EQ(d.image.hasAlphaChannel(), c.alpha);
        EXPECT_GE(d.image.width(), c.voulue.width());
        EXPECT_GE(d.image.height(), c.voulue.height());
    }
}

// Une image de 64 × 64 au coin d'un canevas de 10000 × 10000, dans un fichier assez long pour que
// le canevas soit possible : le canevas se joue, de la couleur de fond, sans être alloué entier.
TEST(LecteurGif, GrandCanevasAutourDUnePetiteImageSeJoue) {
    Gif g = gif_de({10000, 10000}, image_variee(64, 64));
    g.palette[5] = qRgb(10, 120, 240);
    QByteArray octets = g.octets();
    octets.insert(octets.size() - 1, QByteArray(7000, '\0'));  // après l'image, avant la fin
    const ImageChargee r = decoder_image(octets, nom, [](QSize) { return Demande{QSize(100, 100)}; });
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    EXPECT_EQ(r.entiere, QSize(10000, 10000));
    ASSERT_EQ(r.image.size(), QSize(100, 100));
    EXPECT_EQ(r.image.pixel(50, 50), qRgb(10, 120, 240));
    EXPECT_FALSE(r.image.hasAlphaChannel());
}

TEST(LecteurGif, FichiersAbimesSontRefuses) {
    const QByteArray entier = gif_de({37, 23}, image_variee(37, 23)).octets();
    const qsizetype apres_palette = 13 + 3 * 16;
    QByteArray sans_image = entier.left(apres_palette);
    sans_image.append(';');
    QByteArray introduction_inconnue = entier.left(apres_palette);
    introduction_inconnue.append('X');
    // Le descripteur d'image annonce 60000 × 60000 pixels.
    QByteArray image_enorme = entier;
    for (const int champ : {5, 7}) {
        image_enorme[apres_palette + champ] = char(60000 & 0xFF);
        image_enorme[apres_palette + champ + 1] = char(60000 >> 8);
    }
    struct Cas {
        const char* quoi;
        QByteArray octets;
        const char* motif;
    };
    const Cas cas[] = {
        {"coupé dans l'en-tête", entier.left(9), "le fichier est tronqué"},
        {"coupé dans l'écran logique", entier.left(12), "le fichier est tronqué"},
        {"coupé dans la palette", entier.left(30), "le fichier est tronqué"},
        {"coupé dans le descripteur d'image", entier.left(apres_palette + 5), "le fichier est tronqué"},
        {"coupé avant les pixels", entier.left(apres_palette + 11), "le fichier est tronqué"},
        {"sans image", sans_image, "endommagée (données illisibles)"},
        {"bloc inconnu", introduction_inconnue, "endommagée (données illisibles)"},
        {"image que les données ne peuvent pas contenir", image_enorme, "(60000 × 60000 pixels) sont impossibles"},
    };
    for (const Cas& c : cas) {
        const ImageChargee r = decoder_image(c.octets, nom);
        EXPECT_FALSE(r.ok()) << c.quoi;
        EXPECT_TRUE(r.erreur.contains(QString::fromUtf8(c.motif)))
            << c.quoi << " : « " << r.erreur.toStdString() << " »";
    }
}

// Chaque coupure et chaque octet abîmé d'un petit GIF donne une image ou un refus, jamais rien
// d'autre (sous AddressSanitizer : ni lecture hors des tampons, ni fuite).
TEST(LecteurGif, ToutFichierCoupeOuAbimeDonneUneImageOuUnRefus) {
    Gif g = gif_de({30, 20}, image_variee(21, 13));
    g.images[0].gauche = 5;
    g.images[0].haut = 4;
    g.images[0].entrelacee = true;
    g.images[0].transparent = 3;
    g.images[0].palette_locale = palette_variee(16, 4);
    g.images.append(image_variee(30, 20));
    for (const QByteArray& octets : {gif_de({9, 7}, image_variee(9, 7)).octets(), g.octets()}) {
        for (qsizetype n = 6; n <= octets.size(); ++n) {
            const ImageChargee r = decoder_image(octets.left(n), nom, [](QSize) { return Demande{QSize(4, 3)}; });
            EXPECT_NE(r.ok(), !r.erreur.isEmpty()) << n;
        }
        for (qsizetype i = 6; i < octets.size(); ++i) {
            QByteArray abime = octets;
            abime[i] = char(~abime[i]);
            const ImageChargee r = decoder_image(abime, nom);
            EXPECT_NE(r.ok(), !r.erreur.isEmpty()) << i;
        }
    }
}

}  // namespace
}  // namespace taquin::essai
