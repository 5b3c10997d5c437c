#include "chargeur/formats/jpeg/cmjn.h"

#include "chargeur/blocs.h"
#include "chargeur/encres.h"
#include "chargeur/formats/jpeg/echelle.h"
#include "chargeur/memoire.h"
#include "chargeur/orientation.h"
#include "chargeur/plus_tard.h"
#include "chargeur/preparation.h"
#include "chargeur/reducteur.h"

#include <QColorSpace>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace taquin {
namespace {

// ---- libjpeg : la source, les erreurs ------------------------------------------------------
// Les erreurs de libjpeg reviennent par longjmp jusqu'au setjmp de l'étape qui les a causées.
// Chaque étape est une petite fonction qui ne garde aucun objet C++ à destructeur, et entre elle
// et libjpeg il n'y a que du C (et la lecture de la source, qui n'appelle jamais l'erreur) : le
// saut ne défait rien qu'il faudrait détruire.

constexpr std::size_t taille_tampon = 64 * 1024;

// La source lue par position, par morceaux, comme le reste du chargeur. En fin de données, une
// fin d'image (EOI) factice, comme le fait le lecteur de Qt : un fichier tronqué se montre avec
// ce qu'il a, la suite grise.
struct Lecture {
    jpeg_source_mgr gestionnaire;  // en tête : libjpeg ne connaît que lui
    const SourceOctets* source;
    qint64 position;
    bool erreur;  // le système n'a pas pu lire le fichier
    JOCTET fin[2];
    JOCTET* tampon;
};

Lecture& lecture_de(j_decompress_ptr info) { return *reinterpret_cast<Lecture*>(info->src); }

void debut_source(j_decompress_ptr) {}
void fin_source(j_decompress_ptr) {}

boolean remplir(j_decompress_ptr info) {
    Lecture& l = lecture_de(info);
    qint64 lus = -1;
    try {
        lus = l.source->lire(l.position, qint64(taille_tampon), reinterpret_cast<char*>(l.tampon));
    } catch (...) {}
    if (lus <= 0) {
        l.erreur = l.erreur || lus < 0;
        l.fin[0] = 0xFF;
        l.fin[1] = JPEG_EOI;
        l.gestionnaire.next_input_byte = l.fin;
        l.gestionnaire.bytes_in_buffer = 2;
        return TRUE;
    }
    l.position += lus;
    l.gestionnaire.next_input_byte = l.tampon;
    l.gestionnaire.bytes_in_buffer = std::size_t(lus);
    return TRUE;
}

// Les grands segments sautés (vignettes, données d'autres logiciels) ne sont pas lus.
void sauter(j_decompress_ptr info, long octets) {
    if (octets <= 0) {
        return;
    }
    Lecture& l = lecture_de(info);
    if (std::size_t(octets) <= l.gestionnaire.bytes_in_buffer) {
        l.gestionnaire.next_input_byte += octets;
        l.gestionnaire.bytes_in_buffer -= std::size_t(octets);
        return;
    }
    l.position += qint64(octets) - qint64(l.gestionnaire.bytes_in_buffer);
    l.gestionnaire.next_input_byte = nullptr;
    l.gestionnaire.bytes_in_buffer = 0;
}

struct Erreurs {
    jpeg_error_mgr gestionnaire;  // en tête, pour la même raison
    std::jmp_buf saut;
};

[[noreturn]] void sortir(j_common_ptr info) { std::longjmp(reinterpret_cast<Erreurs*>(info->err)->saut, 1); }

// Les avertissements (données corrompues, fin prématurée) ne disent rien : l'image se montre.
void taire(j_common_ptr) {}

// Tout l'état de libjpeg, détruit quoi qu'il arrive ; il vit dans la fonction appelante, au-dessus
// des étapes : aucun saut ne le traverse.
struct Decompression {
    jpeg_decompress_struct info{};
    Erreurs erreurs{};
    Lecture lecture{};
    std::vector<JOCTET> tampon = std::vector<JOCTET>(taille_tampon);
    JOCTET* icc = nullptr;  // alloué par libjpeg avec malloc
    unsigned int taille_icc = 0;

