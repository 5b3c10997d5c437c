// Les WebP lus par libwebp contre ce que montrait le lecteur de Qt pour les mêmes fichiers : mêmes
// pixels à la taille entière comme réduits, même espace de couleur, mêmes refus.
#include "chargeur/image.h"
#include "chargeur/formats/webp/webp.h"
#include "chargeur/formats/qt/qt.h"
#include "chargeur/livraison.h"
#include "chargeur/reducteur.h"
#include "chargeur/formats/webp/vp8l.h"
#include "fabrique_webp.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>

#include <QtEndian>

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cmath>
#include <cstring>
#include <string>

namespace taquin::essai {
namespace {

// Une photo de synthèse : dégradés, damier aux bords francs, une texture fine qui résiste à la
// compression ; avec alpha, un voile qui va de l'opaque au transparent, et un coin tout transparent.
QImage photo(int largeur, int hauteur, bool alpha) {
    QImage image(largeur, hauteur, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int cx = std::max(1, largeur / 7);
    const int cy = std::max(1, hauteur / 5);
    for (int y = 0; y < hauteur; ++y) {
        auto* ligne = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < largeur; ++x) {
            const bool clair = (x / cx + y / cy) % 2 == 0;
            const int grain = ((x * 37 + y * 91) ^ (x * y)) % 23;
            const int r = 20 + 200 * x / largeur + grain;
            const int g = (clair ? 190 : 50) + grain;
            const int b = 30 + 190 * y / hauteur;
            int a = 255;
            if (alpha) {
                a = x < largeur / 4 && y < hauteur / 4 ? 0 : 255 - 230 * x / largeur;
            }
            ligne[x] = qRgba(r, g, b, a);
        }
    }
    return image;
}

Politique vers(QSize voulue) {
    return [voulue](QSize) { return Demande{voulue, Filtre::lisse, 1}; };
}

// Ce que le chargeur montrait avant : la lecture entière de Qt, puis la même livraison.
QImage par_qt(const QByteArray& fichier, QSize voulue) {
    Decodage d = decoder_avec_qt(fichier, LectureQt{"webp"}, vers(voulue));
    if (!d.ok()) return {};
    return livrer(std::move(d.image), d.demande);
}

// La lecture entière de Qt, récrite sans pertes : relue réduite par libwebp, elle donne les pixels
// de Qt réduits de la même façon que par le lecteur.
struct LectureDeQt {
    QImage image;
    QByteArray relue;
};

LectureDeQt lue_par_qt(const QByteArray& fichier) {
    const Decodage qt = decoder_avec_qt(fichier, LectureQt{"webp"});
    if (!qt.ok()) return {};
    return {
        qt.image,
        webp_de(qt.image,
                {.sans_pertes = true, .qualite = 0, .alpha = qt.image.hasAlphaChannel(), .exact = true, .methode = 0})};
}

// Le décodage de libwebp, en ARGB32 (ou RGB32 si le fichier n'annonce pas d'alpha), réduit par
// libwebp à `taille` si elle est donnée ; nulle si libwebp refuse.
QImage par_libwebp(const QByteArray& fichier, QSize taille = {}) {
    WebPDecoderConfig config;
    const auto* octets = reinterpret_cast<const uint8_t*>(fichier.constData());
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(octets, size_t(fichier.size()), &config.input) != VP8_STATUS_OK) {
        return {};
    }
    const QSize entiere(config.input.width, config.input.height);
    const QSize t = taille.isValid() ? taille : entiere;
    QImage image(t, config.input.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (t != entiere) {
        config.options.use_scaling = 1;
        config.options.scaled_width = t.width();
        config.options.scaled_height = t.height();
    }
    config.output.colorspace = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? MODE_BGRA : MODE_ARGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const bool ok = WebPDecode(octets, size_t(fichier.size()), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return ok ? image : QImage();
}

// La lecture entière de Qt réduite comme le lecteur réduit ce fichier : un WebP avec pertes par
// libwebp, qui le décode à la taille demandée ; un WebP sans pertes par le lecteur lui-même.
QImage reduite_de_la_meme_facon(const LectureDeQt& qt, QSize voulue, bool avec_pertes) {
    if (avec_pertes) {
        QImage image = par_libwebp(qt.relue, qt.image.size().boundedTo(voulue));
        image.setColorSpace(qt.image.colorSpace());
        return livrer(std::move(image), Demande{voulue, Filtre::lisse, 1});
    }
    Decodage d = decoder_webp(SourceMemoire(qt.relue), vers(voulue));
    if (!d.ok()) return {};
    d.image.setColorSpace(qt.image.colorSpace());
    return livrer(std::move(d.image), d.demande);
}

double ecart_moyen(const QImage& a, const QImage& b) {
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double somme = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x) {
            somme += std::abs(qRed(la[x]) - qRed(lb[x])) + std::abs(qGreen(la[x]) - qGreen(lb[x])) +
                     std::abs(qBlue(la[x]) - qBlue(lb[x]));
        }
    }
    return somme / (3.0 * pa.width() * pa.height());
}

// Le plus grand écart d'un canal, couleurs prémultipliées : ce qui se voit une fois l'image posée
// sur un fond (une couleur sous un alpha nul ne se voit pas).
int ecart_max(const QImage& a, const QImage& b) {
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int ecart = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x) {
            ecart = std::max({ecart, std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                              std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
        }
    }
    return ecart;
}

QByteArray ecrit_par_qt(const QImage& image, int qualite, const QColorSpace& espace = {}) {
    QImage i = image;
    if (espace.isValid()) i.setColorSpace(espace);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    return i.save(&tampon, "WEBP", qualite) ? octets : QByteArray();
}

// Comment la lecture réduite se compare à celle de Qt.
enum class Attendu {
    memes_pixels,  // sans pertes : les pixels de Qt, réduits par libwebp, exactement
    proches,       // avec pertes : voir plus bas
    comme_avant,   // décodée entière puis livrée : exactement ce qu'on montrait
};

struct Fichier {
    std::string quoi;
    QByteArray octets;
    QSize entiere;
    bool alpha;
    Attendu attendu;
};

// Les variantes qu'on trouve : avec et sans pertes, alpha de l'un et de l'autre, profil ICC,
// animation (la première image seule, sur tout le canevas ou sur une partie), EXIF, côtés impairs,
// écrites par libwebp (comme cwebp et ImageMagick) ou par le lecteur-écrivain de Qt.
std::vector<Fichier> fichiers() {
    const QColorSpace p3(QColorSpace::DisplayP3);
    const QImage opaque = photo(301, 203, false);
    const QImage transparente = photo(301, 203, true);
    const QImage grand = photo(2100, 2100, true);
    std::vector<Fichier> f = {
        {"avec pertes", webp_de(opaque, {}), opaque.size(), false, Attendu::proches},
        {"sans pertes", webp_de(opaque, {.sans_pertes = true}), opaque.size(), false, Attendu::memes_pixels},
        {"avec pertes, alpha", webp_de(transparente, {.alpha = true}), opaque.size(), true, Attendu::proches},
        {"avec pertes, alpha exact", webp_de(transparente, {.alpha = true, .exact = true}), opaque.size(), true,
         Attendu::proches},
        {"avec pertes, alpha brut", webp_de(transparente, {.alpha = true, .alpha_compresse = false}), opaque.size(),
         true, Attendu::proches},
        {"avec pertes, alpha sans filtre", webp_de(transparente, {.alpha = true, .filtre_alpha = 0}), opaque.size(),
         true, Attendu::proches},
        {"avec pertes, alpha au meilleur filtre", webp_de(transparente, {.alpha = true, .filtre_alpha = 2}),
         opaque.size(), true, Attendu::proches},
        {"sans pertes, alpha", webp_de(transparente, {.sans_pertes = true, .alpha = true}), opaque.size(), true,
         Attendu::memes_pixels},
        {"avec pertes, Display P3", webp_de(opaque, {.espace = p3}), opaque.size(), false, Attendu::proches},
        {"sans pertes, alpha, Display P3", webp_de(transparente, {.sans_pertes = true, .alpha = true, .espace = p3}),
         opaque.size(), true, Attendu::memes_pixels},
        {"EXIF tourné d'un quart (6), que Qt n'applique pas", webp_de(opaque, {.orientation_exif = 6}), opaque.size(),
         false, Attendu::proches},
        {"animation", webp_de(opaque, {.animation = true}), opaque.size(), true, Attendu::proches},
        {"animation, première image dans un coin",
         webp_de(transparente, {.alpha = true, .animation = true, .cadre = QRect(60, 40, 150, 100)}), opaque.size(),
         true, Attendu::comme_avant},
        {"animation sans pertes, Display P3", webp_de(opaque, {.sans_pertes = true, .espace = p3, .animation = true}),
         opaque.size(), true, Attendu::memes_pixels},
        {"animation sans pertes, première image dans un coin",
         webp_de(transparente,
                 {.sans_pertes = true, .alpha = true, .animation = true, .cadre = QRect(60, 40, 150, 100)}),
         opaque.size(), true, Attendu::memes_pixels},
        // Un canevas de plus de 16 Mio : la première image, avec pertes, y est décodée réduite.
        {"animation, petite image dans un grand canevas",
         webp_de(grand, {.alpha = true, .animation = true, .cadre = QRect(301, 403, 1500, 1200)}), grand.size(), true,
         Attendu::proches},
        {"1 × 1", webp_de(photo(1, 1, false), {}), QSize(1, 1), false, Attendu::proches},
        {"côtés impairs, alpha", webp_de(photo(37, 1001, true), {.alpha = true}), QSize(37, 1001), true,
         Attendu::proches},
        {"écrit par Qt, avec pertes", ecrit_par_qt(opaque, 85), opaque.size(), false, Attendu::proches},
        {"écrit par Qt, sans pertes, alpha", ecrit_par_qt(transparente, 100), opaque.size(), true,
         Attendu::memes_pixels},
        {"écrit par Qt, Display P3", ecrit_par_qt(transparente, 90, p3), opaque.size(), true, Attendu::proches},
    };
    return f;
}

// À leur taille entière, les pixels sont ceux de Qt, exactement. Réduits en décodant, ceux d'un
// WebP sans pertes sont ceux de la lecture entière de Qt réduite de la même façon. Ceux d'un WebP
// avec pertes en diffèrent un peu : libwebp réduit les plans Y, U et V avant de les convertir, et
// le plan des couleurs, de demi-résolution, n'est pas suréchantillonné en lissant comme dans le
// décodage entier ; aux bords francs du damier de couleur, l'écart va jusqu'à 25 niveaux (plus en
// Display P3, que la conversion en sRGB étire), mais reste de 1 à 2 niveaux en moyenne, 3 sur la
// bande de 10 pixels. Une erreur réelle (canaux échangés, ligne décalée, alpha perdu) donne des
// dizaines de niveaux en moyenne.
TEST(LecteurWebp, MemesPixelsQueLaLectureEntiereDeQt) {
    for (const Fichier& f : fichiers()) {
        ASSERT_FALSE(f.octets.isEmpty()) << f.quoi;
        const QSize e = f.entiere;
        const LectureDeQt qt = lue_par_qt(f.octets);
        ASSERT_FALSE(qt.relue.isEmpty()) << f.quoi;
        for (const QSize voulue : {e, QSize(std::max(1, e.width() * 2 / 7), std::max(1, e.height() * 2 / 7)),
                                   QSize(std::max(1, e.width() / 11), std::max(1, e.height() / 11))}) {
            SCOPED_TRACE(f.quoi + ", vers " + std::to_string(voulue.width()) + " × " + std::to_string(voulue.height()));
            const QImage avant = par_qt(f.octets, voulue);
            ASSERT_FALSE(avant.isNull());
            QSize annoncee;
            const ImageChargee r = decoder_image(f.octets, QStringLiteral("photo.webp"), [&](QSize entiere) {
                annoncee = entiere;
                return Demande{voulue, Filtre::lisse, 1};
            });
            ASSERT_TRUE(r.ok()) << r.erreur.toStdString();
            EXPECT_EQ(annoncee, e);
            EXPECT_EQ(r.entiere, e);
            ASSERT_EQ(r.image.size(), voulue);
            EXPECT_EQ(r.image.format(), avant.format());
            EXPECT_EQ(r.image.hasAlphaChannel(), f.alpha);
            if (voulue == e || f.attendu == Attendu::comme_avant) {
                EXPECT_EQ(ecart_max(r.image, avant), 0);
                continue;
            }
            const QImage meme_reduction = reduite_de_la_meme_facon(qt, voulue, f.attendu == Attendu::proches);
            ASSERT_EQ(meme_reduction.size(), voulue);
            if (f.attendu == Attendu::memes_pixels) {
                EXPECT_EQ(ecart_max(r.image, meme_reduction), 0);
            } else {
                EXPECT_LT(ecart_moyen(r.image, meme_reduction), 3.5);
            }
        }
    }
}

// Les fichiers abîmés sont refusés pour la même raison qu'avant, sans rien décoder de travers.
TEST(LecteurWebp, FichiersAbimesRefusesCommeParQt) {
    std::vector<std::pair<std::string, QByteArray>> cas;
    for (const Fichier& f : fichiers()) {
        const QByteArray& o = f.octets;
        for (const qsizetype garde :
             {qsizetype(12), qsizetype(20), qsizetype(30), qsizetype(40), o.size() / 3, o.size() / 2, o.size() - 1}) {
            cas.push_back({f.quoi + ", tronqué à " + std::to_string(garde), o.left(garde)});
        }
        QByteArray brouille = o;
        for (qsizetype i = 40; i < brouille.size(); i += 7) {
            brouille[i] = char(brouille[i] ^ 0x5A);
        }
        cas.push_back({f.quoi + ", brouillé", brouille});
    }
    // Une animation dont le canevas annonce 16 000 × 16 000 pixels : dans quelques centaines
    // d'octets, c'est impossible ; allongée d'un bloc inconnu de 16 Kio, trop grand.
    QByteArray geant = webp_de(photo(64, 48, false), {.animation = true});
    for (const int i : {24, 27}) {
        geant[i] = char(0x7F);  // 15 999, le côté moins un, sur 24 bits
        geant[i + 1] = char(0x3E);
        geant[i + 2] = 0;
    }
    cas.push_back({"canevas impossible", geant});
    geant.append("XTRA").append(QByteArray("\0\x40\0\0", 4)).append(QByteArray(16 << 10, 'x'));
    const quint32 riff = quint32(geant.size() - 8);
    for (int i = 0; i < 4; ++i)
        geant[4 + i] = char((riff >> (8 * i)) & 0xFF);
    cas.push_back({"canevas trop grand", geant});
    // Un WebP sans pertes dont l'en-tête du flux annonce 16 384 × 16 384 pixels : impossible dans si
    // peu d'octets ; allongé d'un bloc inconnu de 16 Kio, trop grand. Refusé avant toute allocation.
    QByteArray immense = webp_de(photo(64, 48, false), {.sans_pertes = true});
    qToLittleEndian<quint32>((qFromLittleEndian<quint32>(immense.constData() + 21) & ~0x0FFFFFFFu) | 0x0FFFFFFFu,
                             immense.data() + 21);
    cas.push_back({"sans pertes, taille impossible", immense});
    immense.append("XTRA").append(QByteArray("\0\x40\0\0", 4)).append(QByteArray(16 << 10, 'x'));
    qToLittleEndian<quint32>(quint32(immense.size() - 8), immense.data() + 4);
    cas.push_back({"sans pertes, trop grande", immense});
    for (const auto& [quoi, octets] : cas) {
        SCOPED_TRACE(quoi);
        const Decodage qt = decoder_avec_qt(octets, LectureQt{"webp"});
        const SourceMemoire source(octets);
        const Decodage nous = decoder_webp(source, {});
        EXPECT_EQ(int(nous.echec), int(qt.echec));
        EXPECT_EQ(nous.detail.toStdString(), qt.detail.toStdString());
        EXPECT_EQ(nous.ok(), qt.ok());
        if (nous.ok() && qt.ok()) {
            EXPECT_EQ(ecart_max(nous.image, qt.image), 0);
        }
    }
}

// Un fichier plus long que ce qu'on lit d'abord (64 Kio) : versé par morceaux à libwebp (avec
// pertes ; avec alpha, son bloc VP8 seul, après un bloc ALPH de plus de 64 Kio) ou lu par morceaux
// par notre décodeur (sans pertes, et la première image d'une animation sans pertes). Lu depuis le disque, il donne les
// mêmes pixels que depuis la mémoire ; tronqué sur le disque, le même refus.
TEST(LecteurWebp, GrandsFichiersLusDepuisLeDisque) {
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    QImage bruit(1400, 1000, QImage::Format_RGB32);
    QImage bruit_alpha(bruit.size(), QImage::Format_ARGB32);
    quint32 graine = 12345;  // xorshift : un bruit que rien ne comprime
    for (int y = 0; y < bruit.height(); ++y) {
        for (int x = 0; x < bruit.width(); ++x) {
            graine ^= graine << 13;
            graine ^= graine >> 17;
            graine ^= graine << 5;
            bruit.setPixel(x, y, qRgb(int(graine & 0xFF), int((graine >> 8) & 0xFF), (x + y) & 0xFF));
            bruit_alpha.setPixel(x, y, qRgba(int(graine & 0xFF), (x + y) & 0xFF, 90, int((graine >> 16) & 0xFF)));
        }
    }
    const struct {
        const char* quoi;
        PhotoWebp photo;
        bool alpha = false;
    } cas[] = {
        {"avec pertes", {.qualite = 100}},
        {"avec pertes, alpha", {.qualite = 100, .alpha = true}, true},
        {"sans pertes", {.sans_pertes = true, .methode = 0}},
        {"animation sans pertes", {.sans_pertes = true, .animation = true, .methode = 0}},
    };
    const QSize voulue(466, 333);
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        const QByteArray octets = webp_de(c.alpha ? bruit_alpha : bruit, c.photo);
        ASSERT_GT(octets.size(), (64 << 10) + (256 << 10));  // au moins deux morceaux après le début
        const QString chemin = dossier.filePath(QStringLiteral("grande.webp"));
        const QString coupe = dossier.filePath(QStringLiteral("coupée.webp"));
        for (const auto& [nom, contenu] :
             {std::pair{chemin, octets}, std::pair{coupe, octets.left(octets.size() / 2)}}) {
            QFile f(nom);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(contenu), contenu.size());
        }
        const ImageChargee disque = charger_image(chemin, vers(voulue));
        const ImageChargee memoire = decoder_image(octets, QStringLiteral("grande.webp"), vers(voulue));
        ASSERT_TRUE(disque.ok()) << disque.erreur.toStdString();
        ASSERT_TRUE(memoire.ok()) << memoire.erreur.toStdString();
        EXPECT_EQ(disque.image, memoire.image);
        const ImageChargee tronquee = charger_image(coupe, vers(voulue));
        EXPECT_EQ(tronquee.erreur, QStringLiteral("Impossible d'ouvrir «\u00A0coupée.webp\u00A0»\u00A0: l'image est "
                                                  "endommagée (données illisibles)."));
    }
}

