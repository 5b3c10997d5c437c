#include "bmp_rle.h"

#include "memoire.h"
#include "octets.h"

namespace taquin {
namespace {

Decodage flux_invalide(const QString& detail) { return Decodage::refus(Echec::endommagee, detail); }

}  // namespace

Decodage decoder_rle_bmp(const QByteArray& tampon, const EnteteBmp& e) {
    const Octets o(tampon);
    const int largeur = int(e.largeur);
    const int hauteur = int(e.hauteur);
    QImage image = image_neuve(largeur, hauteur, QImage::Format_ARGB32);
    if (image.isNull()) {
        return Decodage::refus(Echec::memoire);
    }
    image.fill(Qt::transparent);

    const int couleurs = int(e.palette.size());
    const uchar* p = o.a(e.debut_pixels);
    const uchar* const fin = p + e.octets_pixels;
    const bool rle4 = e.codage == CodageBmp::rle4;
    const bool rle24 = e.codage == CodageBmp::rle24;

    int x = 0;
    int y = 0;  // ligne comptée depuis le bas de l'image
    qint64 ecrits = 0;
    QRgb* ligne = nullptr;

    // Prépare l'écriture de `n` pixels à partir de (x, y) ; faux s'ils sortent de l'image.
    const auto place_pour = [&](int n) {
        if (y >= hauteur || n > largeur - x) {
            return false;
        }
        ligne = reinterpret_cast<QRgb*>(image.scanLine(hauteur - 1 - y));
        return true;
    };
    const auto couleur = [&](int indice, QRgb& c) {
        if (indice >= couleurs) {
            return false;
        }
        c = e.palette[indice];
        return true;
    };

    for (;;) {
        if (fin - p < 2) {
            if (y >= hauteur) {
                break;  // toutes les lignes sont là, seul manque le code de fin
            }
            return Decodage::refus(Echec::tronquee);
        }
        const int n = p[0];
        const int c = p[1];
        p += 2;

        if (n > 0) {
            // Plage codée : n pixels d'une couleur (RLE 4 : deux couleurs en alternance).
            if (!place_pour(n)) {
                return flux_invalide(QStringLiteral("plage de pixels hors de l'image"));
            }
            if (rle24) {
                if (fin - p < 2) {
                    return Decodage::refus(Echec::tronquee);
                }
                const QRgb v = qRgb(p[1], p[0], c);
                p += 2;
                for (int i = 0; i < n; ++i) {
                    ligne[x + i] = v;
                }
            } else if (rle4) {
                QRgb paire[2];
                if (!couleur(c >> 4, paire[0]) || !couleur(c & 0x0F, paire[1])) {
                    return flux_invalide(QStringLiteral("couleur absente de la palette"));
                }
                for (int i = 0; i < n; ++i) {
                    ligne[x + i] = paire[i & 1];
                }
            } else {
                QRgb v;
                if (!couleur(c, v)) {
                    return flux_invalide(QStringLiteral("couleur absente de la palette"));
                }
                for (int i = 0; i < n; ++i) {
                    ligne[x + i] = v;
                }
            }
            x += n;
            ecrits += n;
            continue;
        }

        if (c == 0) {  // fin de ligne
            x = 0;
            ++y;
        } else if (c == 1) {  // fin d'image
            break;
        } else if (c == 2) {  // déplacement
            if (fin - p < 2) {
                return Decodage::refus(Echec::tronquee);
            }
            x += p[0];
            y += p[1];
            p += 2;
            if (x > largeur || y > hauteur) {
                return flux_invalide(QStringLiteral("déplacement hors de l'image"));
            }
        } else {
            // Plage absolue : c pixels donnés un à un, complétés à un nombre pair d'octets.
            const qint64 octets = rle24 ? qint64(c) * 3 : rle4 ? (c + 1) / 2 : c;
            const qint64 avec_bourrage = octets + (octets & 1);
            if (fin - p < avec_bourrage) {
                return Decodage::refus(Echec::tronquee);
            }
            if (!place_pour(c)) {
                return flux_invalide(QStringLiteral("plage de pixels hors de l'image"));
            }
            for (int i = 0; i < c; ++i) {
                QRgb v;
                if (rle24) {
                    v = qRgb(p[3 * i + 2], p[3 * i + 1], p[3 * i]);
                } else {
                    const int indice = rle4 ? (i & 1 ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i];
                    if (!couleur(indice, v)) {
                        return flux_invalide(QStringLiteral("couleur absente de la palette"));
                    }
                }
                ligne[x + i] = v;
            }
            p += avec_bourrage;
            x += c;
            ecrits += c;
        }
    }

    if (ecrits == qint64(largeur) * hauteur) {
        // Aucun pixel sauté : l'image est opaque.
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return Decodage::reussite(std::move(image));
}

}  // namespace taquin
