/*
 * Makes HEIF and AVIF test files. heif_de encodes one image through libheif with the requested
 * quality, bit depth, alpha, orientation and colour settings, or it hands off to grille_heic.
 * grille_heic encodes each tile as its own single-item file, lifts the coded data and
 * configuration box out with decouper_fichier, and assembles a grid file around them box by box.
 * grille_repetee builds a grid or overlay that repeats one already-coded tile. avec_proprietes
 * splices extra property boxes into an existing file and moves its data offsets. avif_par_avifenc
 * runs the external avifenc program.
 */
#include "fabrique_heif.h"

#include "fabrique_photos.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <libheif/heif.h>

#include <cstring>
#include <vector>

namespace taquin::essai {
namespace {

heif_image* image_heif(const QImage& source, bool alpha, int bits) {
    // RGBA8888 gives four bytes per pixel in R, G, B, A order; without alpha, only the first three
    // are copied.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    const bool hdr = bits > 8;
    const heif_chroma chroma = hdr ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                   : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* h = nullptr;
    if (heif_image_create(image.width(), image.height(), heif_colorspace_RGB, chroma, &h).code != heif_error_Ok)
        return nullptr;
    heif_image_add_plane(h, heif_channel_interleaved, image.width(), image.height(), bits);
    int pas = 0;
    uint8_t* plan = heif_image_get_plane(h, heif_channel_interleaved, &pas);
    const int canaux = alpha ? 4 : 3;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* ligne = image.constScanLine(y);
        uint8_t* vers = plan + y * pas;
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < canaux; ++c) {
                const int v = ligne[4 * x + c];
                if (hdr) {
                    // 8-bit values are rescaled to 0–1023 and stored low byte first: 255 becomes
                    // 1023, and 128 becomes (130944 + 127) / 255 = 514.
                    const int v10 = (v * 1023 + 127) / 255;
                    vers[2 * (canaux * x + c)] = uint8_t(v10 & 0xff);
                    vers[2 * (canaux * x + c) + 1] = uint8_t(v10 >> 8);
                } else {
                    vers[canaux * x + c] = uint8_t(v);
                }
            }
        }
    }
    return h;
}

void poser_espace(heif_image* h, const PhotoHeif& p) {
    // With no ICC profile in espace, nothing is attached. With nclx, fixed primaries, transfer and
    // matrix values are written instead of the profile bytes.
    if (p.espace.iccProfile().isEmpty()) return;
    if (p.nclx) {
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        heif_nclx_color_profile_set_color_primaries(nclx, heif_color_primaries_SMPTE_EG_432_1);
        heif_nclx_color_profile_set_transfer_characteristics(nclx, heif_transfer_characteristic_IEC_61966_2_1);
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        heif_image_set_nclx_color_profile(h, nclx);
        heif_nclx_color_profile_free(nclx);
    } else {
        const QByteArray icc = p.espace.iccProfile();
        heif_image_set_raw_color_profile(h, "prof", icc.constData(), std::size_t(icc.size()));
    }
}