// Notre décodeur VP8L seul, sur le flux d'un fichier simple (RIFF, WEBP, un bloc VP8L) : ses lignes
// rangées dans une image ARGB32 ; nulle s'il refuse.
QImage par_notre_decodeur(const QByteArray& fichier) {
    if (fichier.size() < 25 || fichier.mid(12, 4) != "VP8L") return {};
    vp8l::Entete entete;
    if (!vp8l::lire_entete(reinterpret_cast<const unsigned char*>(fichier.constData() + 20), fichier.size() - 20,
                           entete)) {
        return {};
    }
    struct Collecte final : vp8l::Lignes {
        QImage image;
        int suivante = 0;
        bool dans_l_ordre = true;
        void ligne(int y, const uint32_t* argb, int largeur) override {
            dans_l_ordre = dans_l_ordre && y == suivante++ && largeur == image.width();
            std::memcpy(image.scanLine(y), argb, std::size_t(largeur) * 4);
        }
    } collecte;
    collecte.image = QImage(entete.taille, QImage::Format_ARGB32);
    collecte.image.fill(0);
    // Comme libwebp, le flux peut être lu jusqu'à la fin du fichier, au-delà de son bloc.
    const SourceMemoire source(fichier);
    if (vp8l::decoder(source, 20, fichier.size() - 20, entete.taille, collecte) != vp8l::Issue::ok) {
        return {};
    }
    EXPECT_TRUE(collecte.dans_l_ordre);
    EXPECT_EQ(collecte.suivante, entete.taille.height());
    return collecte.image;
}

