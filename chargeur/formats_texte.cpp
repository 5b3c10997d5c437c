/*
 * Builds, in table order, the format lists written into the game's texts from formats_image:
 * extension patterns, names, and MIME types.
 */
#include "chargeur/formats_texte.h"

#include "chargeur/formats.h"

namespace taquin {

std::string motifs_formats() {
    std::string r;
    for (const FormatImage& f : formats_image) {
        pour_chaque_mot(f.extensions, [&](std::string_view e) {
            // The empty check keeps a leading space off the first pattern, so two extensions give
            // "*.bmp *.jpg".
            r += (r.empty() ? "*." : " *.");
            r += e;
        });
    }
    return r;
}

std::string noms_formats(std::string_view conjonction) {
    std::string r;
    for (std::size_t i = 0; i < formats_image.size(); ++i) {
        // With three formats this yields "A, B et C". A single format gets no separator.
        if (i + 1 == formats_image.size() && i > 0) {
            ((r += ' ') += conjonction) += ' ';
        } else if (i > 0) {
            r += ", ";
        }
        r += formats_image[i].nom;
    }
    return r;
}

std::string types_mime_formats(std::string_view separateur) {
    std::string r;
    for (const FormatImage& f : formats_image) {
        pour_chaque_mot(f.types_mime, [&](std::string_view t) { (r += t) += separateur; });
    }
    return r;
}

std::string types_mime_officiels(std::string_view separateur) {
    std::string r;
    for (const FormatImage& f : formats_image) {
        (r += f.types_mime.substr(0, f.types_mime.find(' '))) += separateur;
    }
    return r;
}

}  // namespace taquin
