#include "chargeur/livraison.h"

#include "chargeur/blocs.h"
#include "chargeur/couleur.h"
#include "chargeur/memoire.h"
#include "chargeur/plus_tard.h"
#include "chargeur/reducteur.h"

#include <QColorSpace>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace taquin {
namespace {

// Les lignes [debut, fin) de `source` réduites par blocs de `kx` × `ky` pixels, `debut` au bord
// d'une rangée de blocs. Seules les lignes d'une rangée de blocs sont converties à la fois : une
// image décodée dans un format étroit (1 bit, gris, 24 bits) n'est jamais convertie entière en
// 32 bits. Nulle si la mémoire manque.
QImage reduire_bande(const QImage& source, int debut, int fin, int kx, int ky) {
    ReducteurBlocs reducteur(QSize(source.width(), fin - debut), kx, ky, source.hasAlphaChannel());
    if (!reducteur.pret()) {
        return {};
    }
    for (int y0 = debut; y0 < fin; y0 += ky) {
        const int lignes = std::min(ky, fin - y0);
        const QImage bande = source.copy(0, y0, source.width(), lignes).convertToFormat(QImage::Format_ARGB32);
        if (bande.isNull()) {
            return {};
        }
        for (int y = 0; y < lignes; ++y) {
            reducteur.verser(0, y0 - debut + y, source.width(), reinterpret_cast<const QRgb*>(bande.constScanLine(y)));
        }
    }
    return reducteur.terminer();
}

// `source` réduite par blocs de `kx` × `ky` pixels. Une grande image se partage en bandes de
// rangées de blocs entières entre quelques fils : chaque bloc a les mêmes pixels que d'un seul
// tenant, donc la même moyenne. (Une photo de 4000 × 3000 en RGBX8888 livrée à 1055 × 791 prenait
// 31 à 49 ms sur un seul fil, réduction et lissage compris.) Nulle si la mémoire manque.
QImage reduire_par_blocs(const QImage& source, int kx, int ky) {
    const int rangees = (source.height() + ky - 1) / ky;
    const int fils = source.width() * source.height() < (1 << 20)
                         ? 1
                         : std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(4, rangees));
    const int par_bande = (rangees + fils - 1) / fils * ky;
    std::vector<std::future<QImage>> bandes;
    for (int y = 0; y < source.height(); y += par_bande) {
        bandes.push_back(plus_tard(y > 0, reduire_bande, std::cref(source), y, std::min(y + par_bande, source.height()),
                                   kx, ky));
    }
    if (bandes.size() == 1) {
        return bandes.front().get();
    }
    QImage reduite = image_neuve((source.width() + kx - 1) / kx, rangees,
                                 source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    int rangee = 0;
    bool complete = !reduite.isNull();
    for (std::future<QImage>& b : bandes) {
        const QImage bande = b.get();  // chaque fil fini avant qu'on sorte
        complete = complete && !bande.isNull();
        for (int y = 0; complete && y < bande.height(); ++y, ++rangee) {
            std::memcpy(reduite.scanLine(rangee), bande.constScanLine(y), size_t(bande.bytesPerLine()));
        }
    }
    return complete ? reduite : QImage();
}

QImage mettre_a_taille(QImage image, QSize taille, Filtre filtre) {
    const QColorSpace espace = image.colorSpace();
    // Le lissage de Qt travaille en RGB32 ou en ARGB32 prémultiplié : on y vient d'abord,
    // sur place quand la profondeur ne change pas, sinon il ferait sa propre copie entière.
    const auto travail = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const int kx = cote_bloc(image.width(), taille.width());
    const int ky = cote_bloc(image.height(), taille.height());
    if (filtre == Filtre::lisse && image.format() != travail && (kx > 1 || ky > 1)) {
        // Bien plus grande que demandée, dans un autre format : réduite par blocs d'abord, sans
        // copie entière au format de travail, puis lissée jusqu'à la taille exacte.
        image = reduire_par_blocs(image, kx, ky);
        if (image.isNull()) {
            return {};
        }
    }
    if (image.format() != travail) {
        image = std::move(image).convertToFormat(travail);
        if (image.isNull()) {
            return {};
        }
    }
    image = image.scaled(taille, Qt::IgnoreAspectRatio,
                         filtre == Filtre::lisse ? Qt::SmoothTransformation : Qt::FastTransformation);
    if (image.isNull()) {
        return {};
    }
    image.setColorSpace(espace);
    return image;
}

}  // namespace

QImage livrer(QImage image, const Demande& demande) {
    const bool alpha = image.hasAlphaChannel();
    if (image.size() != demande.taille) {
        image = mettre_a_taille(std::move(image), demande.taille, demande.filtre);
        if (image.isNull()) {
            return {};
        }
    }
    const auto rendu = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (image.format() != rendu) {
        image = std::move(image).convertToFormat(rendu);
        if (image.isNull()) {
            return {};
        }
    }
    // Les couleurs sont montrées telles quelles à l'écran : on les ramène en sRGB quand le
    // fichier en déclare un autre espace (photos en Display P3 ou Adobe RGB, profils à tables des
    // appareils photo, PNG avec gAMA ou cHRM, nclx d'un HEIF). Après la mise à la taille : sur les
    // seuls pixels montrés.
    vers_srgb(image);
    image.setDevicePixelRatio(demande.densite);
    return image;
}

}  // namespace taquin
