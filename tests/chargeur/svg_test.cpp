// Les dessins (SVG, SVGZ) face à rsvg-convert, qui les dessine avec la même bibliothèque : à leur
// taille naturelle, réduits, à la densité 2 (dessinés à deux fois plus de pixels, pas agrandis),
// transparence gardée ; rien n'est lu hors du fichier ; les refus ; les fonds d'écran et
// illustrations des paquets du bureau, s'il y en a d'installés.
#include "chargeur/formats/svg/svg.h"
#include "chargeur/image.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <seccomp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace taquin::essai {
namespace {

// Comment rsvg-convert est invité à dessiner : à sa taille naturelle, à une taille en pixels, ou
// agrandi d'un facteur (--zoom).
struct Taille {
    QSize pixels;     // vide : la taille naturelle
    double zoom = 1;  // avec une taille vide
};

QStringList arguments_rsvg(const Taille& t) {
    if (!t.pixels.isEmpty()) {
        return {QStringLiteral("-w"), QString::number(t.pixels.width()), QStringLiteral("-h"),
                QString::number(t.pixels.height())};
    }
    return {QStringLiteral("-z"), QString::number(t.zoom)};
}

// L'image que rsvg-convert tire du fichier `chemin`, nulle s'il échoue.
QImage par_rsvg_convert(const QString& chemin, const Taille& t) {
    QProcess rsvg;
    rsvg.start(QStringLiteral("rsvg-convert"),
               arguments_rsvg(t) + QStringList{QStringLiteral("-f"), QStringLiteral("png"), chemin});
    if (!rsvg.waitForFinished(120000) || rsvg.exitStatus() != QProcess::NormalExit || rsvg.exitCode() != 0) {
        return {};
    }
    QImage image;
    image.loadFromData(rsvg.readAllStandardOutput(), "PNG");
    return image;
}

// Écart entre deux images de même taille, sur les valeurs prémultipliées : là où un pixel est
// presque transparent, sa couleur ne se voit pas et ne compte presque pas.
struct Ecart {
    int max = 0;
    double moyen = 0;
};

Ecart ecart(const QImage& a, const QImage& b) {
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Ecart e;
    double somme = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x) {
            for (int k = 0; k < 32; k += 8) {
                const int d = std::abs(int((la[x] >> k) & 0xFF) - int((lb[x] >> k) & 0xFF));
                e.max = std::max(e.max, d);
                somme += d;
            }
        }
    }
    e.moyen = somme / (4.0 * pa.width() * pa.height());
    return e;
}

// La même bibliothèque dessine des deux côtés, à la même échelle, dans les mêmes polices : les
// valeurs prémultipliées de cairo sont les mêmes. Seul leur passage à l'alpha droit (notre ARGB32,
// le PNG de rsvg-convert), puis le retour pour comparer, arrondit un pixel à demi transparent,
// d'un niveau au plus ; un tel pixel reste rare (les bords), d'où la moyenne.
constexpr int ecart_max = 1;
constexpr double ecart_moyen = 0.05;

Politique taille_fixe(QSize taille, double densite = 1) {
    return [=](QSize) { return Demande{taille, Filtre::lisse, densite}; };
}

bool ecrire(const QString& chemin, const QByteArray& octets) {
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly) && f.write(octets) == octets.size();
}

// `octets` compressés par gzip, comme un SVGZ.
QByteArray gzip(const QByteArray& octets) {
    QProcess gz;
    gz.start(QStringLiteral("gzip"), {QStringLiteral("-9nc")});
    gz.write(octets);
    gz.closeWriteChannel();
    if (!gz.waitForFinished(30000) || gz.exitCode() != 0) return {};
    return gz.readAllStandardOutput();
}

