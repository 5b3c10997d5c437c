#pragma once
// Les formats d'image que le jeu lit, en une seule table. Tout ce qui les nomme en vient : le
// filtre « Images » du dialogue et l'aide de la ligne de commande dans le programme ; l'entrée de
// bureau, la fiche AppStream, la page de manuel et la description du paquet Debian, faites à la
// construction par tools/formats. Un format de plus se lit dès qu'il est ici et que son lecteur
// le décode.
#include <array>
#include <string_view>

namespace taquin {

enum class Lecteur {
    bmp,   // notre décodeur (bmp.h)
    qt,    // les lecteurs d'images de Qt (lecteurs_qt.h)
    heif,  // libheif (lecteur_heif.h)
    png,   // libpng (lecteur_png.h)
    webp,  // libwebp (lecteur_webp.h)
    tiff,  // libtiff (lecteur_tiff.h)
    gif,   // giflib (lecteur_gif.h)
};

struct FormatImage {
    std::string_view nom;         // tel qu'on le nomme au joueur
    std::string_view extensions;  // en minuscules, séparées par des espaces
    std::string_view types_mime;  // séparés par des espaces : le type officiel d'abord, puis ses alias
    Lecteur lecteur;
    std::string_view paquet;  // le paquet Debian qui apporte le lecteur, s'il n'est pas dans Qt même
};

inline constexpr std::array formats_image{
    FormatImage{"BMP", "bmp", "image/bmp image/x-bmp image/x-ms-bmp", Lecteur::bmp, ""},
    FormatImage{"JPEG", "jpg jpeg", "image/jpeg", Lecteur::qt, ""},
    FormatImage{"PNG", "png", "image/png", Lecteur::png, ""},
    FormatImage{"GIF", "gif", "image/gif", Lecteur::gif, ""},
    FormatImage{"WebP", "webp", "image/webp", Lecteur::webp, ""},
    FormatImage{"TIFF", "tif tiff", "image/tiff", Lecteur::tiff, ""},
    FormatImage{"HEIC", "heic heif", "image/heic image/heif", Lecteur::heif, ""},
    FormatImage{"AVIF", "avif", "image/avif", Lecteur::heif, ""},
};

// Appelle `f` sur chaque mot de `liste` (séparés par des espaces).
template <typename F>
void pour_chaque_mot(std::string_view liste, F&& f) {
    while (!liste.empty()) {
        const auto fin = liste.find(' ');
        f(liste.substr(0, fin));
        liste = fin == std::string_view::npos ? std::string_view{} : liste.substr(fin + 1);
    }
}

}  // namespace taquin
