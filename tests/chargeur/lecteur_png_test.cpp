// Le lecteur PNG (libpng, ligne à ligne) contre la lecture entière de Qt, sur des PNG fabriqués
// par libpng dans chaque type de couleur, chaque profondeur, entrelacés ou non, avec ou sans
// tRNS et avec les blocs de couleur que Qt lit (gAMA, cHRM, sRGB, iCCP) ; et les refus des
// fichiers coupés ou abîmés.
#include "chargeur/formats/png/png.h"
#include "chargeur/blocs.h"
#include "chargeur/image.h"
#include "chargeur/livraison.h"
#include "chargeur/reducteur.h"
#include "chargeur/source.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace taquin::essai {
namespace {

enum class Blocs { aucun, gama, gama_chrm, srgb, icc, icc_illisible };

struct CasPng {
    int type;  // PNG_COLOR_TYPE_…
    int bits;
    bool adam7;
    bool trns;
    Blocs blocs;
    QSize taille;
};

std::string nom_du_cas(const CasPng& c);

void PrintTo(const CasPng& c, std::ostream* os) { *os << nom_du_cas(c); }

std::string nom_du_cas(const CasPng& c) {
    std::string n;
    switch (c.type) {
        case PNG_COLOR_TYPE_GRAY:
            n = "gris";
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            n = "grisAlpha";
            break;
        case PNG_COLOR_TYPE_RGB:
            n = "rgb";
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            n = "rgba";
            break;
        default:
            n = "palette";
            break;
    }
    n += std::to_string(c.bits);
    n += c.adam7 ? "_adam7" : "";
    n += c.trns ? "_trns" : "";
    const char* blocs[] = {"", "_gama", "_gamaChrm", "_srgb", "_icc", "_iccIllisible"};
    n += blocs[int(c.blocs)];
    n += "_" + std::to_string(c.taille.width()) + "x" + std::to_string(c.taille.height());
    return n;
}

// Un échantillon de `bits` bits du canal `canal` au pixel (x, y), qui parcourt toutes les valeurs.
int echantillon(int x, int y, int canal, int bits) {
    const int max = (1 << bits) - 1;
    return ((x * 37 + y * 101 + canal * 59) * (bits == 16 ? 263 : 1) + (x * y) % 7) % (max + 1);
}

// Le PNG de `c`, écrit par libpng en mémoire.
QByteArray png_de(const CasPng& c) {
    const int largeur = c.taille.width();
    const int hauteur = c.taille.height();
    int canaux = 1;
    switch (c.type) {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            canaux = 2;
            break;
        case PNG_COLOR_TYPE_RGB:
            canaux = 3;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            canaux = 4;
            break;
        default:
            break;
    }
    // Lignes rangées comme dans le fichier : échantillons tassés en tête d'octet sous 8 bits,
    // de poids fort en premier sur 16.
    const std::size_t pas = (std::size_t(largeur) * canaux * c.bits + 7) / 8;
    std::vector<std::vector<png_byte>> lignes(std::size_t(hauteur), std::vector<png_byte>(pas, 0));
    for (int y = 0; y < hauteur; ++y) {
        for (int x = 0; x < largeur; ++x) {
            for (int k = 0; k < canaux; ++k) {
                const int v = echantillon(x, y, k, c.bits);
                const std::size_t i = std::size_t(x) * canaux + k;
                if (c.bits == 16) {
                    lignes[y][2 * i] = png_byte(v >> 8);
                    lignes[y][2 * i + 1] = png_byte(v);
                } else if (c.bits == 8) {
                    lignes[y][i] = png_byte(v);
                } else {
                    const std::size_t bit = i * c.bits;
                    lignes[y][bit / 8] |= png_byte(v << (8 - c.bits - bit % 8));
                }
            }
        }
    }
    std::vector<png_bytep> pointeurs;
    for (auto& l : lignes)
        pointeurs.push_back(l.data());

    std::vector<png_color> palette;
    std::vector<png_byte> alphas = {0, 128, 255, 10};  // une entrée transparente, une à demi…
    if (c.type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < (1 << c.bits); ++i) {
            palette.push_back(png_color{png_byte(i * 53 % 256), png_byte(255 - i * 3 % 256), png_byte(i * 97 % 256)});
        }
        alphas.resize(std::min(alphas.size(), palette.size()));
    }
    // La couleur du pixel (1, 1), qui est donc dans l'image.
    png_color_16 couleur{};
    couleur.gray = png_uint_16(echantillon(1, 1, 0, c.bits));
    couleur.red = png_uint_16(echantillon(1, 1, 0, c.bits));
    couleur.green = png_uint_16(echantillon(1, 1, 1, c.bits));
    couleur.blue = png_uint_16(echantillon(1, 1, 2, c.bits));
    QByteArray profil;
    if (c.blocs == Blocs::icc || c.blocs == Blocs::icc_illisible) {
        profil = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    }
    if (c.blocs == Blocs::icc_illisible) {
        // Sans primaire rouge, que Qt exige ; libpng ne regarde pas les noms des étiquettes.
        profil[profil.indexOf("rXYZ")] = 'x';
    }