// Des formes, un dégradé, des demi-teintes, du texte : ce qu'un fond d'écran ou une icône dessine.
const QByteArray formes = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80">
  <defs><linearGradient id="g" x1="0" x2="1"><stop offset="0" stop-color="#204a87"/>
    <stop offset="1" stop-color="#fce94f"/></linearGradient></defs>
  <rect width="120" height="80" fill="url(#g)"/>
  <circle cx="40" cy="40" r="27" fill="#cc0000" fill-opacity="0.6" stroke="#2e3436" stroke-width="3"/>
  <path d="M70 10 L112 70 L64 66 Z" fill="#73d216"/>
  <text x="8" y="74" font-family="sans-serif" font-size="13" fill="white">Été</text>
</svg>)svg";

// Sans fond : des formes à demi transparentes sur du vide.
const QByteArray transparent = R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="40">
  <circle cx="20" cy="20" r="16" fill="#3465a4" fill-opacity="0.5"/>
  <rect x="30" y="8" width="24" height="24" rx="5" fill="#f57900"/>
</svg>)";

struct CasDessin {
    const char* quoi;
    QByteArray octets;
    QSize entiere;  // la taille que le dessin se donne
    Taille taille;  // à quelle taille le dessiner
    double densite = 1;
    const char* suffixe = "svg";
};

TEST(LecteurSvg, CommeRsvgConvert) {
    const QByteArray vue_seule = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-10 -5 50 25">
      <ellipse cx="15" cy="7.5" rx="24" ry="12" fill="#5c3566"/><rect x="0" y="0" width="10" height="10" fill="#edd400"/>
    </svg>)";
    const QByteArray mm_et_vue =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="10mm" viewBox="0 0 30 30"
         preserveAspectRatio="xMaxYMid meet"><circle cx="15" cy="15" r="14" fill="#4e9a06"/></svg>)";
    const QByteArray largeur_et_vue = R"(<svg xmlns="http://www.w3.org/2000/svg" width="90" viewBox="0 0 30 20">
      <rect x="2" y="2" width="26" height="16" fill="#c17d11" stroke="#000" stroke-width="0.5"/></svg>)";
    const QByteArray pourcents_et_vue = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="50%"
         viewBox="0 0 64 48"><path d="M4 44 L32 4 L60 44 Z" fill="#a40000"/></svg>)";
    const QByteArray fractionnaire = R"(<svg xmlns="http://www.w3.org/2000/svg" width="30.4" height="17.5">
      <rect x="1" y="1" width="28.4" height="15.5" fill="#75507b"/></svg>)";
    const CasDessin cas[] = {
        {"taille naturelle", formes, {120, 80}, {}},
        {"réduit", formes, {120, 80}, {{45, 30}}},
        {"réduit sans garder les proportions", formes, {120, 80}, {{50, 19}}},
        {"agrandi", formes, {120, 80}, {{300, 200}}},
        {"densité 2 : dessiné à deux fois plus de pixels", formes, {120, 80}, {{}, 2}, 2},
        {"densité 2, réduit", formes, {120, 80}, {{96, 64}}, 2},
        {"viewBox seule", vue_seule, {50, 25}, {}},
        {"viewBox seule, densité 2", vue_seule, {50, 25}, {{}, 2}, 2},
        {"millimètres et viewBox aux proportions différentes", mm_et_vue, {76, 38}, {}},
        {"largeur seule et viewBox", largeur_et_vue, {90, 60}, {}},
        {"pourcentages et viewBox", pourcents_et_vue, {64, 48}, {{32, 24}}},
        {"taille fractionnaire, arrondie au pixel supérieur", fractionnaire, {31, 18}, {}},
        {"taille fractionnaire étirée sur l'image demandée", fractionnaire, {31, 18}, {{61, 35}}},
        {"millimètres, réduit", mm_et_vue, {76, 38}, {{40, 20}}},
        {"transparence", transparent, {60, 40}, {}},
        {"transparence, densité 2", transparent, {60, 40}, {{}, 2}, 2},
        {"SVGZ", gzip(formes), {120, 80}, {}, 1, "svgz"},
        {"SVGZ réduit", gzip(transparent), {60, 40}, {{30, 20}}, 1, "svgz"},
    };
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    for (const CasDessin& c : cas) {
        SCOPED_TRACE(c.quoi);
        ASSERT_FALSE(c.octets.isEmpty());
        const QString chemin = dossier.filePath(QStringLiteral("dessin.") + QLatin1String(c.suffixe));
        ASSERT_TRUE(ecrire(chemin, c.octets));
        const QImage reference = par_rsvg_convert(chemin, c.taille);
        ASSERT_FALSE(reference.isNull()) << "rsvg-convert ne le dessine pas";

        QSize vue_entiere;
        const ImageChargee r = charger_image(chemin, [&](QSize entiere) {
            vue_entiere = entiere;
            const QSize taille = c.taille.pixels.isEmpty() ? entiere * c.taille.zoom : c.taille.pixels;
            return Demande{taille, Filtre::lisse, c.densite};
        });
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        EXPECT_EQ(vue_entiere, c.entiere);
        EXPECT_EQ(r.entiere, c.entiere);
        ASSERT_EQ(r.image.size(), reference.size());
        EXPECT_EQ(r.image.devicePixelRatio(), c.densite);
        const Ecart e = ecart(r.image, reference);
        EXPECT_LE(e.max, ecart_max);
        EXPECT_LE(e.moyen, ecart_moyen);
    }
}