    explicit Decompression(const SourceOctets& source) {
        info.err = jpeg_std_error(&erreurs.gestionnaire);
        erreurs.gestionnaire.error_exit = sortir;
        erreurs.gestionnaire.output_message = taire;
        lecture.gestionnaire.init_source = debut_source;
        lecture.gestionnaire.fill_input_buffer = remplir;
        lecture.gestionnaire.skip_input_data = sauter;
        lecture.gestionnaire.resync_to_restart = jpeg_resync_to_restart;
        lecture.gestionnaire.term_source = fin_source;
        lecture.source = &source;
        lecture.tampon = tampon.data();
    }
    ~Decompression() {
        std::free(icc);
        jpeg_destroy_decompress(&info);  // sans effet si la création a échoué avant sa mémoire
    }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    // Le code de la dernière erreur de libjpeg.
    int erreur() const { return erreurs.gestionnaire.msg_code; }
};

// ---- Les étapes, chacune sous son setjmp ---------------------------------------------------

bool lire_entete(Decompression& d) {
    if (setjmp(d.erreurs.saut)) {
        return false;
    }
    jpeg_create_decompress(&d.info);
    d.info.src = &d.lecture.gestionnaire;
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);  // EXIF
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);  // profil ICC
    return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK;
}

bool lire_profil(Decompression& d) {
    if (setjmp(d.erreurs.saut)) {
        return false;
    }
    return jpeg_read_icc_profile(&d.info, &d.icc, &d.taille_icc) != FALSE;
}

bool demarrer(Decompression& d, int k) {
    if (setjmp(d.erreurs.saut)) {
        return false;
    }
    d.info.out_color_space = JCS_CMYK;
    d.info.scale_num = 1;
    d.info.scale_denom = 1u << k;
    return jpeg_start_decompress(&d.info) != FALSE && d.info.output_components == 4;
}

bool lire_ligne(Decompression& d, JSAMPROW ligne) {
    if (setjmp(d.erreurs.saut)) {
        return false;
    }
    return jpeg_read_scanlines(&d.info, &ligne, 1) == 1;
}

bool finir(Decompression& d) {
    if (setjmp(d.erreurs.saut)) {
        return false;
    }
    return jpeg_finish_decompress(&d.info) != FALSE;
}

// Des lignes décodées, en encres.
struct Lot {
    std::vector<JSAMPLE> encres;
    int y = 0;  // première ligne
    int lignes = 0;
};

// Les segments APP1 gardés par libjpeg, bout à bout, comme le lecteur de Qt les lit.
QByteArray segments_app1(const jpeg_decompress_struct& info) {
    QByteArray app1;
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            app1.append(reinterpret_cast<const char*>(m->data), qsizetype(m->data_length));
        }
    }
    return app1;
}

}  // namespace

int orientation_exif_jpeg(const QByteArray& app1) {
    // Après « Exif\0\0 », un en-tête TIFF : ordre des octets, 42, position du premier IFD ; les
    // positions comptent depuis cet en-tête. Comme Qt : au plus dix IFD, jamais en arrière, la
    // première étiquette 0x0112 décide (courte, une valeur, de 1 à 8, sinon aucune orientation).
    constexpr qsizetype tete = 6;
    if (!app1.startsWith(QByteArray("Exif\0\0", 6))) {
        return 0;
    }
    const auto* o = reinterpret_cast<const uchar*>(app1.constData()) + tete;
    const qsizetype n = app1.size() - tete;
    if (n < 8 || !((o[0] == 'I' && o[1] == 'I') || (o[0] == 'M' && o[1] == 'M'))) {
        return 0;
    }
    const bool petit = o[0] == 'I';
    const auto mot16 = [&](qsizetype i) {
        return petit ? quint32(o[i]) | quint32(o[i + 1]) << 8 : quint32(o[i]) << 8 | quint32(o[i + 1]);
    };
    const auto mot32 = [&](qsizetype i) {
        return petit ? mot16(i) | mot16(i + 2) << 16 : mot16(i) << 16 | mot16(i + 2);
    };
    if (mot16(2) != 0x2A) {
        return 0;
    }
    qint64 ifd = mot32(4);
    qint64 lu = 8;  // ce qui a été lu jusqu'ici
    for (int compte = 0; compte < 10; ++compte) {
        if (ifd < lu || ifd + 2 > n) {
            return 0;
        }
        const quint32 entrees = mot16(ifd);
        qint64 e = ifd + 2;
        for (quint32 i = 0; i < entrees; ++i, e += 12) {
            if (e + 12 > n) {
                return 0;
            }
            if (mot16(e) == 0x0112) {
                const quint32 valeur = mot16(e + 8);
                const bool valide = mot16(e + 2) == 3 && mot32(e + 4) == 1 && valeur >= 1 && valeur <= 8;
                return valide ? int(valeur) : 0;
            }
        }
        if (e + 4 > n) {
            return 0;
        }
        ifd = mot32(e);
        lu = e + 4;
        if (ifd == 0) {
            return 0;
        }
    }
    return 0;
}

