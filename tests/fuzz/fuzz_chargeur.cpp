// Point d'entrée libFuzzer : n'importe quels octets donnés au chargeur d'images.
#include "chargeur/image.h"
#include "chargeur/limites.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    const QByteArray octets = QByteArray::fromRawData(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    const taquin::ImageChargee r = taquin::decoder_image(octets, QStringLiteral("essai.bmp"));

    // Une image, ou un refus motivé ; jamais les deux, jamais aucun.
    if (r.ok() == !r.erreur.isEmpty()) {
        __builtin_trap();
    }
    if (r.ok()) {
        const QImage& image = r.image;
        const bool format_rendu = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
        if (!format_rendu || !taquin::limites::dimensions_acceptables(image.width(), image.height())) {
            __builtin_trap();
        }
    }
    return 0;
}
