// Un « Changer photo » réduit à ce qui compte pour la mesure : charger le fichier à la taille
// où la fenêtre le montrera, découper les 16 cases de la grille 4 x 4, s'arrêter.
//
//   pilote_chargement nous|plancher FICHIER [LARGEURxHAUTEUR]
//   pilote_chargement fenetre FICHIER
//
// « fenetre » est le vrai jeu : Form1 sur la plateforme « offscreen », un écran de
// 1280 x 1024 (ecran_mesure.json), « Changer photo » du fichier choisi jusqu'au nouveau
// plateau peint ; il écrit la taille à laquelle la photo se joue (« taille LxH ») et le
// temps de ce seul changement (« ms T »), pour que les autres modes visent la même taille.
// « nous » passe par le chargeur du jeu ; « plancher » fait le même travail de la façon la
// plus directe que Qt permette, pour savoir ce que la machine peut faire : le lecteur JPEG de
// Qt réglé sur l'échelle 1/2^k juste au-dessus de la taille voulue, une simple réduction par
// blocs sur deux fils pour un BMP 24 bits lu par bandes, le décodage de libheif pour HEIC et
// AVIF, celui de libjxl comme djxl le fait (l'image entière, sur tous les fils) pour JPEG XL, librsvg
// pour SVG et SVGZ, la lecture entière de Qt pour le reste ; puis le même lissage jusqu'à la taille
// exacte. La taille voulue est celle d'une donnée, ou à défaut celle d'une photo posée dans 1150 x 850
// pixels, proportions gardées. Statut 0 si l'image est là, à la bonne taille, découpée ; la dernière
// ligne écrite est le pic de mémoire résidente du processus (VmHWM), en kio, même quand le chargeur
// refuse le fichier (statut 1).
//
// Le plancher ne prend rien au jeu, exprès : sa réduction des BMP par blocs et sa règle de
// taille (1150 x 850) sont les siennes, même si le chargeur et la mise à l'échelle du jeu
// font un travail semblable. Passant par eux, il ralentirait ou grossirait avec eux : la
// mesure ne verrait plus l'écart entre le jeu et ce que la machine peut faire, et une
// erreur de taille du jeu se retrouverait des deux côtés, invisible.
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <optional>

#include "chargeur/image.h"

#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner_cxx.h>
#include <libheif/heif.h>
#include "form1.h"
// GIO nomme « signals » un champ, que Qt définit en macro.
#include <cairo.h>
#pragma push_macro("signals")
#undef signals
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")
#include "interactions.h"