heif_error ecrire(heif_context*, const void* donnees, size_t taille, void* vers) {
    // libheif's writer callback: vers is the QByteArray passed to heif_context_write.
    static_cast<QByteArray*>(vers)->append(static_cast<const char*>(donnees), qsizetype(taille));
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// ---- Grille de tuiles ----------------------------------------------------------
// libheif 1.15 n'écrit pas de grille : chaque tuile est codée seule par libheif, puis ses
// données HEVC et sa configuration (hvcC) sont reprises dans un fichier fait ici, comme celui
// d'un téléphone : un élément « grid » principal, des tuiles cachées qu'il désigne (dimg).

quint32 lire32(const QByteArray& o, qsizetype i) {
    // Big-endian, like every ISOBMFF field.
    return quint32(quint8(o[i])) << 24 | quint32(quint8(o[i + 1])) << 16 | quint32(quint8(o[i + 2])) << 8 |
           quint32(quint8(o[i + 3]));
}

// Writes only the low 16 bits of v, high byte first.
void mot16(QByteArray& o, quint32 v) { o.append(char(v >> 8)).append(char(v)); }
void mot32(QByteArray& o, quint32 v) {
    mot16(o, v >> 16);
    mot16(o, v & 0xFFFF);
}

QByteArray boite(const char* type, const QByteArray& corps) {
    QByteArray b;
    // The size field counts the 8-byte header as well as the body.
    mot32(b, quint32(8 + corps.size()));
    return b.append(type, 4).append(corps);
}
QByteArray boite_pleine(const char* type, int version, quint32 drapeaux, const QByteArray& corps) {
    QByteArray tete;
    // A full box begins with one version byte and 24 bits of flags.
    mot32(tete, quint32(version) << 24 | drapeaux);
    return boite(type, tete + corps);
}

// La boîte `type` dans [debut, fin) de `o` (en descendant dans meta, iprp, ipco) ; vide sinon.
QByteArray trouver(const QByteArray& o, const char* type, qsizetype debut = 0, qsizetype fin = -1) {
    if (fin < 0) fin = o.size();
    // Boxes are walked as siblings. A size below 8, including 0 for a box running to the end, ends
    // the search with an empty result. The first match in depth-first order is returned whole,
    // header included.
    for (qsizetype i = debut; i + 8 <= fin;) {
        const qsizetype taille = lire32(o, i);
        if (taille < 8) return {};
        const QByteArray nom = o.mid(i + 4, 4);
        if (nom == type) return o.mid(i, taille);
        if (nom == "meta" || nom == "iprp" || nom == "ipco") {
            // meta is a full box, so its children start 12 bytes in rather than 8.
            const QByteArray dedans = trouver(o, type, i + (nom == "meta" ? 12 : 8), i + taille);
            if (!dedans.isEmpty()) return dedans;
        }
        i += taille;
    }
    return {};
}

struct TuileCodee {
    QByteArray hvcc;     // la boîte hvcC entière (av1C pour un AVIF)
    QByteArray donnees;  // les unités NAL de l'image
};

// Une image HEIC d'un seul élément, écrite par libheif : sa configuration et ses données, la
// première étendue de son premier élément dans iloc.
TuileCodee decouper_fichier(const QByteArray& f) {
    TuileCodee t;
    t.hvcc = trouver(f, "hvcC");
    if (t.hvcc.isEmpty()) t.hvcc = trouver(f, "av1C");
    const QByteArray iloc = trouver(f, "iloc");
    // iloc fields begin at byte 8, after size and type: version, three flag bytes, then the
    // nibbles giving the offset, length, base-offset and index sizes.
    if (t.hvcc.isEmpty() || iloc.size() < 16) return {};
    const int version = quint8(iloc[8]);
    const int taille_decalage = quint8(iloc[12]) >> 4, taille_longueur = quint8(iloc[12]) & 15;
    const int taille_base = quint8(iloc[13]) >> 4, taille_index = version >= 1 ? quint8(iloc[13]) & 15 : 0;
    const auto nombre = [&](qsizetype& i, int octets) {
        quint64 v = 0;
        for (int k = 0; k < octets; ++k)
            v = v << 8 | quint8(iloc[i++]);
        return v;
    };
    // Only the first item is parsed, assuming the 16-bit item count. For version 1 with 4-byte
    // offsets and lengths and no base, the offset comes from bytes 24–27 and the length from
    // 28–31.
    qsizetype i = 14 + 2;                 // le nombre d'éléments
    i += 2 + (version >= 1 ? 2 : 0) + 2;  // identifiant, méthode, référence
    const quint64 base = nombre(i, taille_base);
    i += 2 + taille_index;  // nombre d'étendues, index
    const quint64 decalage = nombre(i, taille_decalage);
    const quint64 longueur = nombre(i, taille_longueur);
    // The extent is taken as a position in the whole file, as for data written to mdat.
    t.donnees = f.mid(qsizetype(base + decalage), qsizetype(longueur));
    return t;
}

QByteArray grille_heic(const QImage& image, const PhotoHeif& p);

}  // namespace