// Le dessin garde sa transparence : le vide reste vide, les demi-teintes le restent.
TEST(LecteurSvg, TransparenceGardee) {
    const ImageChargee r = decoder_image(transparent, QStringLiteral("dessin.svg"));
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    ASSERT_TRUE(r.image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(r.image.pixel(2, 2)), 0);                       // hors de toute forme
    EXPECT_NEAR(qAlpha(r.image.pixel(12, 20)), 128, 1);              // dans le disque à moitié opaque
    EXPECT_EQ(r.image.pixel(42, 20), qRgba(0xf5, 0x79, 0x00, 255));  // dans le carré opaque
}

// Dessiné à la taille demandée, pas agrandi après coup : à la densité 2, un bord net reste net,
// là où un dessin agrandi de 2 aurait une rangée de demi-teintes.
TEST(LecteurSvg, NetALaDensiteDeux) {
    const QByteArray carre = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
      <rect x="2.5" y="0" width="5" height="10" fill="#000"/></svg>)";
    const ImageChargee r = decoder_image(carre, QStringLiteral("dessin.svg"), taille_fixe({20, 20}, 2));
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    ASSERT_EQ(r.image.size(), QSize(20, 20));
    EXPECT_EQ(qAlpha(r.image.pixel(4, 5)), 0);
    EXPECT_EQ(qAlpha(r.image.pixel(5, 5)), 255);
    EXPECT_EQ(qAlpha(r.image.pixel(14, 5)), 255);
    EXPECT_EQ(qAlpha(r.image.pixel(15, 5)), 0);
}

// Les noms des fichiers ouverts dans `dossiers` pendant `f`, vus par inotify.
template <typename F>
QSet<QString> ouverts_pendant(const QStringList& dossiers, F&& f) {
    QSet<QString> noms;
    const int veille = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (veille < 0) return {QStringLiteral("(inotify indisponible)")};
    for (const QString& dossier : dossiers)
        inotify_add_watch(veille, QFile::encodeName(dossier).constData(), IN_OPEN | IN_ACCESS);
    f();
    alignas(inotify_event) char tampon[8192];
    for (ssize_t n; (n = read(veille, tampon, sizeof tampon)) > 0;) {
        for (ssize_t i = 0; i < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(tampon + i);
            if (ev->len > 0) noms.insert(QFile::decodeName(ev->name));
            i += ssize_t(sizeof(inotify_event) + ev->len);
        }
    }
    close(veille);
    return noms;
}

