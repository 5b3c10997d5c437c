/*
 * Builds small BMP files in memory for the loader tests, byte by byte, so each test controls every
 * header field. Bmp::octets lays out the 14-byte file header, the info header, the masks and the
 * BGR0 palette, then patches the pixel offset and the file size once both are known. The free
 * functions produce the pixel data a Bmp carries: padded rows in 24, 32 or 16 bits, packed palette
 * indices, RLE streams. reduite_par_blocs gives the image that the block reducer would yield.
 * image_degradee makes the source pictures.
 */
#include "fabrique_bmp.h"

#include "chargeur/reducteur.h"

#include <algorithm>
#include <initializer_list>

namespace taquin::essai {

QByteArray Bmp::octets() const {
    QByteArray o;
    o.append("BM");
    // Both the size and the pixel offset stay zero until the end, where ecrire_u32 overwrites them
    // at offsets 2 and 10 (champ_taille_fichier, champ_position_pixels).
    ajouter_u32(o, 0);  // taille, plus bas
    ajouter_u32(o, 0);
    ajouter_u32(o, 0);  // position des pixels, plus bas
    ajouter_u32(o, taille_entete);
    ajouter_u32(o, quint32(largeur));
    ajouter_u32(o, quint32(hauteur));
    ajouter_u16(o, 1);
    ajouter_u16(o, bits_par_pixel);
    ajouter_u32(o, compression);
    ajouter_u32(o, quint32(pixels.size()));
    ajouter_u32(o, 2835);
    ajouter_u32(o, 2835);
    ajouter_u32(o, quint32(palette.size()));
    ajouter_u32(o, 0);
    // For a 108- or 124-byte header the four masks sit inside the header at bytes 40 to 55, so the
    // zero padding is taille_entete - 56 (52 bytes for 108). With 40 bytes, the masks follow the
    // header instead.
    if (taille_entete > 40) {
        for (int i = 0; i < 4; ++i) {
            ajouter_u32(o, i < masques.size() ? masques[i] : 0);
        }
        o.append(QByteArray(qsizetype(taille_entete) - 56, '\0'));
    } else {
        for (quint32 m : masques) {
            ajouter_u32(o, m);
        }
    }
    for (QRgb c : palette) {
        o.append(char(qBlue(c)));
        o.append(char(qGreen(c)));
        o.append(char(qRed(c)));
        o.append('\0');
    }
    // With a 40-byte header, no masks and no palette, this records 14 + 40 = 54. A 1 × 1 image in
    // 24 bits then adds 4 padded bytes, for a file size of 58.
    ecrire_u32(o, champ_position_pixels, quint32(o.size()));
    o.append(pixels);
    ecrire_u32(o, champ_taille_fichier, quint32(o.size()));
    return o;
}

// Reads the source rows as QRgb, so the image must be 32 bits per pixel (lignes_24_bits converts
// it first). Each row is padded to a multiple of 4 bytes: a width of 7 in 24 bits gives 21 bytes,
// rounded up to 24. The padding stays zero from the constructor.
QByteArray lignes_rgb(const QImage& image, int bpp, bool de_haut_en_bas) {
    const int octets = bpp / 8;
    const qsizetype pas = (qsizetype(image.width()) * octets + 3) / 4 * 4;
    QByteArray o(pas * image.height(), '\0');
    for (int y = 0; y < image.height(); ++y) {
        // Bottom-up order puts image row 0 in the last file row; top-down order keeps it first.
        char* ligne = o.data() + pas * (de_haut_en_bas ? y : image.height() - 1 - y);
        const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = source[x];
            ligne[octets * x] = char(qBlue(c));
            ligne[octets * x + 1] = char(qGreen(c));
            ligne[octets * x + 2] = char(qRed(c));
            if (octets == 4) {
                ligne[octets * x + 3] = char(qAlpha(c));
            }
        }
    }
    return o;
}

QByteArray lignes_24_bits(const QImage& image) {
    return lignes_rgb(image.convertToFormat(QImage::Format_ARGB32), 24, false);
}

