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
// dont les tailles annoncées concordent avec la taille réelle du fichier ; son
// en-tête est lu par le chargeur d'images du jeu.

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "chargeur/formats/bmp/entete.h"
#include "chargeur/octets.h"
#include "regle_tuiles.h"

namespace {

constexpr std::int64_t decalage_resolution_x = 14 + 24;
constexpr std::int64_t decalage_resolution_y = 14 + 28;

struct Disposition {
    std::int64_t debut;   // premier octet de la première ligne stockée
    std::int64_t lignes;  // nombre de lignes
    std::int64_t utiles;  // octets de couleur par ligne
    std::int64_t pas;     // octets par ligne, remplissage compris
};

// Lit l'en-tête avec le lecteur d'en-têtes BMP du jeu, puis n'accepte que la
// forme attendue ; rend la disposition des lignes, ou écrit la raison du refus.
std::optional<Disposition> examiner(const QByteArray& o, std::string& erreur) {
    taquin::EnteteBmp e;
    const taquin::SourceMemoire source(o);
    taquin::Decodage lu =
        o.startsWith("BM") ? taquin::lire_entete_bmp(source, e) : taquin::Decodage::refus(taquin::Echec::pas_une_image);
    if (lu.echec == taquin::Echec::aucun) lu = taquin::verifier_place_bmp(e);
    if (lu.echec != taquin::Echec::aucun) {
        erreur = "ce n'est pas un BMP lisible" + (lu.detail.isEmpty() ? "" : " (" + lu.detail.toStdString() + ")");
        return std::nullopt;
    }
    if (e.taille_annoncee != o.size()) {
        erreur = "la taille annoncée (" + std::to_string(e.taille_annoncee) + " octets) diffère de celle du fichier (" +
                 std::to_string(o.size()) + ")";
        return std::nullopt;
    }
    if (e.taille_entete != 40 || e.bits_par_pixel != 24 || e.codage != taquin::CodageBmp::rgb) {
        erreur = "seuls les BMP 24 bits non compressés à en-tête BITMAPINFOHEADER sont acceptés";
        return std::nullopt;
    }
    Disposition d;
    d.lignes = e.hauteur;
    d.utiles = e.largeur * 3;
    d.pas = (d.utiles + 3) / 4 * 4;
    d.debut = e.debut_pixels;
    if (d.debut + d.pas * d.lignes != o.size()) {
        erreur = "les pixels annoncés (" + std::to_string(d.pas * d.lignes) + " octets à partir de " +
                 std::to_string(d.debut) + ") ne remplissent pas exactement le fichier (" + std::to_string(o.size()) +
                 " octets)";
        return std::nullopt;
    }
    return d;
}

bool lire_fichier(const char* chemin, QByteArray& octets) {
    QFile f(QString::fromLocal8Bit(chemin));
    if (!f.open(QIODevice::ReadOnly)) return false;
    octets = f.readAll();
    return f.error() == QFileDevice::NoError;
}

bool ecrire_fichier(const char* chemin, const QByteArray& octets) {
    QFile f(QString::fromLocal8Bit(chemin));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(octets) == octets.size() && f.flush();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage : copie_tuiles <modèle.bmp> <tuiles.bmp>\n";
        return 2;
    }
    const char* modele = argv[1];
    const char* sortie = argv[2];

    QByteArray octets;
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

    for (std::int64_t ligne = 0; ligne < d->lignes; ++ligne) {
        char* base = octets.data() + d->debut + ligne * d->pas;
        for (std::int64_t i = 0; i < d->utiles; ++i)
            base[i] = static_cast<char>(taquin::octet_tuile(static_cast<std::uint8_t>(base[i])));
        for (std::int64_t i = d->utiles; i < d->pas; ++i)
            base[i] = 0;
    }
    taquin::ecrire_u32(octets, decalage_resolution_x, 0);
    taquin::ecrire_u32(octets, decalage_resolution_y, 0);

    if (!ecrire_fichier(sortie, octets)) {
        std::cerr << "copie_tuiles : impossible d'écrire " << sortie << "\n";
        std::remove(sortie);
        return 1;
    }
    return 0;
}