// Un dessin qui fait appel à ce qui l'entoure (images, feuilles de style, entité, élément d'un
// autre dessin, par chemin relatif ou absolu) est dessiné sans : chacun, lu, changerait des
// pixels verts en rouge, et aucun n'est même ouvert. Une image intégrée (data:) est dessinée.
TEST(LecteurSvg, RienNEstLuHorsDuFichier) {
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    QImage rouge(4, 4, QImage::Format_RGB32);
    rouge.fill(Qt::red);
    ASSERT_TRUE(rouge.save(dossier.filePath(QStringLiteral("externe.png"))));
    ASSERT_TRUE(ecrire(dossier.filePath(QStringLiteral("style.css")), "rect { fill: #f00; }"));
    ASSERT_TRUE(ecrire(dossier.filePath(QStringLiteral("importe.css")), "rect { fill: #f00; }"));
    ASSERT_TRUE(ecrire(dossier.filePath(QStringLiteral("entite.xml")), "<rect width='40' height='40' fill='#f00'/>"));
    ASSERT_TRUE(
        ecrire(dossier.filePath(QStringLiteral("autre.svg")),
               "<svg xmlns='http://www.w3.org/2000/svg'><rect id='c' width='40' height='40' fill='#f00'/></svg>"));
    const QString absolu = QUrl::fromLocalFile(dossier.filePath(QStringLiteral("externe.png"))).toString();
    // Un pixel bleu intégré : le seul qui n'est pas vert.
    QByteArray png;
    {
        QImage bleu(1, 1, QImage::Format_RGB32);
        bleu.fill(Qt::blue);
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        bleu.save(&b, "PNG");
    }
    const QByteArray dessin = QByteArray(R"(<?xml version="1.0"?>
<?xml-stylesheet type="text/css" href="style.css"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="40">
  <style>@import url("importe.css");</style>
  <rect width="40" height="40" style="fill: #0f0"/>
  <image x="0" y="0" width="20" height="20" href="externe.png"/>
  <image x="20" y="0" width="20" height="20" xlink:href=")") +
                              absolu.toUtf8() + R"("/>
  <use x="0" y="20" href="autre.svg#c"/>
  <image x="36" y="36" width="4" height="4" href="data:image/png;base64,)" +
                              png.toBase64() + R"("/>
</svg>)";
    const QString chemin = dossier.filePath(QStringLiteral("dessin.svg"));
    ASSERT_TRUE(ecrire(chemin, dessin));

    // Une entité externe : libxml2 ne la lit pas, et le dessin qui l'emploie est refusé.
    const QString avec_entite = dossier.filePath(QStringLiteral("entite.svg"));
    ASSERT_TRUE(ecrire(avec_entite, R"(<?xml version="1.0"?>
<!DOCTYPE svg [ <!ENTITY externe SYSTEM "entite.xml"> ]>
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">&externe;</svg>)"));

    ImageChargee r, refuse;
    const QSet<QString> ouverts = ouverts_pendant({dossier.path()}, [&] {
        r = charger_image(chemin);
        refuse = charger_image(avec_entite);
    });
    EXPECT_EQ(ouverts, (QSet<QString>{QStringLiteral("dessin.svg"), QStringLiteral("entite.svg")}));
    EXPECT_EQ(refuse.erreur,
              QStringLiteral(
                  "Impossible d'ouvrir «\u00A0entite.svg\u00A0»\u00A0: l'image est endommagée (dessin illisible)."));
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    ASSERT_EQ(r.image.size(), QSize(40, 40));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QRgb attendu = x >= 36 && y >= 36 ? qRgb(0, 0, 255) : qRgb(0, 255, 0);
            ASSERT_EQ(r.image.pixel(x, y), attendu) << x << ", " << y;
        }
    }
}