    // Tout ce qui a un destructeur est déclaré avant le setjmp.
    QByteArray sortie;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Un profil RGB dans un PNG gris est écarté (avec un avertissement) au lieu d'arrêter l'écriture.
    png_set_benign_errors(png, 1);
    png_set_write_fn(
        png, &sortie,
        [](png_structp p, png_bytep octets, size_t n) {
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(octets), qsizetype(n));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(largeur), png_uint_32(hauteur), c.bits, c.type,
                 c.adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (c.type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    }
    if (c.trns && c.type == PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    } else if (c.trns) {
        png_set_tRNS(png, info, nullptr, 0, &couleur);
    }
    switch (c.blocs) {
        case Blocs::gama:
            png_set_gAMA(png, info, 1 / 1.8);
            break;
        case Blocs::gama_chrm:
            png_set_gAMA(png, info, 1 / 2.2);
            png_set_cHRM(png, info, 0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060);  // Display P3
            break;
        case Blocs::srgb:
            png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
            break;
        default:
            break;
    }
    if (!profil.isEmpty()) {
        png_set_iCCP(png, info, "profil", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(profil.constData()), png_uint_32(profil.size()));
    }
    png_write_info(png, info);
    png_write_image(png, pointeurs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return sortie;
}

std::vector<CasPng> tous_les_cas() {
    struct TypeProfondeur {
        int type;
        int bits;
    };
    const TypeProfondeur formes[] = {
        {PNG_COLOR_TYPE_GRAY, 1},        {PNG_COLOR_TYPE_GRAY, 2},      {PNG_COLOR_TYPE_GRAY, 4},
        {PNG_COLOR_TYPE_GRAY, 8},        {PNG_COLOR_TYPE_GRAY, 16},     {PNG_COLOR_TYPE_PALETTE, 1},
        {PNG_COLOR_TYPE_PALETTE, 2},     {PNG_COLOR_TYPE_PALETTE, 4},   {PNG_COLOR_TYPE_PALETTE, 8},
        {PNG_COLOR_TYPE_RGB, 8},         {PNG_COLOR_TYPE_RGB, 16},      {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, {PNG_COLOR_TYPE_RGB_ALPHA, 16},
    };
    std::vector<CasPng> cas;
    for (const TypeProfondeur f : formes) {
        const bool trns_possible = (f.type & PNG_COLOR_MASK_ALPHA) == 0;
        for (const bool adam7 : {false, true}) {
            for (const bool trns : {false, true}) {
                if (trns && !trns_possible) continue;
                // Une taille impaire, où les passes d'Adam7 et les blocs du bord restent
                // incomplets ; 3 × 2, où des passes sont vides.
                cas.push_back({f.type, f.bits, adam7, trns, Blocs::aucun, {37, 23}});
                cas.push_back({f.type, f.bits, adam7, trns, Blocs::aucun, {3, 2}});
            }
        }
        // Les blocs de couleur, sur chaque forme.
        for (const Blocs b : {Blocs::gama, Blocs::gama_chrm, Blocs::srgb, Blocs::icc, Blocs::icc_illisible}) {
            cas.push_back({f.type, f.bits, false, false, b, {37, 23}});
        }
    }
    return cas;
}

// `image` réduite par blocs de `kx` × `ky`, comme le lecteur réduit ses lignes.
QImage reduite(const QImage& image, int kx, int ky) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    ReducteurBlocs r(argb.size(), kx, ky, image.hasAlphaChannel());
    for (int y = 0; y < argb.height(); ++y) {
        r.verser(0, y, argb.width(), reinterpret_cast<const QRgb*>(argb.constScanLine(y)));
    }
    return r.terminer();
}

// Mêmes pixels, prémultipliés (un pixel transparent n'a pas de couleur), à 2 près par canal.
void attendre_memes_pixels(const QImage& vue, const QImage& attendue) {
    ASSERT_EQ(vue.size(), attendue.size());
    const QImage a = vue.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = attendue.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int ecarts = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int ecart = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (ecart > 2 && ecarts++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") : " << std::hex << p << " au lieu de " << q;
            }
        }
    }
    EXPECT_EQ(ecarts, 0);
}