QByteArray heif_de(const QImage& montree, const PhotoHeif& p) {
    // A positive tuile switches to the hand-built grid; -1 marks the per-tile encodings that
    // grille_heic requests.
    if (p.tuile > 0) return grille_heic(montree, p);
    const QImage image = rangee_pour(montree, p.orientation);
    heif_context* contexte = heif_context_alloc();
    heif_encoder* codeur = nullptr;
    QByteArray fichier;
    // If no encoder is found, or the image cannot be created or encoded, fichier stays empty.
    if (heif_context_get_encoder_for_format(contexte, p.avif ? heif_compression_AV1 : heif_compression_HEVC, &codeur)
            .code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(codeur, p.qualite);
        // Only the encoder speed changes; each name is a parameter of its own encoder.
        if (p.rapide) heif_encoder_set_parameter(codeur, p.avif ? "speed" : "preset", p.avif ? "9" : "ultrafast");
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->save_alpha_channel = p.alpha;
        // The pixels were already arranged by rangee_pour, and libheif records the orientation as
        // properties.
        options->image_orientation = static_cast<heif_orientation>(p.orientation);
        options->macOS_compatibility_workaround_no_nclx_profile = 0;    // sinon, pas de nclx écrit
        options->macOS_compatibility_workaround = p.tuile < 0 ? 0 : 1;  // une tuile : un seul élément
        heif_image* h = image_heif(image, p.alpha, p.bits);
        bool bon = h != nullptr;
        if (bon) {
            poser_espace(h, p);
            bon = heif_context_encode_image(contexte, h, codeur, options, nullptr).code == heif_error_Ok;
            heif_image_release(h);
        }
        heif_encoding_options_free(options);
        heif_encoder_release(codeur);
        heif_writer ecrivain{1, ecrire};
        // Nothing is written unless encoding succeeded, so a failure returns an empty array.
        if (bon) heif_context_write(contexte, &ecrivain, &fichier);
    }
    heif_context_free(contexte);
    return fichier;
}