// Ce que librsvg ne dessine pas est refusé, avec la raison du chargeur.
TEST(LecteurSvg, Refus) {
    const QByteArray sans_taille =
        R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="40" height="20" fill="red"/></svg>)";
    const QByteArray coupe = formes.left(formes.size() / 2);
    const QByteArray svgz = gzip(formes);
    struct Cas {
        const char* quoi;
        QByteArray octets;
        const char* raison;
        Politique politique = {};
    };
    const Cas cas[] = {
        {"du XML qui n'est pas un dessin", "<?xml version=\"1.0\"?>\n<html><body/></html>",
         "ce n'est pas une image reconnue"},
        {"une déclaration XML sans rien après", "<?xml version=\"1.0\"?>\n", "ce n'est pas une image reconnue"},
        {"un texte compressé qui n'est pas un dessin", gzip("bonjour\n"), "ce n'est pas une image reconnue"},
        {"ni largeur, ni hauteur, ni viewBox", sans_taille,
         "ce type d'image n'est pas pris en charge (dessin sans largeur, hauteur ni viewBox)"},
        {"des pourcentages sans viewBox",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="50%"><rect width="9" height="9"/></svg>)",
         "ce type d'image n'est pas pris en charge (dessin sans largeur, hauteur ni viewBox)"},
        {"une largeur nulle", R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)",
         "ce type d'image n'est pas pris en charge (dessin de taille nulle)"},
        {"coupé", coupe, "le fichier est tronqué"},
        {"SVGZ coupé", svgz.left(svgz.size() / 2), "le fichier est tronqué"},
        {"une balise mal fermée",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><rect x="1""/></svg>)",
         "l'image est endommagée (dessin illisible)"},
        {"une entité sans point-virgule", R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9">&amp</svg>)",
         "l'image est endommagée (dessin illisible)"},
        {"SVGZ aux données compressées abîmées", svgz.left(10) + QByteArray(64, '\x55'),
         "l'image est endommagée (dessin illisible)"},
        {"trop grand", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40000" height="10"/>)",
         "l'image est trop grande (40000 × 10 pixels ; 32767 pixels de côté au plus)"},
        {"trop de pixels", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="20000"/>)",
         "l'image est trop grande (400 mégapixels ; 120 au plus)"},
        {"une taille d'affichage impossible", formes, "la taille d'affichage demandée (0 × 0 pixels) est impossible",
         taille_fixe({0, 0})},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        const ImageChargee r = decoder_image(c.octets, QStringLiteral("dessin.svg"), c.politique);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.erreur.toStdString(), (QStringLiteral("Impossible d'ouvrir «\u00A0dessin.svg\u00A0»\u00A0: ") +
                                           QString::fromUtf8(c.raison) + QLatin1Char('.'))
                                              .toStdString());
    }
}

// Les premiers octets reconnus comme un dessin, ou non.
TEST(LecteurSvg, Signatures) {
    struct Cas {
        QByteArray debut;
        bool svg;
        bool svgz;
    };
    const Cas cas[] = {
        {"<?xml version=\"1", true, false},
        {"<svg xmlns=\"http:", true, false},
        {"\xEF\xBB\xBF<svg width=\"1", true, false},
        {"\n  \t<!-- Créé ", true, false},
        {"<!DOCTYPE svg PUB", true, false},
        {"              <s", true, false},  // le mot coupé par la fin des premiers octets
        {"<html><body>", false, false},
        {"P6 12 9 255\n", false, false},
        {"svg", false, false},
        {QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8), false, true},
        {QByteArray("\x1F\x8B", 2), false, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.debut.toStdString());
        EXPECT_EQ(est_svg(c.debut.left(16)), c.svg);
        EXPECT_EQ(est_svgz(c.debut.left(16)), c.svgz);
    }
}