class LecteurPng : public ::testing::TestWithParam<CasPng> {};

TEST_P(LecteurPng, MontreCeQueMontreQt) {
    const CasPng& c = GetParam();
    const QByteArray fichier = png_de(c);
    ASSERT_FALSE(fichier.isEmpty());
    QBuffer tampon;
    tampon.setData(fichier);
    tampon.open(QIODevice::ReadOnly);
    QImageReader qt(&tampon, "png");
    QImage attendue = qt.read();
    ASSERT_FALSE(attendue.isNull()) << qt.errorString().toStdString();
    if (c.type == PNG_COLOR_TYPE_RGB && c.bits == 16 && c.trns) {
        // Qt 6.4 lit un alpha sans rapport avec l'image dans un PNG RGB de 16 bits à tRNS : on
        // attend ses pixels sans tRNS, la couleur de tRNS rendue transparente.
        CasPng sans = c;
        sans.trns = false;
        attendue = QImage::fromData(png_de(sans), "png").convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < attendue.height(); ++y) {
            for (int x = 0; x < attendue.width(); ++x) {
                if (echantillon(x, y, 0, 16) == echantillon(1, 1, 0, 16) &&
                    echantillon(x, y, 1, 16) == echantillon(1, 1, 1, 16) &&
                    echantillon(x, y, 2, 16) == echantillon(1, 1, 2, 16)) {
                    attendue.setPixel(x, y, qRgba(0, 0, 0, 0));
                }
            }
        }
    }

    // L'image entière, puis réduite par blocs (une demande du tiers).
    const QSize tiers((c.taille.width() + 2) / 3, (c.taille.height() + 2) / 3);
    for (const QSize voulue : {c.taille, tiers}) {
        SCOPED_TRACE(std::to_string(voulue.width()) + " × " + std::to_string(voulue.height()));
        const Decodage d = decoder_png(SourceMemoire(fichier), [&](QSize) { return Demande{voulue}; });
        ASSERT_TRUE(d.ok()) << int(d.echec) << " " << d.detail.toStdString();
        EXPECT_EQ(d.entiere, c.taille);
        EXPECT_EQ(d.demande.taille, voulue);
        EXPECT_EQ(d.image.hasAlphaChannel(), attendue.hasAlphaChannel());
        EXPECT_EQ(d.image.colorSpace(), attendue.colorSpace());
        const int kx = cote_bloc(c.taille.width(), voulue.width());
        const int ky = cote_bloc(c.taille.height(), voulue.height());
        attendre_memes_pixels(d.image, kx * ky == 1 ? attendue : reduite(attendue, kx, ky));
    }
    // Et le joueur voit les mêmes couleurs, ramenées en sRGB.
    const ImageChargee r = decoder_image(fichier, QStringLiteral("essai.png"));
    ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
    QImage montree =
        attendue.convertToFormat(attendue.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (montree.colorSpace().isValid()) montree.convertToColorSpace(QColorSpace::SRgb);
    EXPECT_EQ(r.image.format(), montree.format());
    attendre_memes_pixels(r.image, montree);
}

INSTANTIATE_TEST_SUITE_P(ChaqueForme, LecteurPng, ::testing::ValuesIn(tous_les_cas()),
                         [](const ::testing::TestParamInfo<CasPng>& i) { return nom_du_cas(i.param); });