namespace {

// Les propriétés `types` d'un fichier écrit par libheif, dans l'ordre de sa boîte ipco.
QByteArray proprietes(const QByteArray& f, const QList<QByteArray>& types) {
    const QByteArray ipco = trouver(f, "ipco");
    QByteArray trouvees;
    // Children of ipco start after its 8-byte header, and each matching box is copied whole,
    // header included.
    for (qsizetype i = 8; i + 8 <= ipco.size();) {
        const qsizetype taille = lire32(ipco, i);
        if (taille < 8) break;
        if (types.contains(ipco.mid(i + 4, 4))) trouvees += ipco.mid(i, taille);
        i += taille;
    }
    return trouvees;
}

qsizetype nombre_de_boites(const QByteArray& boites) {
    qsizetype n = 0;
    // Steps by each box's size field; an empty array counts 0.
    for (qsizetype i = 0; i + 8 <= boites.size(); i += lire32(boites, i), ++n) {}
    return n;
}

QByteArray grille_heic(const QImage& montree, const PhotoHeif& p) {
    const QImage image = rangee_pour(montree, p.orientation);
    const int cote = p.tuile, haute = p.tuile_haute > 0 ? p.tuile_haute : p.tuile;
    // Le codeur x265 de libheif code une image de moins de 64 pixels de côté sur 64 : libheif 1.15
    // rogne alors la tuile à la taille de la grille, les suivantes la refusent (taille décodée
    // différente de celle du fichier). Des tuiles plus petites ne feraient pas la même grille partout.
    if (cote < 64 || haute < 64) return {};
    // Tile counts round up: a 200-pixel width with 64-pixel tiles gives (200 + 63) / 64 = 4
    // columns.
    const int colonnes = (image.width() + cote - 1) / cote, lignes = (image.height() + haute - 1) / haute;
    std::vector<TuileCodee> tuiles;
    // Each tile is encoded as HEVC with seule's default orientation and alpha, and tuile = -1
    // stops the recursion.
    PhotoHeif seule;
    seule.qualite = p.qualite;
    seule.rapide = p.rapide;
    seule.espace = p.espace;
    seule.nclx = p.nclx;
    seule.bits = p.bits;
    seule.tuile = -1;
    QByteArray couleur;  // les boîtes colr que libheif écrit pour une tuile
    for (int j = 0; j < lignes; ++j)
        for (int i = 0; i < colonnes; ++i) {
            // Les tuiles du bord sont pleines : la grille rogne ce qui dépasse.
            const QByteArray fichier = heif_de(image.copy(i * cote, j * haute, cote, haute), seule);
            // The colour boxes come from the first tile; every tile is encoded with the same
            // espace and nclx settings.
            if (couleur.isEmpty()) couleur = proprietes(fichier, {"colr"});
            tuiles.push_back(decouper_fichier(fichier));
            if (tuiles.back().donnees.isEmpty()) return {};
        }
    // L'orientation telle que libheif l'écrit pour une image seule (irot, imir, dans son ordre).
    PhotoHeif orientee = seule;
    orientee.orientation = p.orientation;
    // A 64 × 64 gray image is encoded only to lift the orientation boxes libheif writes; its
    // pixels are discarded.
    QImage unie(64, 64, QImage::Format_RGB32);
    unie.fill(Qt::gray);
    const QByteArray orientation =
        p.orientation == 1 ? QByteArray() : proprietes(heif_de(unie, orientee), {"irot", "imir"});
    // Item 1 is the grid, and items 2 to n + 1 are the tiles in row order.
    const quint32 n = quint32(tuiles.size());
    const auto infe = [](quint32 id, const char* type, bool cache) {
        QByteArray c;
        mot16(c, id);
        mot16(c, 0);
        c.append(type, 4).append('\0');
        // Version 2 item info holds the item ID, protection index 0, a four-character type and an
        // empty name; flag 1 hides the tiles.
        return boite_pleine("infe", 2, cache ? 1 : 0, c);
    };
    QByteArray entrees;
    mot16(entrees, n + 1);
    entrees += infe(1, "grid", false);
    for (quint32 k = 0; k < n; ++k)
        entrees += infe(k + 2, "hvc1", true);
    QByteArray dimg;
    // The dimg reference runs from item 1 to each tile, in the order the grid places them.
    mot16(dimg, 1);
    mot16(dimg, n);
    for (quint32 k = 0; k < n; ++k)
        mot16(dimg, k + 2);
    const auto ispe = [](int l, int h) {
        QByteArray c;
        mot32(c, quint32(l));
        mot32(c, quint32(h));
        return boite_pleine("ispe", 0, 0, c);
    };
    // Les propriétés : la configuration de chaque tuile (1 à n), la taille d'une tuile (n + 1),
    // celle de la grille (n + 2), l'espace de couleur, puis l'orientation ; numéros sur 15 bits.
    QByteArray ipco;
    for (const TuileCodee& t : tuiles)
        ipco += t.hvcc;
    ipco += ispe(cote, haute) + ispe(image.width(), image.height()) + couleur + orientation;
    const quint32 n_couleur = quint32(nombre_de_boites(couleur)),
                  n_orientation = quint32(nombre_de_boites(orientation));
    QByteArray ipma;
    mot32(ipma, n + 1);
    // ipma flag 1 gives 15-bit property numbers whose top bit marks essential ones. With n = 4,
    // one colr and an irot, the grid gets 6 (its ispe), 7 (colr) and 0x8000 | 8.
    mot16(ipma, 1), ipma.append(char(1 + n_couleur + n_orientation)), mot16(ipma, n + 2);  // la grille
    for (quint32 c = 0; c < n_couleur + n_orientation; ++c)
        mot16(ipma, (c >= n_couleur ? 0x8000 : 0) | (n + 3 + c));  // l'orientation est essentielle
    for (quint32 k = 0; k < n; ++k) {
        mot16(ipma, k + 2);
        ipma.append(char(2 + n_couleur));
        // Each tile gets its own configuration, the shared tile size and the colour boxes, but no
        // orientation.
        mot16(ipma, 0x8000 | (k + 1)), mot16(ipma, n + 1);  // hvcC, essentiel ; ispe
        for (quint32 c = 0; c < n_couleur; ++c)
            mot16(ipma, n + 3 + c);
    }
    const QByteArray iprp = boite("iprp", boite("ipco", ipco) + boite_pleine("ipma", 0, 1, ipma));
    QByteArray descripteur;
    // The grid descriptor holds version 0 and flags 0 for 16-bit sizes. Then come rows − 1 and
    // columns − 1, one byte each, and the output width and height, which may be smaller than the
    // area the tiles cover.
    descripteur.append(char(0)).append(char(0)).append(char(lignes - 1)).append(char(colonnes - 1));
    mot16(descripteur, quint32(image.width()));
    mot16(descripteur, quint32(image.height()));
    QByteArray hdlr(4, '\0');
    // Handler box: 4 zero bytes, the type pict, 12 reserved bytes and an empty name.
    hdlr.append("pict", 4).append(QByteArray(12, '\0')).append('\0');
    QByteArray pitm;
    mot16(pitm, 1);

    // iloc : la grille dans idat, les tuiles dans mdat, à des positions connues une fois meta écrite.
    const auto iloc = [&](quint32 debut_mdat) {
        QByteArray c;
        // 0x44 sets 4-byte offsets and lengths, and 0x00 drops base offset and index. Item 1 uses
        // construction method 1, its data being the descriptor at offset 0 of idat. Tiles use
        // method 0 with file positions.
        c.append(char(0x44)).append(char(0x00));
        mot16(c, n + 1);
        mot16(c, 1), mot16(c, 1), mot16(c, 0), mot16(c, 1), mot32(c, 0), mot32(c, quint32(descripteur.size()));
        quint32 position = debut_mdat;
        for (quint32 k = 0; k < n; ++k) {
            mot16(c, k + 2), mot16(c, 0), mot16(c, 0), mot16(c, 1), mot32(c, position);
            mot32(c, quint32(tuiles[k].donnees.size()));
            position += quint32(tuiles[k].donnees.size());
        }
        return boite_pleine("iloc", 1, 0, c);
    };
    const auto meta = [&](quint32 debut_mdat) {
        return boite_pleine("meta", 0, 0,
                            boite_pleine("hdlr", 0, 0, hdlr) + boite_pleine("pitm", 0, 0, pitm) +
                                boite_pleine("iinf", 0, 0, entrees) + boite_pleine("iref", 0, 0, boite("dimg", dimg)) +
                                iprp + boite("idat", descripteur) + iloc(debut_mdat));
    };
    QByteArray ftyp("heic", 4);
    mot32(ftyp, 0);
    ftyp.append("mif1heic", 8);
    const QByteArray tete = boite("ftyp", ftyp);
    // The size of meta does not depend on debut_mdat, whose fields are always 4 bytes, so a first
    // build with 0 measures it; the 8 counts the mdat header.
    const quint32 debut_mdat = quint32(tete.size() + meta(0).size() + 8);
    QByteArray mdat;
    for (const TuileCodee& t : tuiles)
        mdat += t.donnees;
    return tete + meta(debut_mdat) + boite("mdat", mdat);
}

}  // namespace