// Une fois préparé, le texte de chaque famille générique s'écrit comme rsvg-convert l'écrit.
TEST(LecteurSvg, TexteApresPreparation) {
    preparer_svg();
    preparer_svg();  // sans effet la seconde fois
    const QByteArray texte = R"(<svg xmlns="http://www.w3.org/2000/svg" width="150" height="60">
      <rect width="150" height="60" fill="#fff"/>
      <text x="4" y="16" font-family="sans-serif" font-size="14">Taquin été</text>
      <text x="4" y="34" font-family="serif" font-weight="bold" font-size="14">Taquin été</text>
      <text x="4" y="52" font-family="monospace" font-style="italic" font-size="14">Taquin été</text>
    </svg>)";
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    const QString chemin = dossier.filePath(QStringLiteral("texte.svg"));
    ASSERT_TRUE(ecrire(chemin, texte));
    const QImage reference = par_rsvg_convert(chemin, {});
    ASSERT_FALSE(reference.isNull());
    const ImageChargee r = charger_image(chemin);
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    ASSERT_EQ(r.image.size(), reference.size());
    const Ecart e = ecart(r.image, reference);
    EXPECT_LE(e.max, ecart_max);
    EXPECT_LE(e.moyen, ecart_moyen);
    // Du texte a bien été écrit : assez de pixels sombres.
    int sombres = 0;
    for (int y = 0; y < r.image.height(); ++y)
        for (int x = 0; x < r.image.width(); ++x)
            sombres += qGray(r.image.pixel(x, y)) < 128;
    EXPECT_GT(sombres, 300);
}

// Le dessin de RienNEstOuvertApresPreparation : une ligne dans chacune des polices préparées, une
// image PNG et une image GIF intégrées, un flou.
QByteArray dessin_des_polices_preparees() {
    QByteArray dessin = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)";
    int y = 0;
    for (const char* police : polices_preparees) {
        y += 10;
        dessin += "<text x='2' y='" + QByteArray::number(y) + "' font-size='9' " + police + ">Taquin été 1234</text>";
    }
    dessin +=
        "<image x='150' y='0' width='40' height='40' href='data:image/png;base64,"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='/>"
        "<image x='150' y='50' width='40' height='40' href='data:image/gif;base64,"
        "R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw=='/>"
        "<filter id='flou'><feGaussianBlur stdDeviation='6'/></filter>"
        "<circle cx='170' cy='80' r='15' fill='#f0a030' filter='url(#flou)'/></svg>";
    return dessin;
}

// Le processus fils de RienNEstOuvertApresPreparation : le même programme, lancé avec cette
// variable, qui rend son dessin sur ce descripteur.
constexpr const char* variable_du_fils = "TAQUIN_ESSAI_SVG_SANS_OUVERTURE";
constexpr int descripteur_du_dessin = 3;

// Les chemins que le fils a tenté d'ouvrir, notés par le gestionnaire de SIGSYS (d'un fil
// quelconque : une place réservée d'un coup, puis remplie).
char chemins_refuses[4096];
std::atomic<std::size_t> chemins_notes{0};
std::atomic<int> ouvertures_refusees{0};

#if defined(__x86_64__)
// Appelé à la place d'une ouverture : le chemin est noté, et l'appel rend EPERM.
void ouverture_refusee(int, siginfo_t* info, void* contexte) {
    greg_t* registres = static_cast<ucontext_t*>(contexte)->uc_mcontext.gregs;
    const bool chemin_en_second = info->si_syscall == SCMP_SYS(openat) || info->si_syscall == SCMP_SYS(openat2);
    const auto* chemin = reinterpret_cast<const char*>(registres[chemin_en_second ? REG_RSI : REG_RDI]);
    std::size_t longueur = chemin ? strnlen(chemin, 256) : 0;
    const std::size_t debut = chemins_notes.fetch_add(longueur + 1);
    if (debut + longueur + 1 <= sizeof chemins_refuses) {
        std::memcpy(chemins_refuses + debut, chemin, longueur);
        chemins_refuses[debut + longueur] = '\n';
    }
    ouvertures_refusees.fetch_add(1);
    registres[REG_RAX] = -EPERM;
}
#endif

// Dans le fils : prépare, s'interdit d'ouvrir le moindre fichier (seccomp, pour tous ses fils),
// dessine, puis rend au père la largeur, la hauteur, les ouvertures tentées et les pixels.
void dessiner_sans_rien_ouvrir() {
    preparer_svg();
    const QByteArray dessin = dessin_des_polices_preparees();
#if defined(__x86_64__)
    struct sigaction action = {};
    action.sa_sigaction = ouverture_refusee;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGSYS, &action, nullptr), 0);
    const uint32_t refus = SCMP_ACT_TRAP;