// Le nombre de pixels dont un mot ARGB diffère (alpha compris, tel que décodé).
qint64 pixels_differents(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += la[x] != lb[x];
    }
    return n;
}

// Une image de `k` couleurs (avec alpha), qui pousse l'encodeur à la palette : de 2 couleurs ou
// moins, huit pixels par mot ; de 4, quatre ; de 16, deux ; au-delà, un.
QImage a_palette(int largeur, int hauteur, int k) {
    QImage image(largeur, hauteur, QImage::Format_ARGB32);
    for (int y = 0; y < hauteur; ++y) {
        for (int x = 0; x < largeur; ++x) {
            const int i = (x / 3 + y * 7 + (x * y) % 5) % k;
            image.setPixel(x, y, qRgba(i * 37 % 256, 255 - i * 11 % 256, i * 89 % 256, i % 3 == 0 ? 255 : 128 + i));
        }
    }
    return image;
}

// Un bruit faible sur des dégradés, dont des bandes de lignes se répètent : des références arrière
// jusqu'à près d'un million de pixels, plus loin que l'anneau n'en garde d'une image plus haute.
QImage repetee(int largeur, int hauteur, int periode) {
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    quint32 graine = 2463534242u;
    for (int y = 0; y < hauteur; ++y) {
        auto* ligne = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (y >= periode && (y / periode) % 2 == 1) {
            std::memcpy(ligne, image.constScanLine(y - periode), std::size_t(largeur) * 4);
            continue;
        }
        for (int x = 0; x < largeur; ++x) {
            graine ^= graine << 13;
            graine ^= graine >> 17;
            graine ^= graine << 5;
            ligne[x] = qRgb((x * 255 / largeur + int(graine & 3)) & 0xFF, (y + int((graine >> 2) & 7)) & 0xFF,
                            int((graine >> 5) & 1) * 40 + (x ^ y) % 16);
        }
    }
    return image;
}

