// Les textes de l'installation qui nomment les formats d'image, tirés de la table du chargeur
// (chargeur/formats.h) à chaque construction :
//
//   formats GABARIT SORTIE     recopie GABARIT dans SORTIE en remplaçant
//       @FORMATS_NOMS_ET@, @FORMATS_NOMS_OU@, @FORMATS_NOMS_OR@ : « BMP, JPEG … et/ou/or TIFF » ;
//       @FORMATS_TYPES_MIME@ : tous les types MIME, chacun suivi de « ; » (entrée de bureau) ;
//     et en répétant une fois par valeur toute ligne qui contient
//       @TYPE_MIME@ : chaque type MIME, alias compris (fiche AppStream).
//   formats --substvars SORTIE  les variables du paquet Debian : taquin:Formats (anglais) et
//       taquin:Formats-fr, en lignes de description. Les bibliothèques des lecteurs, elles, viennent aux dépendances du
//       paquet par celles du programme (shlibs).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "chargeur/formats.h"
#include "chargeur/formats_texte.h"

namespace {

using namespace taquin;

void remplacer(std::string& texte, const std::string& quoi, const std::string& par) {
    for (auto p = texte.find(quoi); p != std::string::npos; p = texte.find(quoi, p + par.size()))
        texte.replace(p, quoi.size(), par);
}

// Une ligne du gabarit, développée.
void developper(std::string ligne, std::ostream& sortie) {
    remplacer(ligne, "@FORMATS_NOMS_ET@", noms_formats("et"));
    remplacer(ligne, "@FORMATS_NOMS_OU@", noms_formats("ou"));
    remplacer(ligne, "@FORMATS_NOMS_OR@", noms_formats("or"));
    remplacer(ligne, "@FORMATS_TYPES_MIME@", types_mime_formats(";"));
    if (ligne.find("@TYPE_MIME@") != std::string::npos) {
        for (const FormatImage& f : formats_image)
            pour_chaque_mot(f.types_mime, [&](std::string_view t) {
                std::string l = ligne;
                remplacer(l, "@TYPE_MIME@", std::string(t));
                sortie << l << '\n';
            });
        return;
    }
    sortie << ligne << '\n';
}

// `texte` coupé aux espaces en lignes de `largeur` caractères au plus, pour une description de
// paquet : dpkg met une fin de ligne à la place de ${Newline}, et la ligne suivante commence par
// une espace, comme toute ligne de la description longue.
std::string replier(const std::string& texte, std::size_t largeur) {
    std::string r, ligne;
    std::istringstream mots(texte);
    for (std::string mot; mots >> mot;) {
        if (!ligne.empty() && ligne.size() + 1 + mot.size() > largeur) {
            r += ligne + "${Newline} ";
            ligne.clear();
        }
        ligne += (ligne.empty() ? "" : " ") + mot;
    }
    return r + ligne;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage : formats GABARIT SORTIE | formats --substvars SORTIE\n");
        return 2;
    }
    std::ostringstream texte;
    if (std::string(argv[1]) == "--substvars") {
        // Dans debian/control, une ligne de la description les reçoit après une espace, et un
        // point les suit : 72 caractères laissent la ligne sous les 80 que veut lintian.
        texte << "taquin:Formats=" << replier(noms_formats("or"), 72) << '\n'
              << "taquin:Formats-fr=" << replier(noms_formats("ou"), 72) << '\n';
    } else {
        std::ifstream gabarit(argv[1]);
        if (!gabarit) {
            std::fprintf(stderr, "formats : %s illisible\n", argv[1]);
            return 1;
        }
        for (std::string ligne; std::getline(gabarit, ligne);)
            developper(ligne, texte);
    }
    std::ofstream sortie(argv[2]);
    sortie << texte.str();
    return sortie.good() ? 0 : 1;
}
