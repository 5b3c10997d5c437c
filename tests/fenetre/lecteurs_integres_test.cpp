// Les lecteurs intégrés de Qt Gui déclarés en greffon : les images des formats que Qt Gui lit
// lui-même, dont les icônes du style, sont lues sans qu'aucun greffon d'images de Qt n'entre
// dans le processus. Un exécutable à part : rien d'autre n'y a lu d'image avant.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QStyle>
#include <QTemporaryDir>
#include <QtPlugin>
#include <array>

Q_IMPORT_PLUGIN(LecteursIntegres)

namespace {

constexpr QRgb rouge = 0xFFFF0000, vert = 0xFF00FF00, bleu = 0xFF0000FF, blanc = 0xFFFFFFFF, noir = 0xFF000000;

struct Cas {
    const char* nom;  // le nom du fichier, dont le suffixe
    QByteArray octets;
    std::array<QRgb, 4> pixels;  // (0, 0), (1, 0), (0, 1), (1, 1)
};

// Une image 2 × 2 : rouge, vert / bleu, blanc (BMP 24 bits, lignes de bas en haut).
const QByteArray bmp(
    "BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"
    "\x28\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x10\x00\x00\x00"
    "\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\xff\x00\x00\xff\xff\xff\x00\x00"
    "\x00\x00\xff\x00\xff\x00\x00\x00",
    70);

const QByteArray png(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02"
    "\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x12\x49\x44\x41\x54\x78\xda\x63\xf8\xcf\xc0\xc0\x00\xc2\x0c\xff"
    "\x81\x00\x00\x1f\xee\x05\xfb\xf1\xab\xba\x77\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    75);

const std::array<Cas, 7> cas{{
    {"image.png", png, {rouge, vert, bleu, blanc}},
    {"image.bmp", bmp, {rouge, vert, bleu, blanc}},
    {"image.ppm", QByteArray("P6\n2 2\n255\n\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 23),
     {rouge, vert, bleu, blanc}},
    {"image.pgm", QByteArray("P5\n2 2\n255\n\x00\x55\xaa\xff", 15), {noir, 0xFF555555, 0xFFAAAAAA, blanc}},
    {"image.pbm", "P1\n2 2\n1 0\n0 1\n", {noir, blanc, blanc, noir}},
    {"image.xbm", "#define t_width 2\n#define t_height 2\nstatic char t_bits[] = { 0x01, 0x02 };\n",
     {noir, blanc, blanc, noir}},
    {"image.xpm",
     "/* XPM */\nstatic const char *t[] = {\n\"2 2 4 1\",\n\"r c #FF0000\",\n\"g c #00FF00\",\n"
     "\"b c #0000FF\",\n\"w c #FFFFFF\",\n\"rg\",\n\"bw\"};\n",
     {rouge, vert, bleu, blanc}},
}};

QString ecrire(const QTemporaryDir& dossier, const char* nom, const QByteArray& octets) {
    const QString chemin = dossier.filePath(QString::fromLatin1(nom));
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(octets) != octets.size()) return {};
    return chemin;
}

void verifier_pixels(const QImage& image, const std::array<QRgb, 4>& pixels, const char* nom) {
    ASSERT_EQ(image.size(), QSize(2, 2)) << nom;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(image.pixel(k % 2, k / 2), pixels[static_cast<std::size_t>(k)]) << nom << ", pixel " << k;
}

// Les greffons d'images de Qt présents dans la carte mémoire du processus.
QStringList greffons_d_images() {
    QFile carte(QStringLiteral("/proc/self/maps"));
    if (!carte.open(QIODevice::ReadOnly)) return {QStringLiteral("/proc/self/maps illisible")};
    QStringList greffons;
    for (const QByteArray& ligne : carte.readAll().split('\n'))
        if (ligne.contains("/imageformats/")) greffons << QString::fromLocal8Bit(ligne.mid(ligne.lastIndexOf(' ') + 1));
    greffons.removeDuplicates();
    return greffons;
}

}  // namespace

TEST(LecteursIntegres, LisentLesFormatsDeQtGuiSansSesGreffons) {
    const QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    for (const Cas& c : cas) {
        const QString chemin = ecrire(dossier, c.nom, c.octets);
        ASSERT_FALSE(chemin.isEmpty()) << c.nom;
        verifier_pixels(QImage(chemin), c.pixels, c.nom);
    }
    // Les icônes du style, des PNG des ressources de Qt, que la barre de menus et les dialogues montrent.
    for (const QStyle::StandardPixmap icone :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_DirIcon, QStyle::SP_FileIcon, QStyle::SP_MessageBoxWarning})
        EXPECT_FALSE(QApplication::style()->standardIcon(icone).pixmap(16, 16).isNull()) << icone;
    const QStringList greffons = greffons_d_images();
    EXPECT_TRUE(greffons.isEmpty()) << greffons.join(QStringLiteral(", ")).toStdString();
}

// Un fichier que son suffixe ne décrit pas est lu comme Qt le lit sans ces lecteurs : par une
// recherche parmi tous ses lecteurs.
TEST(LecteursIntegres, UnContenuQuiNeRepondPasASonSuffixeEstCherchePartout) {
    const QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    const QString chemin = ecrire(dossier, "bitmap.png", bmp);
    ASSERT_FALSE(chemin.isEmpty());
    verifier_pixels(QImage(chemin), {rouge, vert, bleu, blanc}, "bitmap.png");
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