struct SansPertes {
    std::string quoi;
    QImage image;
    PhotoWebp p;
};

// Des WebP sans pertes écrits par libwebp de toutes les façons qu'il sait : chaque effort (qui
// choisit prédicteurs, couleurs, cache de couleurs et références), alpha gardé exactement ou non,
// presque sans pertes, palettes regroupant 8, 4, 2 ou 1 pixels par mot, côtés de 1 pixel ou impairs.
std::vector<SansPertes> sans_pertes() {
    const QImage opaque = photo(301, 203, false);
    const QImage transparente = photo(301, 203, true);
    std::vector<SansPertes> cas;
    for (int methode = 0; methode <= 6; ++methode) {
        cas.push_back({"effort " + std::to_string(methode), opaque, {.sans_pertes = true, .methode = methode}});
    }
    cas.push_back({"qualité 0", opaque, {.sans_pertes = true, .qualite = 0, .methode = 0}});
    cas.push_back({"alpha", transparente, {.sans_pertes = true, .alpha = true}});
    cas.push_back(
        {"alpha exact, effort 6", transparente, {.sans_pertes = true, .alpha = true, .exact = true, .methode = 6}});
    cas.push_back({"presque sans pertes (60)", opaque, {.sans_pertes = true, .presque = 60}});
    cas.push_back({"presque sans pertes (0), alpha", transparente, {.sans_pertes = true, .alpha = true, .presque = 0}});
    for (const int k : {1, 2, 3, 4, 5, 16, 17, 200}) {
        cas.push_back({std::to_string(k) + " couleurs", a_palette(97, 61, k), {.sans_pertes = true, .alpha = true}});
    }
    cas.push_back({"1 × 1", photo(1, 1, false), {.sans_pertes = true}});
    cas.push_back({"1 × 777", photo(1, 777, true), {.sans_pertes = true, .alpha = true}});
    cas.push_back({"777 × 1", photo(777, 1, false), {.sans_pertes = true}});
    cas.push_back({"37 × 1001, alpha", photo(37, 1001, true), {.sans_pertes = true, .alpha = true, .methode = 6}});
    cas.push_back({"3000 × 2000, références lointaines",
                   repetee(3000, 2000, 300),
                   {.sans_pertes = true, .qualite = 100, .methode = 1}});
    return cas;
}