QByteArray lignes_565(const QImage& image) {
    const qsizetype pas = (qsizetype(image.width()) * 2 + 3) / 4 * 4;
    QByteArray o(pas * image.height(), '\0');
    for (int y = 0; y < image.height(); ++y) {
        char* ligne = o.data() + pas * (image.height() - 1 - y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Keeps the top 5, 6 and 5 bits of red, green and blue and stores them low byte first.
            // For qRgb(255, 128, 0) the value is 0xF800 | 0x400 = 0xFC00, written as 00 FC.
            const quint16 v = quint16(((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3));
            ligne[2 * x] = char(v & 0xFF);
            ligne[2 * x + 1] = char(v >> 8);
        }
    }
    return o;
}

// Writes only encoded runs, never absolute mode, so every count byte is between 1 and 255 and is
// never the 0 that starts an escape. The row [3, 3, 3, 5] gives 03 03 01 05 00 00.
QByteArray flux_rle8(const QList<QList<int>>& indices) {
    QByteArray o;
    for (qsizetype y = indices.size() - 1; y >= 0; --y) {
        const QList<int>& ligne = indices[y];
        for (qsizetype x = 0; x < ligne.size();) {
            qsizetype n = 1;
            while (n < 255 && x + n < ligne.size() && ligne[x + n] == ligne[x]) {
                ++n;
            }
            o.append(char(n));
            o.append(char(ligne[x]));
            x += n;
        }
        o.append(QByteArray("\x00\x00", 2));
    }
    o.append(QByteArray("\x00\x01", 2));
    return o;
}

QByteArray flux_rle(const QList<QList<int>>& indices, int bpp) {
    QByteArray o;
    const auto octets = [&o](std::initializer_list<int> v) {
        for (const int c : v) {
            o.append(char(c));
        }
    };
    const int hauteur = int(indices.size());
    const int largeur = hauteur == 0 ? 0 : int(indices[0].size());
    // In 4-bit RLE a run byte holds two alternating indices; multiplying by 17 puts the same index
    // in both nibbles (5 gives 0x55).
    const auto code = [bpp](int indice) { return bpp == 4 ? indice * 17 : indice; };  // RLE 4 : deux fois l'indice
    int cx = 0;
    int cy = 0;  // position du décodeur, ligne comptée depuis le bas
    for (int u = 0; u < hauteur; ++u) {
        const QList<int>& l = indices[hauteur - 1 - u];
        for (int x = 0; x < largeur;) {
            if (l[x] < 0) {
                ++x;
                continue;
            }
            // A delta can only move right or up, so a segment that starts left of the decoder's
            // column first needs an end of line, which moves to column 0 of the next row.
            if (x < cx) {  // fin de ligne, anticipée ou non
                octets({0, 0});
                cx = 0;
                ++cy;
            }
            // Each delta moves at most 255 columns and 255 rows, so longer jumps are split into
            // several.
            while (cx != x || cy != u) {
                const int dx = std::min(255, x - cx);
                const int dy = std::min(255, u - cy);
                octets({0, 2, dx, dy});
                cx += dx;
                cy += dy;
            }
            int fin = x;
            while (fin < largeur && l[fin] >= 0) {
                ++fin;
            }
            for (int i = x; i < fin;) {
                int n = 1;
                while (i + n < fin && n < 255 && l[i + n] == l[i]) {
                    ++n;
                }
                // Absolute mode starts only when the current run is shorter than 3. It stops
                // before any three equal pixels, which are cheaper as a run. For the 8-bit row [1,
                // 2, 3, 4, 4, 4] it takes m = 3, giving 00 03 01 02 03 00 and then 03 04.
                int m = 0;  // plage absolue : jusqu'aux trois pixels égaux suivants
                while (n < 3 && i + m < fin && m < 255 &&
                       !(i + m + 2 < fin && l[i + m] == l[i + m + 1] && l[i + m] == l[i + m + 2])) {
                    ++m;
                }
                // Counts of 1 and 2 after a zero byte are the end-of-image and delta escapes, so
                // fewer than 3 pixels are always written as runs.
                if (m < 3) {
                    octets({n, code(l[i])});
                    i += n;
                    continue;
                }
                octets({0, m});
                const qsizetype debut = o.size();
                for (int k = 0; k < m; ++k) {
                    if (bpp == 8) {
                        octets({l[i + k]});
                    } else if (k % 2 == 0) {
                        octets({l[i + k] << 4});
                    } else {
                        o[o.size() - 1] = char(o[o.size() - 1] | l[i + k]);
                    }
                }
                // Absolute data must end on a 16-bit boundary: three 8-bit indices, or five 4-bit
                // ones (3 bytes), get one zero byte.
                if ((o.size() - debut) % 2 != 0) {
                    octets({0});
                }
                i += m;
            }
            x = cx = fin;
        }
    }
    // No end of line is written after the last row; the end of image follows directly.
    octets({0, 1});
    return o;
}

QImage reduite_par_blocs(const QImage& entiere, QSize voulue) {
    // Rows go to the reducer from top to bottom, converted to ARGB32 so each row can be read as
    // QRgb.
    ReducteurBlocs reducteur = ReducteurBlocs::vers(entiere.size(), voulue, entiere.hasAlphaChannel());
    const QImage argb = entiere.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        reducteur.verser(0, y, argb.width(), reinterpret_cast<const QRgb*>(argb.constScanLine(y)));
    }
    return reducteur.terminer();
}

QByteArray lignes_indexees(const QList<QList<int>>& indices, int bpp) {
    const qsizetype largeur = indices.isEmpty() ? 0 : indices[0].size();
    // Rows are padded to 32 bits: a width of 5 takes 4 bytes at 1, 2 or 4 bits and 8 bytes at 8
    // bits.
    const qsizetype pas = (largeur * bpp + 31) / 32 * 4;
    const qsizetype hauteur = indices.size();
    QByteArray o(pas * hauteur, '\0');
    for (qsizetype y = 0; y < hauteur; ++y) {
        char* ligne = o.data() + pas * (hauteur - 1 - y);
        for (qsizetype x = 0; x < largeur; ++x) {
            const qsizetype bit = x * bpp;
            // Packs the leftmost pixel in the highest bits. At 2 bits, x = 1 is shifted by 8 - 2 -
            // 2 = 4. Each index must fit in bpp bits and bpp must divide 8.
            ligne[bit / 8] = char(ligne[bit / 8] | (indices[y][x] << (8 - bpp - bit % 8)));
        }
    }
    return o;
}

QImage image_degradee(int largeur, int hauteur) {
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    for (int y = 0; y < hauteur; ++y) {
        for (int x = 0; x < largeur; ++x) {
            // Channels grow by 37, 53 and 11 per step, modulo 256. Pixel (1, 2) is (37, 106, 33).
            image.setPixel(x, y, qRgb((x * 37) & 0xFF, (y * 53) & 0xFF, ((x + y) * 11) & 0xFF));
        }
    }
    return image;
}

}  // namespace taquin::essai
