// Le lecteur JPEG XL contre djxl : les échantillons du dossier du format (faits par cjxl, leur
// image de référence par djxl, en sRGB) à la taille entière comme réduits, par chacune des deux
// sorties de libjxl ; une grande image lue par
// morceaux depuis un fichier, décodée sur plusieurs fils et réduite à mesure, contre le décodage
// entier de libjxl sur un seul fil ; les fichiers coupés, abîmés, ou trop grands dès l'en-tête.
#include "chargeur/formats/jxl/jxl.h"
#include "chargeur/image.h"
#include "chargeur/limites.h"
#include "chargeur/livraison.h"
#include "chargeur/reducteur.h"
#include "chargeur/source.h"

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode_cxx.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace taquin::essai {
namespace {

const QString dossier = QStringLiteral(TAQUIN_SOURCES "/chargeur/formats/jxl/echantillons/");
const QString nom = QStringLiteral("essai.jxl");

std::string texte(const QString& s) { return s.toStdString(); }

QByteArray lire(const QString& chemin) {
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Politique vers(QSize voulue) {
    return [voulue](QSize) { return Demande{voulue, Filtre::lisse, 1}; };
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

// La référence réduite comme le lecteur réduit ce qu'il décode : moyennée par blocs (la référence
// d'un échantillon en sRGB, le lecteur dans l'espace du fichier), puis livrée à la taille demandée.
QImage reduite(const QImage& reference, QSize voulue) {
    const bool alpha = reference.hasAlphaChannel();
    const QImage pixels = reference.convertToFormat(QImage::Format_ARGB32);
    ReducteurBlocs reducteur = ReducteurBlocs::vers(pixels.size(), voulue, alpha);
    for (int y = 0; y < pixels.height(); ++y) {
        reducteur.verser(0, y, pixels.width(), reinterpret_cast<const QRgb*>(pixels.constScanLine(y)));
    }
    QImage image = reducteur.terminer();
    image.setColorSpace(reference.colorSpace());
    return livrer(std::move(image), Demande{voulue, Filtre::lisse, 1});
}

// Ce que le lecteur rend, livré à la taille demandée (vide : entière), par l'une ou l'autre sortie
// de libjxl.
struct Lue {
    QImage image;
    QSize entiere;
    QString erreur;
};

Lue par_le_lecteur(const QByteArray& octets, QSize voulue, SortieJxl sortie) {
    const SourceMemoire source(octets);
    Decodage d = decoder_jxl(source, voulue.isValid() ? vers(voulue) : Politique(), sortie);
    if (!d.ok()) return {{}, {}, QStringLiteral("refus %1 %2").arg(int(d.echec)).arg(d.detail)};
    return {livrer(std::move(d.image), d.demande), d.entiere, {}};
}

const SortieJxl sorties[] = {SortieJxl::lignes, SortieJxl::tampon};

// Une lecture de la liste des échantillons (liste.txt, le format de echantillons_test.cpp) : le
// fichier, son image attendue (en sRGB, sans profil), le plus grand écart permis sur un canal, et
// la taille demandée pour une lecture réduite (vide : entière). Les refus y sont laissés de côté.
struct Echantillon {
    QString fichier;
    QString reference;
    int ecart = 0;
    QSize taille;
};

std::vector<Echantillon> echantillons() {
    std::vector<Echantillon> liste;
    const QByteArray contenu = lire(dossier + QStringLiteral("liste.txt"));
    for (const QByteArray& ligne : contenu.split('\n')) {
        const QList<QByteArray> mots = ligne.simplified().split(' ');
        if (mots.size() < 4 || mots[0].startsWith('#') || mots[1] == "refus") {
            continue;
        }
        Echantillon e{QString::fromUtf8(mots[0]), QString::fromUtf8(mots[1]), mots[2].toInt(), {}};
        if (mots.size() > 4) {
            const QList<QByteArray> cotes = mots[4].split('x');
            e.taille = QSize(cotes.value(0).toInt(), cotes.value(1).toInt());
        }
        liste.push_back(e);
    }
    return liste;
}

// Chaque échantillon, par la table des formats comme par chacune des sorties de libjxl, contre
// l'image attendue : celle de djxl en sRGB. Réduit, contre sa moyenne par blocs.
TEST(LecteurJxl, EchantillonsCommeDjxl) {
    const std::vector<Echantillon> liste = echantillons();
    ASSERT_GE(liste.size(), 20u);
    for (const Echantillon& e : liste) {
        SCOPED_TRACE(texte(e.fichier) + (e.taille.isEmpty() ? std::string(" entier")
                                                            : " en " + std::to_string(e.taille.width()) + "x" +
                                                                  std::to_string(e.taille.height())));
        const QByteArray octets = lire(dossier + e.fichier);
        const QImage reference(dossier + e.reference);
        ASSERT_FALSE(octets.isEmpty());
        ASSERT_FALSE(reference.isNull());
        // L'image attendue est déjà en sRGB : rien n'est à convertir de ce côté.
        ASSERT_TRUE(!reference.colorSpace().isValid() || reference.colorSpace() == QColorSpace(QColorSpace::SRgb));

        if (e.taille.isEmpty()) {
            // Par la table des formats, comme le jeu l'ouvre.
            const ImageChargee ouverte = decoder_image(octets, e.fichier);
            ASSERT_TRUE(ouverte.ok()) << texte(ouverte.erreur);
            EXPECT_EQ(ouverte.entiere, reference.size());
            EXPECT_LE(ecart_max(ouverte.image, reference), e.ecart);
        }
        const QImage voulue = e.taille.isEmpty() ? reference : reduite(reference, e.taille);
        for (const SortieJxl sortie : sorties) {
            SCOPED_TRACE(sortie == SortieJxl::lignes ? "ligne à ligne" : "dans un tampon");
            const Lue lue = par_le_lecteur(octets, e.taille, sortie);
            ASSERT_FALSE(lue.image.isNull()) << texte(lue.erreur);
            EXPECT_EQ(lue.entiere, reference.size());
            ASSERT_EQ(lue.image.size(), voulue.size());
            EXPECT_EQ(lue.image.hasAlphaChannel(), reference.hasAlphaChannel());
            EXPECT_LE(ecart_max(lue.image, voulue), e.ecart);
        }
    }
}

// Une photo de synthèse : dégradés, damier, une texture fine qui résiste à la compression.
std::vector<uint8_t> photo_rgb(int largeur, int hauteur) {
    std::vector<uint8_t> p(std::size_t(largeur) * hauteur * 3);
    for (int y = 0; y < hauteur; ++y) {
        for (int x = 0; x < largeur; ++x) {
            uint8_t* q = &p[(std::size_t(y) * largeur + x) * 3];
            const int grain = ((x * 37 + y * 91) ^ (x * y)) % 29;
            const bool clair = (x / 90 + y / 70) % 2 == 0;
            q[0] = uint8_t(20 + 200 * x / largeur + grain);
            q[1] = uint8_t((clair ? 180 : 50) + grain);
            q[2] = uint8_t(30 + 190 * y / hauteur);
        }
    }
    return p;
}

// `pixels` (RGB de 8 bits, sRGB) comprimé par libjxl avec pertes.
QByteArray jxl_de(const std::vector<uint8_t>& pixels, int largeur, int hauteur) {
    const JxlEncoderPtr enc = JxlEncoderMake(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(largeur);
    info.ysize = uint32_t(hauteur);
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.uses_original_profile = JXL_FALSE;
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(enc.get(), &srgb) != JXL_ENC_SUCCESS) {
        return {};
    }
    JxlEncoderFrameSettings* reglages = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    JxlEncoderSetFrameDistance(reglages, 1.0f);
    JxlEncoderFrameSettingsSetOption(reglages, JXL_ENC_FRAME_SETTING_EFFORT, 3);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderAddImageFrame(reglages, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS) {
        return {};
    }
    JxlEncoderCloseInput(enc.get());
    QByteArray sortie(1 << 16, Qt::Uninitialized);
    std::size_t ecrits = 0;
    for (;;) {
        auto* suite = reinterpret_cast<uint8_t*>(sortie.data()) + ecrits;
        std::size_t place = std::size_t(sortie.size()) - ecrits;
        const JxlEncoderStatus etat = JxlEncoderProcessOutput(enc.get(), &suite, &place);
        ecrits = std::size_t(suite - reinterpret_cast<uint8_t*>(sortie.data()));
        if (etat == JXL_ENC_SUCCESS) {
            break;
        }
        if (etat != JXL_ENC_NEED_MORE_OUTPUT) {
            return {};
        }
        sortie.resize(sortie.size() * 2);
    }
    sortie.resize(qsizetype(ecrits));
    return sortie;
}

// Le décodage entier de libjxl, sur un seul fil, en RGBA de 8 bits.
QImage par_libjxl(const QByteArray& fichier) {
    const JxlDecoderPtr dec = JxlDecoderMake(nullptr);
    JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(dec.get(), reinterpret_cast<const uint8_t*>(fichier.constData()), std::size_t(fichier.size()));
    JxlDecoderCloseInput(dec.get());
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage image;
    for (;;) {
        switch (JxlDecoderProcessInput(dec.get())) {
            case JXL_DEC_BASIC_INFO: {
                JxlBasicInfo info;
                JxlDecoderGetBasicInfo(dec.get(), &info);
                image = QImage(int(info.xsize), int(info.ysize), QImage::Format_RGBA8888);
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                JxlDecoderSetImageOutBuffer(dec.get(), &format, image.bits(), std::size_t(image.sizeInBytes()));
                break;
            case JXL_DEC_FULL_IMAGE:
                return image.convertToFormat(QImage::Format_RGB32);
            default:
                return {};
        }
    }
}

// Plus grande qu'un morceau donné à libjxl et que ses groupes de 256 pixels : le fichier est lu
// par morceaux, et les fils de libjxl versent leurs groupes dans le désordre, sous verrou.
TEST(LecteurJxl, GrandeImageLueParMorceauxEtReduite) {
    const int largeur = 1500;
    const int hauteur = 1000;
    const QByteArray fichier = jxl_de(photo_rgb(largeur, hauteur), largeur, hauteur);
    ASSERT_GT(fichier.size(), 1 << 17);
    const QImage reference = par_libjxl(fichier);
    ASSERT_EQ(reference.size(), QSize(largeur, hauteur));
    QTemporaryDir temporaire;
    ASSERT_TRUE(temporaire.isValid());
    const QString chemin = temporaire.filePath(nom);
    {
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(fichier), fichier.size());
    }
    const ImageChargee entiere = charger_image(chemin);
    ASSERT_TRUE(entiere.ok()) << texte(entiere.erreur);
    EXPECT_EQ(ecart_max(entiere.image, reference), 0);
    for (const QSize voulue : {QSize(375, 250), QSize(640, 427), QSize(1150, 767)}) {
        SCOPED_TRACE(voulue.width());
        const ImageChargee r = charger_image(chemin, vers(voulue));
        ASSERT_TRUE(r.ok()) << texte(r.erreur);
        EXPECT_EQ(r.entiere, QSize(largeur, hauteur));
        EXPECT_EQ(r.image.size(), voulue);
        EXPECT_LE(ecart_max(r.image, reduite(reference, voulue)), 0);
        // Ligne à ligne, depuis les fils de libjxl, comme dans un tampon.
        for (const SortieJxl sortie : sorties) {
            const Lue l = par_le_lecteur(fichier, voulue, sortie);
            ASSERT_FALSE(l.image.isNull()) << texte(l.erreur);
            EXPECT_LE(ecart_max(l.image, reduite(reference, voulue)), 0);
        }
    }
}

TEST(LecteurJxl, FichiersCoupesOuAbimes) {
    const QByteArray sans_pertes = lire(dossier + QStringLiteral("sans_pertes.jxl"));
    const QByteArray conteneur = lire(dossier + QStringLiteral("seize_bits.jxl"));
    const QByteArray avec_pertes = lire(dossier + QStringLiteral("avec_pertes.jxl"));
    ASSERT_TRUE(conteneur.startsWith(QByteArrayLiteral("\0\0\0\x0cJXL ")));
    ASSERT_TRUE(sans_pertes.startsWith("\xff\x0a"));
    QByteArray abime = avec_pertes;
    for (qsizetype i = 20; i < abime.size(); ++i) {
        abime[i] = char(0xA5 ^ (i * 7));
    }
    struct Cas {
        const char* quoi;
        QByteArray octets;
        const char* motif;
    };
    const Cas cas[] = {
        {"flux coupé dans l'en-tête", sans_pertes.left(4), "le fichier est tronqué"},
        {"flux coupé dans les pixels", sans_pertes.left(sans_pertes.size() / 2), "le fichier est tronqué"},
        {"flux coupé avant le dernier octet", avec_pertes.chopped(1), "le fichier est tronqué"},
        {"conteneur coupé", conteneur.left(conteneur.size() / 3), "le fichier est tronqué"},
        {"pixels abîmés", abime, "l'image est endommagée"},
        {"pas un JPEG XL", QByteArray("\xff\x0b\x00\x01 ceci n'est pas une image", 29),
         "ce n'est pas une image reconnue"},
        {"conteneur d'autre chose", QByteArray("\0\0\0\x0cJXM \x0d\x0a\x87\x0a", 12),
         "ce n'est pas une image reconnue"},
    };
    for (const Cas& c : cas) {
        const ImageChargee r = decoder_image(c.octets, nom);
        EXPECT_FALSE(r.ok()) << c.quoi;
        EXPECT_TRUE(r.erreur.contains(QString::fromUtf8(c.motif))) << c.quoi << " : « " << texte(r.erreur) << " »";
    }
}

// Des bits rangés comme les écrit un flux JPEG XL : le bit de poids faible de chaque octet d'abord.
class Bits {
public:
    void ecrire(quint32 valeur, int n) {
        for (int i = 0; i < n; ++i, ++rang_) {
            if (rang_ % 8 == 0) {
                octets_ += '\0';
            }
            if ((valeur >> i) & 1) {
                octets_[octets_.size() - 1] = char(octets_.back() | (1 << (rang_ % 8)));
            }
        }
    }
    // Un côté moins un, en U32(Bits(9), Bits(13), Bits(18), Bits(30)).
    void cote(quint32 cote) {
        const quint32 v = cote - 1;
        const int largeurs[] = {9, 13, 18, 30};
        int choix = 0;
        while (v >> largeurs[choix] != 0) {
            ++choix;
        }
        ecrire(quint32(choix), 2);
        ecrire(v, largeurs[choix]);
    }
    QByteArray octets() const { return octets_; }

private:
    QByteArray octets_;
    int rang_ = 0;
};

// Un flux nu qui n'a que son en-tête : ses dimensions, des métadonnées par défaut, puis `remplissage`
// octets nuls. Décodé plus loin que l'en-tête, il serait refusé comme endommagé ou tronqué.
QByteArray entete_seul(quint32 largeur, quint32 hauteur, int remplissage) {
    Bits b;
    b.ecrire(0xff, 8);
    b.ecrire(0x0a, 8);
    b.ecrire(0, 1);  // côtés quelconques
    b.cote(hauteur);
    b.ecrire(0, 3);  // largeur donnée, sans rapport
    b.cote(largeur);
    b.ecrire(1, 1);  // métadonnées toutes par défaut
    return b.octets() + QByteArray(remplissage, '\0');
}

TEST(LecteurJxl, TailleAnnonceeRefuseeAvantLeDecodage) {
    struct Cas {
        quint32 largeur;
        quint32 hauteur;
        int remplissage;
        const char* motif;
    };
    const Cas cas[] = {
        {40000, 16, 64, "l'image est trop grande (40000 × 16 pixels"},
        {16, 1u << 30, 64, "les dimensions annoncées (16 × 1073741824 pixels) sont impossibles"},
        {12000, 11000, 8192, "l'image est trop grande (132 mégapixels"},
        {20000, 20000, 64, "les dimensions annoncées (20000 × 20000 pixels) sont impossibles"},
    };
    for (const Cas& c : cas) {
        const ImageChargee r = decoder_image(entete_seul(c.largeur, c.hauteur, c.remplissage), nom);
        EXPECT_FALSE(r.ok()) << c.motif;
        EXPECT_TRUE(r.erreur.contains(QString::fromUtf8(c.motif))) << c.motif << " : « " << texte(r.erreur) << " »";
    }
    // Le même en-tête à une taille permise va plus loin, jusqu'aux pixels qui manquent.
    const ImageChargee r = decoder_image(entete_seul(300, 200, 64), nom);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.erreur.contains(QStringLiteral("trop grande"))) << texte(r.erreur);
}

}  // namespace
}  // namespace taquin::essai