// Notre décodeur rend exactement les pixels de libwebp, alpha compris ; le lecteur les montre tels
// quels à la taille entière, et réduits, comme la même réduction par blocs du décodage de libwebp.
TEST(LecteurWebp, SansPertesCommeLibwebp) {
    for (const SansPertes& c : sans_pertes()) {
        SCOPED_TRACE(c.quoi);
        const QByteArray fichier = webp_de(c.image, c.p);
        ASSERT_EQ(fichier.mid(12, 4), "VP8L");
        const QImage reference = par_libwebp(fichier);
        ASSERT_FALSE(reference.isNull());
        const QImage nous = par_notre_decodeur(fichier);
        ASSERT_FALSE(nous.isNull());
        EXPECT_EQ(pixels_differents(nous, reference.convertToFormat(QImage::Format_ARGB32)), 0);

        const QSize e = c.image.size();
        const bool alpha = reference.hasAlphaChannel();
        for (const QSize voulue : {e, QSize(std::max(1, e.width() / 3), std::max(1, e.height() / 5))}) {
            SCOPED_TRACE(std::to_string(voulue.width()) + " × " + std::to_string(voulue.height()));
            const Decodage d = decoder_webp(SourceMemoire(fichier), vers(voulue));
            ASSERT_TRUE(d.ok());
            EXPECT_EQ(d.entiere, e);
            EXPECT_EQ(d.image.hasAlphaChannel(), alpha);
            ReducteurBlocs r = ReducteurBlocs::vers(e, voulue, alpha);
            for (int y = 0; y < e.height(); ++y) {
                r.verser(0, y, e.width(), reinterpret_cast<const QRgb*>(reference.constScanLine(y)));
            }
            const QImage attendue = voulue == e ? reference : r.terminer();
            EXPECT_EQ(d.image.size(), attendue.size());
            EXPECT_LE(ecart_max(d.image, attendue), voulue == e ? 0 : 1);
        }
    }
}

