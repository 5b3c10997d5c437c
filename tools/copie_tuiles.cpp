// copie_tuiles : fabrique, à la construction, la copie « tuiles » de la
// photographie intégrée au jeu.
//
//   copie_tuiles <modèle.bmp> <tuiles.bmp>
//
// Le fichier produit a la taille et la forme du modèle. Chaque octet de
// couleur suit la règle de regle_tuiles.h, les octets de remplissage en fin
// de ligne valent 0, les deux champs de résolution (pixels par mètre) valent
// 0 ; tous les autres octets d'en-tête sont recopiés tels quels.
//
// Le modèle doit être un BMP 24 bits non compressé à en-tête BITMAPINFOHEADER
// dont les tailles annoncées concordent avec la taille réelle du fichier.

#include "regle_tuiles.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t taille_entete_fichier = 14;
constexpr std::size_t taille_entete_info = 40;
constexpr std::size_t decalage_resolution_x = taille_entete_fichier + 24;
constexpr std::size_t decalage_resolution_y = taille_entete_fichier + 28;

std::uint32_t lire_u32(const std::vector<std::uint8_t>& o, std::size_t i) {
    return static_cast<std::uint32_t>(o[i]) | static_cast<std::uint32_t>(o[i + 1]) << 8 |
           static_cast<std::uint32_t>(o[i + 2]) << 16 | static_cast<std::uint32_t>(o[i + 3]) << 24;
}

std::uint16_t lire_u16(const std::vector<std::uint8_t>& o, std::size_t i) {
    return static_cast<std::uint16_t>(o[i] | o[i + 1] << 8);
}

std::int32_t lire_i32(const std::vector<std::uint8_t>& o, std::size_t i) {
    return static_cast<std::int32_t>(lire_u32(o, i));
}

void ecrire_u32(std::vector<std::uint8_t>& o, std::size_t i, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        o[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

struct Disposition {
    std::size_t debut;   // premier octet de la première ligne stockée
    std::size_t lignes;  // nombre de lignes
    std::size_t utiles;  // octets de couleur par ligne
    std::size_t pas;     // octets par ligne, remplissage compris
};

// Vérifie l'en-tête ; rend la disposition des lignes, ou écrit la raison du
// refus dans `erreur`.
std::optional<Disposition> examiner(const std::vector<std::uint8_t>& o, std::string& erreur) {
    if (o.size() < taille_entete_fichier + taille_entete_info) {
        erreur = "fichier trop court pour un BMP";
        return std::nullopt;
    }
    if (o[0] != 'B' || o[1] != 'M') {
        erreur = "signature « BM » absente";
        return std::nullopt;
    }
    if (lire_u32(o, 2) != o.size()) {
        erreur = "la taille annoncée (" + std::to_string(lire_u32(o, 2)) + " octets) diffère de celle du fichier (" +
                 std::to_string(o.size()) + ")";
        return std::nullopt;
    }
    if (lire_u32(o, 14) != taille_entete_info) {
        erreur =
            "en-tête d'image de " + std::to_string(lire_u32(o, 14)) + " octets, seul BITMAPINFOHEADER (40) est accepté";
        return std::nullopt;
    }
    const std::int32_t largeur = lire_i32(o, 18);
    const std::int32_t hauteur = lire_i32(o, 22);
    const std::uint16_t plans = lire_u16(o, 26);
    const std::uint16_t bits = lire_u16(o, 28);
    const std::uint32_t compression = lire_u32(o, 30);
    const std::uint32_t taille_image = lire_u32(o, 34);
    const std::uint32_t debut = lire_u32(o, 10);

    if (largeur <= 0 || hauteur == 0 || hauteur == INT32_MIN) {
        erreur = "dimensions invalides";
        return std::nullopt;
    }
    if (plans != 1) {
        erreur = "nombre de plans différent de 1";
        return std::nullopt;
    }
    if (bits != 24) {
        erreur = std::to_string(bits) + " bits par pixel, seul 24 est accepté";
        return std::nullopt;
    }
    if (compression != 0) {
        erreur = "image compressée (méthode " + std::to_string(compression) + ")";
        return std::nullopt;
    }

    Disposition d;
    d.lignes = static_cast<std::size_t>(hauteur < 0 ? -static_cast<std::int64_t>(hauteur) : hauteur);
    d.utiles = static_cast<std::size_t>(largeur) * 3;
    d.pas = (d.utiles + 3) / 4 * 4;
    d.debut = debut;
    const std::uint64_t octets_pixels = static_cast<std::uint64_t>(d.pas) * d.lignes;

    if (debut < taille_entete_fichier + taille_entete_info) {
        erreur = "les pixels commencent dans l'en-tête";
        return std::nullopt;
    }
    if (taille_image != 0 && taille_image != octets_pixels) {
        erreur = "taille d'image annoncée (" + std::to_string(taille_image) + ") incohérente avec les dimensions (" +
                 std::to_string(octets_pixels) + ")";
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(debut) + octets_pixels != o.size()) {
        erreur = "les pixels annoncés (" + std::to_string(octets_pixels) + " octets à partir de " +
                 std::to_string(debut) + ") ne remplissent pas exactement le fichier (" + std::to_string(o.size()) +
                 " octets)";
        return std::nullopt;
    }
    return d;
}

bool lire_fichier(const char* chemin, std::vector<std::uint8_t>& octets) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) return false;
    octets.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

bool ecrire_fichier(const char* chemin, const std::vector<std::uint8_t>& octets) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(octets.data()), static_cast<std::streamsize>(octets.size()));
    f.close();
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage : copie_tuiles <modèle.bmp> <tuiles.bmp>\n";
        return 2;
    }
    const char* modele = argv[1];
    const char* sortie = argv[2];

    std::vector<std::uint8_t> octets;
    if (!lire_fichier(modele, octets)) {
        std::cerr << "copie_tuiles : impossible de lire " << modele << "\n";
        return 1;
    }
    std::string erreur;
    const auto d = examiner(octets, erreur);
    if (!d) {
        std::cerr << "copie_tuiles : " << modele << " : " << erreur << "\n";
        return 1;
    }

    for (std::size_t ligne = 0; ligne < d->lignes; ++ligne) {
        const std::size_t base = d->debut + ligne * d->pas;
        for (std::size_t i = 0; i < d->utiles; ++i)
            octets[base + i] = taquin::octet_tuile(octets[base + i]);
        for (std::size_t i = d->utiles; i < d->pas; ++i)
            octets[base + i] = 0;
    }
    ecrire_u32(octets, decalage_resolution_x, 0);
    ecrire_u32(octets, decalage_resolution_y, 0);

    if (!ecrire_fichier(sortie, octets)) {
        std::cerr << "copie_tuiles : impossible d'écrire " << sortie << "\n";
        std::remove(sortie);
        return 1;
    }
    return 0;
}
