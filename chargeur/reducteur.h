#pragma once
// Réduction par blocs au fil du décodage : un lecteur qui rend ses pixels par lignes (ou par
// tuiles) les verse ici au lieu de bâtir l'image entière ; seules les sommes des blocs en cours
// sont gardées. La mémoire suit la taille réduite, pas celle du fichier.
#include "chargeur/blocs.h"

#include <QImage>
#include <QRgb>
#include <QSize>

#include <vector>

namespace taquin {

class ReducteurBlocs {
public:
    // Une image décodée de `entiere` pixels, réduite par blocs de `kx` × `ky` (blocs.h : ceux du
    // bord droit et du bas faits de ce qu'il reste). `alpha` : les pixels versés ont un canal alpha
    // qui compte (la moyenne est alors pondérée par l'alpha, et l'image rendue est en ARGB32
    // prémultiplié ; sinon en RGB32). `lignes_en_vol` : de combien de lignes au plus le lecteur
    // peut revenir en arrière (1 pour des lignes dans l'ordre, la hauteur d'une tuile pour des
    // tuiles rangée par rangée, entiere.height() pour un ordre quelconque, comme l'entrelacement).
    ReducteurBlocs(QSize entiere, int kx, int ky, bool alpha, int lignes_en_vol = 1);

    // Pour la demande `voulue` : les blocs les plus grands qui en gardent au moins la taille.
    static ReducteurBlocs vers(QSize entiere, QSize voulue, bool alpha, int lignes_en_vol = 1);

    // Faux si la mémoire a manqué.
    bool pret() const { return !image_.isNull(); }
    QSize taille() const { return image_.size(); }

    // Verse `n` pixels ARGB (non prémultipliés ; l'alpha est ignoré sans `alpha`) de la ligne `y`,
    // à partir de la colonne `x`. Un pixel versé deux fois compte deux fois ; un pixel jamais versé
    // compte pour du noir transparent.
    void verser(int x, int y, int n, const QRgb* pixels);

    // Pareil, pour des pixels de 3 octets R, G, B.
    void verser_rgb(int x, int y, int n, const uchar* rgb);

    // L'image réduite, une fois tout versé ; le réducteur est alors vide.
    QImage terminer();

private:
    void fermer_jusqu_a(int rangee);  // écrit les rangées de blocs avant `rangee`
    // Borne la ligne versée à l'image (n = 0 : rien à verser) et ferme les rangées que la ligne
    // `y` laisse derrière elle ; rend le nombre de pixels sautés au début.
    int ouvrir(int& x, int y, int& n);
    quint32* sommes_de(int rangee) { return &sommes_[std::size_t(rangee % fenetre_) * largeur_ * 4]; }

    QSize entiere_;
    int kx_;
    int ky_;
    bool alpha_;
    int largeur_ = 0;              // en blocs
    int fenetre_ = 1;              // rangées de blocs ouvertes à la fois
    int premiere_ = 0;             // première rangée de blocs encore ouverte
    std::vector<quint32> sommes_;  // A, R, G, B par bloc ; couleurs pondérées par l'alpha
    QImage image_;
};

}  // namespace taquin