QByteArray grille_repetee(const QByteArray& seule, int lignes, int colonnes, bool superposition, QSize annoncee) {
    const TuileCodee tuile = decouper_fichier(seule);
    // The tile's ispe must be 20 bytes: a 12-byte full-box header plus width and height.
    const QByteArray ispe_tuile = trouver(seule, "ispe");
    // rows − 1 and columns − 1 are stored in single bytes, hence 256 at most.
    if (tuile.donnees.isEmpty() || ispe_tuile.size() != 20 || lignes < 1 || lignes > 256 || colonnes < 1 ||
        colonnes > 256)
        return {};
    // The configuration box type, in bytes 4–7, selects the AV1 or HEVC item type and brands.
    const bool av1 = tuile.hvcc.mid(4, 4) == "av1C";
    const quint32 largeur = lire32(ispe_tuile, 12) * quint32(colonnes);
    const quint32 hauteur = lire32(ispe_tuile, 16) * quint32(lignes);
    const quint32 n = quint32(lignes * colonnes);
    const auto infe = [](quint32 id, const char* type, bool cache) {
        QByteArray c;
        mot16(c, id);
        mot16(c, 0);
        c.append(type, 4).append('\0');
        return boite_pleine("infe", 2, cache ? 1 : 0, c);
    };
    QByteArray entrees;
    mot16(entrees, 2);
    entrees += infe(1, superposition ? "iovl" : "grid", false) + infe(2, av1 ? "av01" : "hvc1", true);
    QByteArray dimg;
    mot16(dimg, 1);
    mot16(dimg, n);
    // Every reference points to item 2, so the one coded tile is drawn n times.
    for (quint32 k = 0; k < n; ++k)
        mot16(dimg, 2);
    QByteArray ispe_grille;
    mot32(ispe_grille, largeur);
    mot32(ispe_grille, hauteur);
    // Les propriétés : la configuration (1), la taille de la tuile (2), celle de la grille (3).
    const QByteArray ipco = tuile.hvcc + ispe_tuile + boite_pleine("ispe", 0, 0, ispe_grille);
    QByteArray ipma;
    mot32(ipma, 2);
    // ipma version 0 with flags 0 uses 8-bit property numbers, top bit essential. The grid gets
    // its size (3). The tile gets 0x81, the essential configuration (1), and its size (2).
    mot16(ipma, 1), ipma.append(char(1)).append(char(3));
    mot16(ipma, 2), ipma.append(char(2)).append(char(0x81)).append(char(2));
    const QByteArray iprp = boite("iprp", boite("ipco", ipco) + boite_pleine("ipma", 0, 0, ipma));
    // A non-empty annoncee replaces the declared output size, which can then differ from the
    // tiles' total.
    const quint32 l_annoncee = annoncee.isEmpty() ? largeur : quint32(annoncee.width());
    const quint32 h_annoncee = annoncee.isEmpty() ? hauteur : quint32(annoncee.height());
    // Flag 1 makes every size and position field 32 bits; it is set when a declared dimension
    // exceeds 0x7FFF.
    const bool large = l_annoncee > 0x7FFF || h_annoncee > 0x7FFF;
    QByteArray descripteur;
    const auto champ = [&](quint32 v) { large ? mot32(descripteur, v) : mot16(descripteur, v); };
    descripteur.append(char(0)).append(char(large ? 1 : 0));
    if (superposition) {
        descripteur.append(QByteArray(8, '\0'));  // le fond : noir transparent
    } else {
        descripteur.append(char(lignes - 1)).append(char(colonnes - 1));
    }
    champ(l_annoncee);
    champ(h_annoncee);
    if (superposition) {  // la place de chaque case
        for (quint32 k = 0; k < n; ++k) {
            // Case k sits at column k % colonnes and row k / colonnes: with 3 columns and 64-pixel
            // tiles, k = 4 lands at (64, 64).
            champ(k % quint32(colonnes) * lire32(ispe_tuile, 12));
            champ(k / quint32(colonnes) * lire32(ispe_tuile, 16));
        }
    }
    QByteArray hdlr(4, '\0');
    hdlr.append("pict", 4).append(QByteArray(12, '\0')).append('\0');
    QByteArray pitm;
    mot16(pitm, 1);
    const auto meta = [&](quint32 debut_mdat) {
        QByteArray c;
        c.append(char(0x44)).append(char(0x00));
        mot16(c, 2);
        // Same iloc layout as in grille_heic, with two items: the descriptor in idat and the
        // single tile at the start of mdat.
        mot16(c, 1), mot16(c, 1), mot16(c, 0), mot16(c, 1), mot32(c, 0), mot32(c, quint32(descripteur.size()));
        mot16(c, 2), mot16(c, 0), mot16(c, 0), mot16(c, 1), mot32(c, debut_mdat),
            mot32(c, quint32(tuile.donnees.size()));
        return boite_pleine("meta", 0, 0,
                            boite_pleine("hdlr", 0, 0, hdlr) + boite_pleine("pitm", 0, 0, pitm) +
                                boite_pleine("iinf", 0, 0, entrees) + boite_pleine("iref", 0, 0, boite("dimg", dimg)) +
                                iprp + boite("idat", descripteur) + boite_pleine("iloc", 1, 0, c));
    };
    QByteArray ftyp(av1 ? "avif" : "heic", 4);
    mot32(ftyp, 0);
    ftyp.append(av1 ? "mif1avifmiaf" : "mif1heicmiaf", 12);
    const QByteArray tete = boite("ftyp", ftyp);
    // As in grille_heic, a first meta built with 0 gives the size that fixes where mdat's data
    // begins.
    const quint32 debut_mdat = quint32(tete.size() + meta(0).size() + 8);
    return tete + meta(debut_mdat) + boite("mdat", tuile.donnees);
}