std::optional<Decodage> decoder_jpeg_cmjn(const SourceOctets& source, const Politique& politique) {
    Decompression d(source);
    if (!lire_entete(d) || d.info.num_components != 4 ||
        (d.info.jpeg_color_space != JCS_CMYK && d.info.jpeg_color_space != JCS_YCCK)) {
        return std::nullopt;
    }

    // Comme le lecteur de Qt : l'orientation de l'EXIF, les dimensions de l'en-tête vérifiées avant
    // tout, la demande prise pour l'image orientée, l'échelle 1/2^k juste au-dessus.
    const QImageIOHandler::Transformations orientation =
        transformations_exif(orientation_exif_jpeg(segments_app1(d.info)));
    const Cible cible(source.taille(), politique, QSize(int(d.info.image_width), int(d.info.image_height)),
                      orientation);
    if (!cible.prete()) {
        return cible.refus();
    }
    const QSize voulue_rangee = cible.voulue_rangee();

    // Photoshop range les encres inversées (255 : pas d'encre) et le dit par son marqueur Adobe.
    // La transformation (une table précalculée par lcms2) se fait sur le second fil pendant que
    // libjpeg commence.
    const bool inversees = d.info.saw_Adobe_marker != FALSE;
    lire_profil(d);  // un profil abîmé compte comme absent
    const bool second_fil = std::thread::hardware_concurrency() >= 2;
    Encres encres(
        d.icc != nullptr ? QByteArray(reinterpret_cast<const char*>(d.icc), qsizetype(d.taille_icc)) : QByteArray(),
        inversees, second_fil);

    const auto refus_libjpeg = [&d] {
        return d.erreur() == JERR_OUT_OF_MEMORY
                   ? Decodage::refus(Echec::memoire)
                   : Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
    };
    if (!demarrer(d, echelle_jpeg(cible.rangee(), voulue_rangee))) {
        return refus_libjpeg();
    }
    const QSize decodee(int(d.info.output_width), int(d.info.output_height));
    const int largeur = decodee.width();
    const int kx = cote_bloc(largeur, voulue_rangee.width());
    const int ky = cote_bloc(decodee.height(), voulue_rangee.height());

    // Pas plus grande que demandée : une image ordinaire ; sinon réduite par blocs à mesure.
    const bool entiere_gardee = kx == 1 && ky == 1;
    QImage image;
    std::optional<ReducteurBlocs> reducteur;
    if (entiere_gardee) {
        image = image_neuve(largeur, decodee.height(), QImage::Format_RGB888);
        if (image.isNull()) {
            return Decodage::refus(Echec::memoire);
        }
    } else {
        reducteur.emplace(decodee, kx, ky, false);
        if (!reducteur->pret()) {
            return Decodage::refus(Echec::memoire);
        }
    }

    // Les lignes vont par lots d'environ 256 000 pixels : pendant que libjpeg décode un lot, le
    // second fil met le précédent en sRGB et le range (lui seul touche l'image et le réducteur).
    const int lignes_par_lot = std::clamp((1 << 18) / largeur, 1, decodee.height());
    Lot lots[2];
    for (Lot& lot : lots) {
        lot.encres.resize(std::size_t(largeur) * 4 * std::size_t(lignes_par_lot));
    }
    std::vector<uchar> rgb(entiere_gardee ? 0 : std::size_t(largeur) * 3);
    uchar* const pixels = entiere_gardee ? image.bits() : nullptr;
    const qsizetype pas = image.bytesPerLine();
    bool par_profil = false;
    const auto ranger = [&](const Lot& lot) {
        for (int i = 0; i < lot.lignes; ++i) {
            uchar* vers = pixels != nullptr ? pixels + (lot.y + i) * pas : rgb.data();
            encres.vers_rgb(lot.encres.data() + std::size_t(i) * largeur * 4, vers, largeur);
            if (pixels == nullptr) {
                reducteur->verser_rgb(0, lot.y + i, largeur, vers);
            }
        }
    };
    std::future<void> rangement;  // détruit avant les lots : un rangement en cours s'achève d'abord
    for (int y = 0, n = 0; y < decodee.height(); y += lignes_par_lot, ++n) {
        Lot& lot = lots[n % 2];
        lot.y = y;
        lot.lignes = std::min(lignes_par_lot, decodee.height() - y);
        for (int i = 0; i < lot.lignes; ++i) {
            if (!lire_ligne(d, lot.encres.data() + std::size_t(i) * largeur * 4)) {
                return refus_libjpeg();
            }
        }
        if (rangement.valid()) {
            rangement.get();
        } else {
            par_profil = encres.par_profil();
        }
        rangement = plus_tard(second_fil && par_profil, ranger, std::cref(lot));
    }
    rangement.get();
    if (!finir(d)) {
        return refus_libjpeg();
    }
    if (d.lecture.erreur) {
        return Decodage::refus(Echec::lecture);
    }
    if (!entiere_gardee) {
        image = reducteur->terminer();
    }
    image.setColorSpace(encres.espace());
    return cible.rendre(std::move(image));
}

}  // namespace taquin
