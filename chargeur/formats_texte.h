#pragma once
// Les listes de formats telles que les textes du jeu et de son installation les écrivent,
// tirées de la table des formats (formats.h).
#include <string>
#include <string_view>

namespace taquin {

// « *.bmp *.jpg *.jpeg … » : le motif du filtre « Images » du dialogue.
std::string motifs_formats();
// « BMP, JPEG, PNG, GIF, WebP et TIFF » : les noms, le dernier joint par `conjonction`.
std::string noms_formats(std::string_view conjonction);
// Tous les types MIME, alias compris, chacun suivi de `separateur`.
std::string types_mime_formats(std::string_view separateur);
// Le type officiel de chaque format, chacun suivi de `separateur`.
std::string types_mime_officiels(std::string_view separateur);

}  // namespace taquin