// Un PNG coupé est dit tronqué, un PNG abîmé endommagé ; dans les deux cas sans rien montrer.
TEST(LecteurPngRefus, FichierCoupeOuAbimeEstRefuse) {
    for (const bool adam7 : {false, true}) {
        const QByteArray entier = png_de({PNG_COLOR_TYPE_RGB, 8, adam7, false, Blocs::aucun, {200, 150}});
        ASSERT_GT(entier.size(), 1000);
        // IDAT commence après la signature (8) et IHDR (25) : son type est aux octets 37 à 40.
        ASSERT_EQ(entier.mid(37, 4), QByteArrayLiteral("IDAT"));
        const auto abime = [&](qsizetype ou, char masque) {
            QByteArray o = entier;
            o[ou] = char(o[ou] ^ masque);
            return o;
        };
        struct Cas {
            const char* quoi;
            QByteArray octets;
            const char* motif;
        };
        const Cas cas[] = {
            {"en-tête seul", entier.left(33), "le fichier est tronqué"},
            {"coupé au milieu des pixels", entier.left(entier.size() / 2), "le fichier est tronqué"},
            {"coupé avant la fin des pixels", entier.left(entier.size() - 20), "le fichier est tronqué"},
            {"sans IEND", entier.left(entier.size() - 12), "le fichier est tronqué"},
            {"signature seule", entier.left(8), "le fichier est tronqué"},
            {"IHDR abîmé (CRC faux)", abime(20, 0x01), "l'image est endommagée (données illisibles)"},
            {"pixels abîmés (CRC faux)", abime(entier.size() / 2, 0x10), "l'image est endommagée (données illisibles)"},
        };
        for (const Cas& c : cas) {
            const std::string quoi = std::string(c.quoi) + (adam7 ? " (Adam7)" : "");
            const ImageChargee r = decoder_image(c.octets, QStringLiteral("essai.png"));
            EXPECT_FALSE(r.ok()) << quoi;
            EXPECT_TRUE(r.erreur.endsWith(QString::fromUtf8(c.motif) + QLatin1Char('.')))
                << quoi << " : « " << r.erreur.toStdString() << " »";
        }
    }
}

// Une icône (ou un curseur) de `images` images, dont la première est `premiere` : un PNG, ou le BMP
// qu'écrit le lecteur d'icônes de Qt. `longueur` : celle que le répertoire lui donne (-1 : la sienne).
QByteArray icone(quint16 type, const QByteArray& premiere, int images = 1, qint64 longueur = -1) {
    QByteArray o;
    const auto u16 = [&](quint16 v) { o.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](quint32 v) {
        u16(quint16(v & 0xFFFF));
        u16(quint16(v >> 16));
    };
    u16(0);
    u16(type);
    u16(quint16(images));
    const quint32 donnees = 6 + 16 * quint32(images);
    for (int i = 0; i < images; ++i) {
        o.append(char(0)).append(char(0)).append(char(0)).append(char(0));  // 256 × 256, sans palette
        u16(1);
        u16(32);
        u32(quint32(longueur < 0 ? premiere.size() : longueur));
        u32(donnees);  // toutes au même endroit : seule la première compte
    }
    return o + premiere;
}