namespace {

QSize taille_imposee;  // donnée à la ligne de commande, sinon vide

QSize dans_le_cadre(QSize entiere) {
    if (taille_imposee.isValid()) return taille_imposee;
    const double f = std::min({1150.0 / entiere.width(), 850.0 / entiere.height(), 1.0});
    return QSize(std::max(1, int(std::lround(entiere.width() * f))),
                 std::max(1, int(std::lround(entiere.height() * f))));
}

// Le lecteur de Qt, réglé sur l'échelle 1/2^k du JPEG juste au-dessus de la taille voulue.
QImage plancher_qt(const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) return {};
    QImageReader lecteur(&fichier);
    lecteur.setAutoTransform(true);
    QImageReader::setAllocationLimit(1024);
    const QSize entiere = lecteur.size();
    const QSize voulue = dans_le_cadre(entiere);
    if (lecteur.format() == "jpeg") {
        int k = 0;
        while (k < 3 && (entiere.width() >> (k + 1)) >= voulue.width() &&
               (entiere.height() >> (k + 1)) >= voulue.height())
            ++k;
        if (k > 0) lecteur.setScaledSize(QSize(entiere.width() >> k, entiere.height() >> k));
    }
    QImage image = lecteur.read();
    if (image.isNull()) return {};
    return image.scaled(voulue, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// BMP 24 bits non compressé : deux fils, chacun sa moitié des lignes de blocs, lues par
// bandes d'environ 1 Mio depuis son propre QFile, sommées par blocs de k x k.
QImage plancher_bmp(const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) return {};
    const QByteArray entete = fichier.read(54);
    if (entete.size() < 54) return {};
    const auto u32 = [&](int i) {
        quint32 v;
        std::memcpy(&v, entete.constData() + i, 4);
        return v;
    };
    const quint32 debut = u32(10);
    const int largeur = int(u32(18));
    const int hauteur_signee = int(u32(22));
    const bool haut_en_bas = hauteur_signee < 0;
    const int hauteur = std::abs(hauteur_signee);
    if ((u32(28) & 0xFFFF) != 24 || u32(30) != 0) return {};
    const QSize voulue = dans_le_cadre(QSize(largeur, hauteur));
    const int kx = std::max(1, largeur / voulue.width());
    const int ky = std::max(1, hauteur / voulue.height());
    const int bx = (largeur + kx - 1) / kx;
    const int by = (hauteur + ky - 1) / ky;
    const qint64 pas = (qint64(largeur) * 3 + 3) / 4 * 4;
    QImage reduite(bx, by, QImage::Format_RGB32);
    uchar* const sortie = reduite.bits();
    const qint64 pas_sortie = reduite.bytesPerLine();

    const auto tranche = [&](int b0, int b1) {
        QFile f(chemin);
        if (!f.open(QIODevice::ReadOnly)) return;
        std::vector<quint32> sommes(size_t(bx) * 3);
        const int par_bande = std::max<int>(1, int((1 << 20) / pas));
        std::vector<char> bande(size_t(par_bande) * size_t(pas));
        const int y0 = b0 * ky, y1 = std::min(b1 * ky, hauteur);
        const int r0 = haut_en_bas ? y0 : hauteur - y1, r1 = haut_en_bas ? y1 : hauteur - y0;
        for (int r = r0; r < r1; r += par_bande) {
            const int n = std::min(par_bande, r1 - r);
            f.seek(debut + qint64(r) * pas);
            if (f.read(bande.data(), qint64(n) * pas) <= 0) return;
            for (int i = 0; i < n; ++i) {
                const auto* s = reinterpret_cast<const uchar*>(bande.data() + qint64(i) * pas);
                const int y = haut_en_bas ? r + i : hauteur - 1 - (r + i);
                for (int b = 0; b < bx; ++b) {
                    const int m = std::min(kx, largeur - b * kx);
                    quint32 bl = 0, ve = 0, ro = 0;
                    for (int j = 0; j < m; ++j, s += 3) {
                        bl += s[0];
                        ve += s[1];
                        ro += s[2];
                    }
                    sommes[size_t(b) * 3] += bl;
                    sommes[size_t(b) * 3 + 1] += ve;
                    sommes[size_t(b) * 3 + 2] += ro;
                }
                const int bloc = y / ky;
                const int premiere = bloc * ky, apres = std::min(premiere + ky, hauteur);
                if (y == (haut_en_bas ? apres - 1 : premiere)) {
                    auto* d = reinterpret_cast<QRgb*>(sortie + bloc * pas_sortie);
                    for (int b = 0; b < bx; ++b) {
                        const quint32 c = quint32(std::min(kx, largeur - b * kx) * (apres - premiere));
                        d[b] = qRgb(int((sommes[size_t(b) * 3 + 2] + c / 2) / c),
                                    int((sommes[size_t(b) * 3 + 1] + c / 2) / c),
                                    int((sommes[size_t(b) * 3] + c / 2) / c));
                    }
                    std::fill(sommes.begin(), sommes.end(), 0);
                }
            }
        }
    };
    std::thread autre(tranche, by / 2, by);
    tranche(0, by / 2);
    autre.join();
    return reduite.scaled(voulue, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// HEIC et AVIF : le décodage de libheif lui-même, réglages par défaut, dans l'image de libheif,
// puis le même lissage.
QImage plancher_heif(const QString& chemin) {
    heif_context* contexte = heif_context_alloc();
    QImage image;
    heif_image_handle* poignee = nullptr;
    heif_image* decodee = nullptr;
    if (heif_context_read_from_file(contexte, QFile::encodeName(chemin).constData(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(contexte, &poignee).code == heif_error_Ok &&
        heif_decode_image(poignee, &decodee, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
            heif_error_Ok) {
        int pas = 0;
        const uint8_t* pixels = heif_image_get_plane_readonly(decodee, heif_channel_interleaved, &pas);
        const QImage vue(pixels, heif_image_get_width(decodee, heif_channel_interleaved),
                         heif_image_get_height(decodee, heif_channel_interleaved), pas, QImage::Format_RGBX8888);
        image = vue.scaled(dans_le_cadre(vue.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (decodee) heif_image_release(decodee);
    if (poignee) heif_image_handle_release(poignee);
    heif_context_free(contexte);
    return image;
}

// SVG, SVGZ : librsvg lui-même, comme rsvg-convert, sa taille naturelle étirée sur la taille
// voulue, sans l'écriture du PNG.
QImage plancher_svg(const QString& chemin) {
    RsvgHandle* poignee = rsvg_handle_new_from_file(QFile::encodeName(chemin).constData(), nullptr);
    if (!poignee) return {};
    rsvg_handle_set_dpi(poignee, 96);  // comme rsvg-convert
    QImage image;
    double l = 0, h = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(poignee, &l, &h) && l > 0 && h > 0) {
        const QSize voulue = dans_le_cadre(QSize(int(std::ceil(l)), int(std::ceil(h))));
        image = QImage(voulue, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, image.width(),
                                                                       image.height(), int(image.bytesPerLine()));
        cairo_t* contexte = cairo_create(surface);
        cairo_scale(contexte, voulue.width() / l, voulue.height() / h);
        const RsvgRectangle vue{0, 0, l, h};
        if (!rsvg_handle_render_document(poignee, contexte, &vue, nullptr)) image = QImage();
        cairo_destroy(contexte);
        cairo_surface_destroy(surface);
    }
    g_object_unref(poignee);
    return image;
}

// JPEG XL : le décodage de djxl, le fichier entier en mémoire, l'image entière en RGBA de 8 bits,
// sur le nombre de fils par défaut de libjxl ; puis le même lissage.
QImage plancher_jxl(const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) return {};
    const QByteArray octets = fichier.readAll();
    const auto dec = JxlDecoderMake(nullptr);
    const auto fils = JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, fils.get());
    JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(dec.get(), reinterpret_cast<const uint8_t*>(octets.constData()), size_t(octets.size()));
    JxlDecoderCloseInput(dec.get());
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage image;
    for (;;) {
        switch (JxlDecoderProcessInput(dec.get())) {
            case JXL_DEC_BASIC_INFO: {
                JxlBasicInfo info;
                JxlDecoderGetBasicInfo(dec.get(), &info);
                image = QImage(int(info.xsize), int(info.ysize), QImage::Format_RGBX8888);
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                JxlDecoderSetImageOutBuffer(dec.get(), &format, image.bits(), size_t(image.sizeInBytes()));
                break;
            case JXL_DEC_FULL_IMAGE:
                return image.scaled(dans_le_cadre(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            default:
                return {};
        }
    }
}

}  // namespace

// Le pic de mémoire résidente du processus, en kio, en dernière ligne.
int ecrire_pic() {
    QFile statut(QStringLiteral("/proc/self/status"));
    if (!statut.open(QIODevice::ReadOnly | QIODevice::Text)) return 1;
    for (QByteArray ligne = statut.readLine(); !ligne.isEmpty(); ligne = statut.readLine())
        if (ligne.startsWith("VmHWM:")) std::printf("%ld\n", std::atol(ligne.constData() + 6));
    return 0;
}

// Le joueur ne répond à aucune boîte : un message veut dire que la photo n'est pas passée.
class SansJoueur : public taquin::Interactions {
public:
    bool averti = false;
    void message(QWidget*, const QString& titre, const QString& texte, Icone) override {
        std::fprintf(stderr, "pilote_chargement : %s : %s\n", qPrintable(titre), qPrintable(texte));
        averti = true;
    }
    std::optional<taquin::CheminNatif> ouvrir_fichier(QWidget*, const QString&) override { return std::nullopt; }
};

int dans_la_fenetre(int argc, char** argv, const QString& chemin) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TAQUIN_ECRAN_MESURE);
    QApplication application(argc, argv);
    SansJoueur joueur;
    taquin::Form1 fenetre(joueur);
    fenetre.Form_Load();
    fenetre.show();
    // Le joueur ne choisit pas sa photo à l'instant où la fenêtre paraît : une seconde où elle
    // tourne seule (le jeu y prépare le décodeur de la photo à venir).
    QElapsedTimer attente;
    attente.start();
    while (attente.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QElapsedTimer chrono;
    chrono.start();
    if (!fenetre.changer_photo(chemin) || joueur.averti) return 1;
    fenetre.repaint();  // le nouveau plateau peint
    const double ms = double(chrono.nsecsElapsed()) / 1e6;
    const QImage image = fenetre.PictureClip1.source();
    std::printf("taille %dx%d\nms %.3f\n", image.width(), image.height(), ms);
    return ecrire_pic();
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage : pilote_chargement nous|plancher|fenetre FICHIER [LARGEURxHAUTEUR]\n");
        return 2;
    }
    const QString chemin = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "fenetre") == 0) return dans_la_fenetre(argc, argv, chemin);
    if (argc == 4) {
        const QStringList lh = QString::fromLatin1(argv[3]).split(u'x');
        if (lh.size() == 2) taille_imposee = QSize(lh[0].toInt(), lh[1].toInt());
    }
    const bool nous = std::strcmp(argv[1], "nous") == 0;
    QImage image;
    QSize voulue;
    if (nous) {
        const taquin::ImageChargee r = taquin::charger_image(chemin, [&](QSize entiere) {
            voulue = dans_le_cadre(entiere);
            return taquin::Demande{voulue};
        });
        if (!r.ok()) {
            // Refusée : le pic dit encore ce que le refus a coûté (une bombe refusée tard en coûte).
            std::fprintf(stderr, "pilote_chargement : %s\n", qPrintable(r.erreur));
            ecrire_pic();
            return 1;
        }
        image = r.image;
    } else {
        image = chemin.endsWith(QLatin1String(".bmp")) ? plancher_bmp(chemin)
                : chemin.endsWith(QLatin1String(".heic")) || chemin.endsWith(QLatin1String(".avif"))
                    ? plancher_heif(chemin)
                : chemin.endsWith(QLatin1String(".svg")) || chemin.endsWith(QLatin1String(".svgz")) ? plancher_svg(chemin)
                : chemin.endsWith(QLatin1String(".jxl"))                                            ? plancher_jxl(chemin)
                                                                                                    : plancher_qt(chemin);
        voulue = image.size();
    }
    if (image.isNull() || image.size() != voulue) {
        std::fprintf(stderr, "pilote_chargement : %s non chargé à la taille voulue\n", argv[2]);
        return 1;
    }
    // Les 16 cases de la grille 4 x 4, chacune sa copie, comme le découpeur de la fenêtre.
    std::vector<QImage> cases;
    const int l = image.width() / 4, h = image.height() / 4;
    for (int k = 0; k < 16; ++k)
        cases.push_back(image.copy((k % 4) * l, (k / 4) * h, l, h));
    if (cases.back().isNull()) return 1;
    return ecrire_pic();
}
