// Point d'entrée libFuzzer : n'importe quels octets donnés au chargeur d'images, lus à leur
// taille entière, puis à une taille voulue tirée de la longueur des données (réduction des BMP
// par blocs, JPEG décodé réduit, lissage, agrandissement).
#include "chargeur/image.h"
#include "chargeur/limites.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Une image, ou un refus motivé ; jamais les deux, jamais aucun. Une image a le format de
// rendu, des dimensions acceptables et, si `voulue` est valide, exactement cette taille.
void verifier(const taquin::ImageChargee& r, QSize voulue) {
    if (r.ok() == !r.erreur.isEmpty()) {
        __builtin_trap();
    }
    if (r.ok()) {
        const QImage& image = r.image;
        const bool format_rendu = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
        if (!format_rendu || !taquin::limites::dimensions_acceptables(image.width(), image.height())) {
            __builtin_trap();
        }
        if (voulue.isValid() && image.size() != voulue) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    const QByteArray octets = QByteArray::fromRawData(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    const QString nom = QStringLiteral("essai.bmp");
    verifier(taquin::decoder_image(octets, nom), {});

    // Diviseurs de 1 à 8 sur chaque côté, ou le double (agrandissement) quand ils valent 8.
    const int dx = 1 + int(taille % 8);
    const int dy = 1 + int(taille / 8 % 8);
    QSize voulue;
    const auto choisir = [&](QSize entiere) {
        const auto cote = [](int n, int d) { return d == 8 ? std::min(2 * n, 64) : std::max(1, n / d); };
        voulue = QSize(cote(entiere.width(), dx), cote(entiere.height(), dy));
        return taquin::Demande{voulue, dx == 8 || dy == 8 ? taquin::Filtre::pixels_repetes : taquin::Filtre::lisse};
    };
    const taquin::ImageChargee r = taquin::decoder_image(octets, nom, choisir);
    verifier(r, r.ok() ? voulue : QSize());
    return 0;
}