#else
    // Ailleurs, l'ouverture échoue sans être notée : seul le dessin dit si elle manquait.
    const uint32_t refus = SCMP_ACT_ERRNO(EPERM);
#endif
    scmp_filter_ctx filtre = seccomp_init(SCMP_ACT_ALLOW);
    ASSERT_NE(filtre, nullptr);
    ASSERT_EQ(seccomp_attr_set(filtre, SCMP_FLTATR_CTL_TSYNC, 1), 0);
    for (const int appel : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat)}) {
        ASSERT_EQ(seccomp_rule_add(filtre, refus, appel, 0), 0);
    }
    ASSERT_EQ(seccomp_load(filtre), 0);
    seccomp_release(filtre);
    // Le filtre mord : même un fichier que tout processus peut lire est refusé.
    ASSERT_LT(::open("/dev/null", O_RDONLY), 0);
    ASSERT_EQ(errno, EPERM);
    const int avant = ouvertures_refusees.exchange(0);
    chemins_notes = 0;
    ASSERT_LE(avant, 1);

    const ImageChargee r = decoder_image(dessin, QStringLiteral("dessin.svg"));
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    const QImage image = r.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qint32 entete[] = {qint32(image.width()), qint32(image.height()), ouvertures_refusees.load(),
                             qint32(std::min(chemins_notes.load(), sizeof chemins_refuses))};
    QByteArray sortie(reinterpret_cast<const char*>(entete), sizeof entete);
    sortie.append(chemins_refuses, entete[3]);
    for (int y = 0; y < image.height(); ++y) {
        sortie.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    }
    for (qsizetype ecrits = 0; ecrits < sortie.size();) {
        const ssize_t n =
            ::write(descripteur_du_dessin, sortie.constData() + ecrits, std::size_t(sortie.size() - ecrits));
        ASSERT_GT(n, 0);
        ecrits += n;
    }
}

// Ce que le fils a rendu, et comment il a fini.
struct RenduDuFils {
    QByteArray octets;
    int etat = -1;  // celui de waitpid
};