QByteArray avec_proprietes(const QByteArray& fichier, const QList<QByteArray>& boites) {
    // Une boîte `type` dans [debut, fin) : sa position, ou -1.
    const auto position = [](const QByteArray& o, const char* type, qsizetype debut, qsizetype fin) -> qsizetype {
        for (qsizetype i = debut; i + 8 <= fin;) {
            const qsizetype taille = lire32(o, i);
            if (taille < 8) return -1;
            if (o.mid(i + 4, 4) == type) return i;
            i += taille;
        }
        return -1;
    };
    QByteArray f = fichier;
    // Each search looks only inside the box found before, so the boxes must be nested meta, then
    // iprp, then ipco and ipma.
    const qsizetype meta = position(f, "meta", 0, f.size());
    if (meta < 0) return {};
    const qsizetype iprp = position(f, "iprp", meta + 12, meta + lire32(f, meta));
    if (iprp < 0) return {};
    const qsizetype ipco = position(f, "ipco", iprp + 8, iprp + lire32(f, iprp));
    const qsizetype ipma = position(f, "ipma", iprp + 8, iprp + lire32(f, iprp));
    // ipma must follow ipco and have version 0 and flags 0, meaning 16-bit item IDs and one-byte
    // property numbers.
    if (ipco < 0 || ipma < ipco || lire32(f, ipma + 8) != 0) return {};
    QByteArray ajout;
    for (const QByteArray& b : boites)
        ajout += b;
    // The new boxes are numbered after the existing ones: with 5 boxes in ipco, they become 6, 7,
    // and so on.
    const quint32 premiere = quint32(nombre_de_boites(f.mid(ipco + 8, lire32(f, ipco) - 8))) + 1;
    // L'entrée de l'élément 1 dans ipma : identifiant (2 octets), nombre, numéros (1 octet chacun).
    qsizetype i = ipma + 16;
    const quint32 entrees = lire32(f, ipma + 12);
    qsizetype entree = -1;
    for (quint32 k = 0; k < entrees && i + 3 <= f.size(); ++k) {
        const quint32 id = quint32(quint8(f[i])) << 8 | quint8(f[i + 1]);
        const int n = quint8(f[i + 2]);
        if (id == 1) entree = i;
        i += 3 + n;
    }
    if (entree < 0) return {};
    QByteArray numeros;
    for (qsizetype k = 0; k < boites.size(); ++k)
        numeros.append(char(premiere + quint32(k)));
    const qsizetype fin_entree = entree + 3 + quint8(f[entree + 2]);
    // Numbers are added without the essential bit. The ipma insertion comes first because it lies
    // after ipco, so the ipco offset stays valid for the second insertion.
    f[entree + 2] = char(quint8(f[entree + 2]) + boites.size());
    f.insert(fin_entree, numeros);
    f.insert(ipco + lire32(f, ipco), ajout);
    const qsizetype plus = ajout.size() + numeros.size();
    const auto grandir = [&f](qsizetype b, qsizetype de) {
        const quint32 t = lire32(f, b) + quint32(de);
        for (int k = 0; k < 4; ++k)
            f[b + k] = char(t >> (24 - 8 * k));
    };
    // ipma has moved by ajout.size(), and ipco, iprp and meta each grow by the bytes they now also
    // contain.
    const qsizetype ipma_apres = ipma + ajout.size();
    grandir(ipma_apres, numeros.size());
    grandir(ipco, ajout.size());
    grandir(iprp, plus);
    grandir(meta, plus);
    const qsizetype fin_meta = meta + lire32(f, meta);
    // Les données d'après meta reculent de `plus` octets.
    const qsizetype iloc = position(f, "iloc", meta + 12, fin_meta);
    if (iloc < 0) return {};
    const int version = quint8(f[iloc + 8]);
    const int t_decalage = quint8(f[iloc + 12]) >> 4, t_longueur = quint8(f[iloc + 12]) & 15;
    const int t_base = quint8(f[iloc + 13]) >> 4, t_index = version >= 1 ? quint8(f[iloc + 13]) & 15 : 0;
    // Only an iloc with no base offset, 4-byte offsets and version 0 or 1 is handled.
    if (t_base != 0 || t_decalage != 4 || version > 1) return {};
    i = iloc + 14;
    const quint32 elements = quint32(quint8(f[i])) << 8 | quint8(f[i + 1]);
    i += 2;
    for (quint32 e = 0; e < elements; ++e) {
        i += 2;
        // Construction method 1 marks idat data, whose offsets are relative to idat and stay
        // unchanged.
        const bool idat = version >= 1 && (quint8(f[i + 1]) & 15) == 1;
        i += (version >= 1 ? 2 : 0) + 2;
        const quint32 etendues = quint32(quint8(f[i])) << 8 | quint8(f[i + 1]);
        i += 2;
        for (quint32 x = 0; x < etendues; ++x) {
            i += t_index;
            // Any file offset at or after the start of meta is moved by plus, since every byte
            // past the insertion has shifted.
            if (!idat && lire32(f, i) >= quint32(meta)) grandir(i, plus);
            i += 4 + t_longueur;
        }
    }
    return f;
}