// La première image d'une icône, quand c'est un PNG (rien n'en borne la taille), est lue par notre
// lecteur, réduite à mesure : les mêmes pixels que le lecteur d'icônes de Qt en montrait.
TEST(LecteurPngIcone, PremiereImageDUneIconeEnPng) {
    const QByteArray rgba = png_de({PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, Blocs::aucun, {300, 200}});
    const QByteArray gris = png_de({PNG_COLOR_TYPE_GRAY, 8, true, false, Blocs::aucun, {90, 70}});
    QByteArray bmp;
    {
        QBuffer tampon(&bmp);
        tampon.open(QIODevice::WriteOnly);
        QImage petite(32, 32, QImage::Format_ARGB32);
        petite.fill(qRgba(10, 200, 30, 255));
        ASSERT_TRUE(petite.save(&tampon, "ico"));
    }
    struct Cas {
        const char* quoi;
        QByteArray octets;
        QSize voulue;
    };
    const Cas cas[] = {
        {"icône, PNG avec alpha", icone(1, rgba), {300, 200}},
        {"icône, PNG réduit au tiers", icone(1, rgba), {100, 67}},
        {"curseur, PNG gris entrelacé", icone(2, gris), {90, 70}},
        {"trois images, la première en PNG", icone(1, gris, 3), {30, 24}},
        {"icône d'une image BMP, laissée à Qt", bmp, {32, 32}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        QBuffer tampon;
        tampon.setData(c.octets);
        tampon.open(QIODevice::ReadOnly);
        QImageReader qt(&tampon, "ico");
        const QImage attendue = qt.read();
        ASSERT_FALSE(attendue.isNull()) << qt.errorString().toStdString();
        const ImageChargee r =
            decoder_image(c.octets, QStringLiteral("essai.ico"), [&](QSize) { return Demande{c.voulue}; });
        ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
        EXPECT_EQ(r.entiere, attendue.size());
        const int kx = cote_bloc(attendue.width(), c.voulue.width());
        const int ky = cote_bloc(attendue.height(), c.voulue.height());
        const QImage montree = livrer(kx * ky == 1 ? attendue : reduite(attendue, kx, ky), Demande{c.voulue});
        ASSERT_EQ(montree.size(), c.voulue);
        attendre_memes_pixels(r.image, montree);
    }
    // Un répertoire qui coupe le PNG : refusé, comme Qt le refusait.
    const QByteArray coupee = icone(1, rgba, 1, rgba.size() / 2);
    EXPECT_TRUE(QImage::fromData(coupee, "ico").isNull());
    const ImageChargee r = decoder_image(coupee, QStringLiteral("essai.ico"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.erreur.endsWith(QStringLiteral("le fichier est tronqué."))) << r.erreur.toStdString();
}

// Un PNG de 57 octets : l'en-tête d'une image de 16 × 16 en RVB, puis celui d'un bloc `type` qui
// annonce `longueur` octets, et ses 16 premiers.
QByteArray bloc_geant(const char* type, quint32 longueur) {
    QByteArray o = png_de({PNG_COLOR_TYPE_RGB, 8, false, false, Blocs::aucun, {16, 16}}).left(33);
    for (const int decalage : {24, 16, 8, 0})
        o.append(char((longueur >> decalage) & 0xFF));
    return o + QByteArray(type) + QByteArrayLiteral("Comment\0abcdefgh");
}

// Le pic de mémoire résidente du processus depuis la dernière remise à zéro, en kio.
qint64 pic_de_memoire_kio() {
    QFile etat(QStringLiteral("/proc/self/status"));
    if (!etat.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& ligne : etat.readAll().split('\n')) {
        if (ligne.startsWith("VmHWM:")) return ligne.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Remet le pic de mémoire résidente au niveau présent.
bool remettre_le_pic() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Un bloc annexe qui annonce 1 ou 2 Gio n'est jamais alloué (libpng l'allouerait avant de trouver
// le fichier coupé), que le PNG soit seul, dans une icône ou dans un BMP.
TEST(LecteurPngRefus, BlocAnnexeGeantNEstPasAlloue) {
    const auto dans_un_bmp = [](const QByteArray& png) {
        QByteArray o("BM", 2);
        const auto u32 = [&](quint32 v) {
            for (int i = 0; i < 4; ++i)
                o.append(char((v >> (8 * i)) & 0xFF));
        };
        u32(quint32(54 + png.size()));
        u32(0);
        u32(54);
        u32(40);
        u32(16);
        u32(16);
        u32(1);  // un plan, 0 bit par pixel
        u32(5);  // BI_PNG
        u32(quint32(png.size()));
        for (int i = 0; i < 4; ++i)
            u32(0);
        return o + png;
    };
    struct Cas {
        const char* quoi;
        QByteArray octets;
        const char* nom;
    };
    const quint32 un_gio = 1u << 30;
    const quint32 deux_gio = (1u << 31) - 1;
    const Cas cas[] = {
        {"tEXt de 1 Gio", bloc_geant("tEXt", un_gio), "essai.png"},
        {"zTXt de 2 Gio", bloc_geant("zTXt", deux_gio), "essai.png"},
        {"iTXt de 2 Gio", bloc_geant("iTXt", deux_gio), "essai.png"},
        {"iCCP de 2 Gio", bloc_geant("iCCP", deux_gio), "essai.png"},
        {"eXIf de 1 Gio", bloc_geant("eXIf", un_gio), "essai.png"},
        {"sPLT de 2 Gio", bloc_geant("sPLT", deux_gio), "essai.png"},
        {"pCAL de 1 Gio", bloc_geant("pCAL", un_gio), "essai.png"},
        {"sCAL de 1 Gio", bloc_geant("sCAL", un_gio), "essai.png"},
        {"bloc inconnu de 2 Gio", bloc_geant("prIv", deux_gio), "essai.png"},
        {"dans une icône", icone(1, bloc_geant("tEXt", deux_gio)), "essai.ico"},
        {"dans un BMP", dans_un_bmp(bloc_geant("zTXt", deux_gio)), "essai.bmp"},
    };
    for (const Cas& c : cas) {
        ASSERT_TRUE(remettre_le_pic());
        const qint64 avant = pic_de_memoire_kio();
        const ImageChargee r = decoder_image(c.octets, QString::fromUtf8(c.nom));
        const qint64 pic = pic_de_memoire_kio();
        EXPECT_FALSE(r.ok()) << c.quoi;
        EXPECT_TRUE(r.erreur.endsWith(QStringLiteral("le fichier est tronqué.")))
            << c.quoi << " : " << r.erreur.toStdString();
        EXPECT_LT(pic - avant, 50 * 1024) << c.quoi << " : le pic de mémoire a grandi de " << pic - avant << " kio";
    }
}

}  // namespace
}  // namespace taquin::essai