// Un flux VP8L abîmé : tronqué (le conteneur corrigé pour ne pas trahir la coupure), ou un bit
// changé çà et là. Notre décodeur refuse ce que libwebp refuse et, sinon, rend les mêmes pixels ;
// jamais rien d'indéfini (voir la construction avec -fsanitize).
TEST(LecteurWebp, FluxSansPertesAbimesCommeLibwebp) {
    const std::vector<SansPertes> bases = {
        {"photo, effort 6", photo(64, 48, true), {.sans_pertes = true, .alpha = true, .methode = 6}},
        {"photo, effort 0", photo(64, 48, false), {.sans_pertes = true, .methode = 0}},
        {"16 couleurs", a_palette(64, 48, 16), {.sans_pertes = true, .alpha = true}},
        {"200 couleurs", a_palette(40, 30, 200), {.sans_pertes = true, .alpha = true, .methode = 6}},
    };
    int refus = 0;
    int lus = 0;
    for (const SansPertes& b : bases) {
        const QByteArray fichier = webp_de(b.image, b.p);
        ASSERT_EQ(fichier.mid(12, 4), "VP8L");
        std::vector<std::pair<std::string, QByteArray>> cas;
        for (qsizetype garde = 25; garde < fichier.size(); garde += std::max<qsizetype>(1, fichier.size() / 40)) {
            QByteArray t = fichier.left(garde);
            qToLittleEndian<quint32>(quint32(garde - 8), t.data() + 4);
            qToLittleEndian<quint32>(quint32(garde - 20), t.data() + 16);
            cas.push_back({"tronqué à " + std::to_string(garde), t});
        }
        for (qsizetype i = 21; i < fichier.size(); i += std::max<qsizetype>(1, fichier.size() / 60)) {
            QByteArray f = fichier;
            f[i] = char(f[i] ^ (1 << (i % 8)));
            cas.push_back({"bit changé à l'octet " + std::to_string(i), f});
        }
        for (const auto& [quoi, octets] : cas) {
            SCOPED_TRACE(b.quoi + ", " + quoi);
            const QImage reference = par_libwebp(octets);
            const QImage nous = par_notre_decodeur(octets);
            EXPECT_EQ(nous.isNull(), reference.isNull());
            if (!nous.isNull() && !reference.isNull()) {
                EXPECT_EQ(pixels_differents(nous, reference.convertToFormat(QImage::Format_ARGB32)), 0);
            }
            const Decodage d = decoder_webp(SourceMemoire(octets), {});
            EXPECT_EQ(d.ok(), !reference.isNull());
            if (!d.ok()) {
                EXPECT_EQ(int(d.echec), int(Echec::endommagee));
            }
            ++(reference.isNull() ? refus : lus);
        }
    }
    // Le plan alpha compressé d'un WebP avec pertes, un bit changé çà et là ou son bloc raccourci :
    // refusé comme par libwebp, ou les mêmes pixels. D'un plan à palette, libwebp tolère des bits
    // lus au-delà de la fin quand ils achèvent le dernier pixel ; il y lit alors d'autres bits que
    // les nôtres (nuls) : seuls les pixels de la dernière ligne peuvent en différer.
    for (const int filtre : {0, 1, 2, 3}) {
        // Un alpha de quelques niveaux (3 : aucun filtre), que l'encodeur range en palette.
        const QByteArray fichier = webp_de(filtre == 3 ? a_palette(64, 48, 5) : photo(64, 48, true),
                                           {.alpha = true, .filtre_alpha = filtre % 3});
        ASSERT_EQ(fichier.mid(30, 4), "ALPH");
        const qsizetype fin_alph = 38 + qsizetype(qFromLittleEndian<quint32>(fichier.constData() + 34));
        const qsizetype apres_alph = fin_alph + (fin_alph % 2);
        std::vector<std::pair<std::string, QByteArray>> cas;
        for (qsizetype i = 39; i < fin_alph; ++i) {
            QByteArray f = fichier;
            f[i] = char(f[i] ^ (1 << (i % 8)));
            cas.push_back({"bit changé à l'octet " + std::to_string(i), f});
        }
        // Le bloc ALPH raccourci de quelques octets, le reste du fichier recollé derrière.
        for (qsizetype coupe = 1; coupe <= 6; ++coupe) {
            const qsizetype taille = fin_alph - 38 - coupe;
            QByteArray f = fichier.left(38 + taille);
            if (taille % 2 != 0) f.append('\0');
            f.append(fichier.mid(apres_alph));
            qToLittleEndian<quint32>(quint32(taille), f.data() + 34);
            qToLittleEndian<quint32>(quint32(f.size() - 8), f.data() + 4);
            cas.push_back({"bloc ALPH raccourci de " + std::to_string(coupe), f});
        }
        for (const auto& [quoi, f] : cas) {
            SCOPED_TRACE("alpha filtré (" + std::to_string(filtre) + "), " + quoi);
            const QImage reference = par_libwebp(f);
            const Decodage d = decoder_webp(SourceMemoire(f), {});
            EXPECT_EQ(d.ok(), !reference.isNull());
            if (d.ok() && !reference.isNull()) {
                const QRect sauf_la_derniere_ligne(0, 0, reference.width(), reference.height() - 1);
                EXPECT_EQ(
                    pixels_differents(d.image.copy(sauf_la_derniere_ligne), reference.copy(sauf_la_derniere_ligne)), 0);
                if (quoi.starts_with("bit")) {
                    EXPECT_EQ(pixels_differents(d.image, reference), 0);
                }
            }
            ++(reference.isNull() ? refus : lus);
        }
    }
    // Les deux issues sont essayées.
    EXPECT_GT(refus, 50);
    EXPECT_GT(lus, 5);
}

TEST(LecteurWebp, LeJoueurLitUnePhraseEtLaTailleDemandeeEstRespectee) {
    const QByteArray fichier = webp_de(photo(64, 48, false), {});
    const ImageChargee r = decoder_image(fichier.left(fichier.size() / 2), QStringLiteral("coupée.webp"));
    EXPECT_EQ(r.erreur, QStringLiteral("Impossible d'ouvrir «\u00A0coupée.webp\u00A0»\u00A0: l'image est endommagée "
                                       "(données illisibles)."));
    const ImageChargee impossible =
        decoder_image(fichier, QStringLiteral("photo.webp"), [](QSize) { return Demande{QSize(0, 10)}; });
    EXPECT_FALSE(impossible.ok());
    EXPECT_TRUE(impossible.erreur.contains(QStringLiteral("la taille d'affichage demandée")))
        << impossible.erreur.toStdString();
}

}  // namespace
}  // namespace taquin::essai