QByteArray avif_par_avifenc(const QImage& image, const QStringList& arguments, const QByteArray& icc) {
    QTemporaryDir dossier;
    // The temporary directory and every file in it are removed when dossier goes out of scope.
    if (!dossier.isValid()) return {};
    const QString png = dossier.filePath(QStringLiteral("image.png"));
    const QString avif = dossier.filePath(QStringLiteral("image.avif"));
    const bool alpha = image.hasAlphaChannel();
    // A 16-bit PNG carries the pixels to avifenc, and alpha is kept only when the image has it.
    if (!image.convertToFormat(alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64).save(png, "PNG")) return {};
    QStringList profil;
    if (!icc.isEmpty()) {
        QFile f(dossier.filePath(QStringLiteral("profil.icc")));
        if (!f.open(QIODevice::WriteOnly) || f.write(icc) != icc.size()) return {};
        profil = QStringList{QStringLiteral("--icc"), f.fileName()};
    }
    QProcess avifenc;
    // The aom encoder at speed 8, then the caller's arguments, the optional --icc file, and the
    // input and output paths.
    avifenc.start(QStringLiteral("avifenc"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("aom"), QStringLiteral("-s"), QStringLiteral("8")} +
                      arguments + profil + QStringList{png, avif});
    // avifenc must be found by QProcess and must finish within 60 seconds with exit code 0;
    // otherwise the result is empty.
    if (!avifenc.waitForFinished(60000) || avifenc.exitStatus() != QProcess::NormalExit || avifenc.exitCode() != 0)
        return {};
    QFile fichier(avif);
    if (!fichier.open(QIODevice::ReadOnly)) return {};
    return fichier.readAll();
}

}  // namespace taquin::essai
