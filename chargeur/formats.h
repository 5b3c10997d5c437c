#pragma once
// Les formats d'image que le jeu lit, en une seule table. Le chargeur y choisit le lecteur d'un
// fichier (image.cpp) ; tout ce qui les nomme en vient aussi : le filtre « Images » du dialogue
// et l'aide de la ligne de commande dans le programme ; l'entrée de bureau, la fiche AppStream,
// la page de manuel et la description du paquet Debian, faites à la construction par
// tools/formats.
//
// Une ligne par format : le nom qu'on lui donne au joueur, ses extensions (en minuscules), ses
// types MIME (le type officiel d'abord, puis ses alias), la fonction qui le reconnaît à ses
// premiers octets (`bool(const QByteArray& debut)`, 16 octets au plus) et celle qui le lit
// (`Decodage(const Entree&)`, entree.h). Les deux sont celles du dossier du format,
// chargeur/formats/<famille>/. Les signatures ne se recouvrent pas : le premier format qui
// reconnaît un fichier le lit, dans l'ordre où le joueur les voit nommés (le TGA, sans
// signature, reconnu à son seul en-tête, en dernier). Ce qu'aucun ne reconnaît est refusé.
//
// Ajouter un format : son dossier (ses deux fonctions, son CMakeLists.txt), une ligne ici, une
// ligne add_subdirectory dans chargeur/CMakeLists.txt, et le paquet de sa bibliothèque dans
// tools/paquets-debian.txt et debian/control (voir le README).
#include <array>
#include <string_view>

// clang-format off
#define TAQUIN_FORMATS_IMAGE(FORMAT)                                                                                  \
    FORMAT("BMP",  "bmp",       "image/bmp image/x-bmp image/x-ms-bmp",           est_bmp,  decoder_bmp)           \
    FORMAT("JPEG", "jpg jpeg",  "image/jpeg",                                     est_jpeg, decoder_jpeg)          \
    FORMAT("PNG",  "png",       "image/png",                                      est_png,  decoder_png)           \
    FORMAT("GIF",  "gif",       "image/gif",                                      est_gif,  decoder_gif)           \
    FORMAT("WebP", "webp",      "image/webp",                                     est_webp, decoder_webp)          \
    FORMAT("TIFF", "tif tiff",  "image/tiff",                                     est_tiff, decoder_tiff)          \
    FORMAT("HEIC", "heic heif", "image/heic image/heif",                          est_heic, decoder_heif)          \
    FORMAT("AVIF", "avif",      "image/avif",                                     est_avif, decoder_heif)          \
    FORMAT("JPEG XL", "jxl",    "image/jxl",                                      est_jxl,  decoder_jxl)           \
    FORMAT("PBM",  "pbm",       "image/x-portable-bitmap",                        est_pbm,  decoder_pnm)           \
    FORMAT("PGM",  "pgm",       "image/x-portable-graymap",                       est_pgm,  decoder_pnm)           \
    FORMAT("PPM",  "ppm pnm",   "image/x-portable-pixmap image/x-portable-anymap", est_ppm, decoder_pnm)           \
    FORMAT("ICO",  "ico",       "image/vnd.microsoft.icon image/x-icon",          est_ico,  decoder_icone)         \
    FORMAT("CUR",  "cur",       "image/x-win-bitmap",                             est_cur,  decoder_icone)         \
    FORMAT("SVG",  "svg",       "image/svg+xml",                                  est_svg,  decoder_svg)           \
    FORMAT("SVGZ", "svgz",      "image/svg+xml-compressed",                       est_svgz, decoder_svg)           \
    FORMAT("TGA",  "tga",       "image/x-tga",                                    est_tga,  decoder_tga)
// clang-format on

namespace taquin {

// Ce que la table dit d'un format à qui le nomme.
struct FormatImage {
    std::string_view nom;         // tel qu'on le nomme au joueur
    std::string_view extensions;  // en minuscules, séparées par des espaces
    std::string_view types_mime;  // séparés par des espaces : le type officiel d'abord, puis ses alias
};

#define TAQUIN_FORMAT_NOMME(nom, extensions, types_mime, reconnu, lu) FormatImage{nom, extensions, types_mime},
inline constexpr std::array formats_image{TAQUIN_FORMATS_IMAGE(TAQUIN_FORMAT_NOMME)};
#undef TAQUIN_FORMAT_NOMME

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