// Le même programme relancé pour ce seul essai, la variable du fils posée, sans les variables
// de gtest (un fichier de résultats, un partage en morceaux) qui le changeraient.
RenduDuFils lancer_le_fils() {
    int tube[2];
    if (pipe2(tube, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tube[1], descripteur_du_dessin);
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        if (std::strncmp(*v, "GTEST_", 6) != 0) variables.emplace_back(*v);
    }
    variables.push_back(std::string(variable_du_fils) + "=1");
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string programme = "/proc/self/exe";
    std::string filtre = "--gtest_filter=LecteurSvg.RienNEstOuvertApresPreparation";
    char* argv[] = {programme.data(), filtre.data(), nullptr};
    pid_t fils = -1;
    const int lance = posix_spawn(&fils, programme.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(tube[1]);
    RenduDuFils rendu;
    if (lance == 0) {
        char tampon[65536];
        for (ssize_t n; (n = read(tube[0], tampon, sizeof tampon)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            rendu.octets.append(tampon, n);
        }
        while (waitpid(fils, &rendu.etat, 0) < 0 && errno == EINTR) {}
    }
    close(tube[0]);
    return rendu;
}

// Une fois préparé, un dessin qui écrit dans chacune des polices préparées et intègre des images
// PNG et GIF n'ouvre plus rien : ni configuration ni police, ni module de gdk-pixbuf, ni base des
// types MIME. Un processus fils prépare, s'interdit d'ouvrir des fichiers (toute ouverture y est
// refusée, et notée), puis dessine ; le père vérifie que rien n'a été tenté et que le dessin est
// celui de rsvg-convert, texte compris.
TEST(LecteurSvg, RienNEstOuvertApresPreparation) {
    if (std::getenv(variable_du_fils) != nullptr) {
        dessiner_sans_rien_ouvrir();
        return;
    }
    const RenduDuFils rendu = lancer_le_fils();
    ASSERT_TRUE(WIFEXITED(rendu.etat) && WEXITSTATUS(rendu.etat) == 0)
        << "le fils a échoué (état " << rendu.etat << ")";
    qint32 entete[4];
    ASSERT_GE(rendu.octets.size(), qsizetype(sizeof entete));
    std::memcpy(entete, rendu.octets.constData(), sizeof entete);
    const QByteArray chemins = rendu.octets.mid(sizeof entete, entete[3]);
    // Ce que lit get_nprocs de glibc, que le décodeur à part remplace par le nombre de processeurs
    // lu avant son verrou (decodeur/main.cpp) : le partage du travail entre des fils le demande.
    QByteArrayList tentees = chemins.split('\n');
    tentees.removeAll(QByteArray());
    tentees.removeAll(QByteArray("/sys/devices/system/cpu/online"));
    tentees.removeAll(QByteArray("/proc/stat"));
    EXPECT_TRUE(tentees.isEmpty()) << "ouvertures tentées :\n" << chemins.toStdString();
    EXPECT_TRUE(entete[2] == 0 || entete[3] > 0) << entete[2] << " ouvertures tentées sans chemin noté";
    QImage image(entete[0], entete[1], QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(rendu.octets.size(), qsizetype(sizeof entete) + entete[3] + image.sizeInBytes());
    const char* pixels = rendu.octets.constData() + sizeof entete + entete[3];
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(image.scanLine(y), pixels + qsizetype(y) * image.width() * 4, std::size_t(image.width()) * 4);
    }

    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    const QString chemin = dossier.filePath(QStringLiteral("polices.svg"));
    ASSERT_TRUE(ecrire(chemin, dessin_des_polices_preparees()));
    const QImage reference = par_rsvg_convert(chemin, {});
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(image.size(), reference.size());
    const Ecart e = ecart(image, reference);
    EXPECT_LE(e.max, ecart_max);
    EXPECT_LE(e.moyen, ecart_moyen);
}

// Les fonds d'écran et illustrations en SVG des paquets du bureau de Debian (desktop-base,
// gnome-backgrounds…), s'il y en a d'installés : chacun se charge et se dessine, à une petite
// taille, comme rsvg-convert le dessine.
TEST(LecteurSvg, DessinsDuBureau) {
    QStringList dessins;
    QSet<QString> vus;
    for (const char* racine : {"/usr/share/backgrounds", "/usr/share/desktop-base", "/usr/share/wallpapers",
                               "/usr/share/images/desktop-base"}) {
        QDirIterator it(QString::fromLatin1(racine), {QStringLiteral("*.svg"), QStringLiteral("*.svgz")}, QDir::Files,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString vrai = QFileInfo(it.next()).canonicalFilePath();
            if (!vrai.isEmpty() && !vus.contains(vrai)) {
                vus.insert(vrai);
                dessins << vrai;
            }
        }
    }
    if (dessins.isEmpty()) {
        GTEST_SKIP() << "aucun fond d'écran SVG installé (desktop-base, gnome-backgrounds…)";
    }
    dessins.sort();
    int lus = 0;
    for (const QString& chemin : dessins) {
        SCOPED_TRACE(chemin.toStdString());
        // 96 pixels de large, la hauteur en proportion.
        const ImageChargee r = charger_image(chemin, [](QSize entiere) {
            return Demande{QSize(96, std::max(1, int(std::lround(96.0 * entiere.height() / entiere.width()))))};
        });
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        const QImage reference = par_rsvg_convert(chemin, {r.image.size()});
        ASSERT_FALSE(reference.isNull()) << "rsvg-convert ne le dessine pas";
        ASSERT_EQ(r.image.size(), reference.size());
        const Ecart e = ecart(r.image, reference);
        EXPECT_LE(e.max, ecart_max);
        EXPECT_LE(e.moyen, ecart_moyen);
        ++lus;
    }
    std::printf("%d dessins du bureau comparés à rsvg-convert\n", lus);
}

}  // namespace
}  // namespace taquin::essai
