#pragma once
// Le préambule commun des lecteurs : les dimensions qu'un en-tête annonce, vérifiées avant toute
// allocation ; la demande du client, faite sur l'image entière orientée ; la cible où le lecteur
// verse ses pixels, prête à cette taille ; enfin l'image rendue, orientée, pour la livraison.
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/reducteur.h"

#include <QImage>
#include <QImageIOHandler>
#include <QSize>

namespace taquin {

// Refus des dimensions qu'un en-tête annonce pour `octets` octets de fichier, que le fichier ne
// peut pas contenir ou que le chargeur n'accepte pas ; un Decodage sans échec si elles passent.
Decodage verifier_annonce(QSize annoncee, qint64 octets);

class Cible {
public:
    // L'image entière de `rangee` pixels (tels que le fichier les range, avant `orientation`),
    // annoncée par un fichier de `octets` octets : ses dimensions vérifiées, puis la demande prise
    // à `politique`. Si l'une ou l'autre ne passe pas, la cible n'est pas prête et refus() dit
    // pourquoi.
    Cible(qint64 octets, const Politique& politique, QSize rangee,
          QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone);
    // Pareil pour des dimensions que le lecteur a déjà jugées à ses propres règles (BMP), ou qu'il
    // ne connaît qu'une fois l'image décodée (lecteurs de Qt) : elles sont seulement bornées
    // (limites.h), sans rapport au nombre d'octets du fichier.
    Cible(const Politique& politique, QSize rangee,
          QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone);

    bool prete() const { return refus_.echec == Echec::aucun; }
    const Decodage& refus() const { return refus_; }

    QSize rangee() const { return rangee_; }
    QImageIOHandler::Transformations orientation() const { return orientation_; }
    QSize entiere() const { return entiere_; }  // orientée
    const Demande& demande() const { return demande_; }
    // La taille demandée, dans le sens des pixels rangés.
    QSize voulue_rangee() const;
    // Les côtés des blocs qui réduisent l'image rangée en en gardant au moins voulue_rangee().
    int kx() const;
    int ky() const;
    // Vrai si l'image rangée se réduit par des blocs de plus d'un pixel ; sinon le lecteur la
    // remplit entière, sans réducteur.
    bool reduite() const { return kx() > 1 || ky() > 1; }

    // Le réducteur où verser les pixels rangés (reducteur.h) ; à vérifier par pret().
    ReducteurBlocs reducteur(bool alpha, int lignes_en_vol = 1) const;

    // La fin de tout lecteur : `image` (les pixels décodés, rangés, déjà réduits s'il y a lieu, leur
    // espace de couleur posé) orientée, rendue pour la demande. Un refus faute de mémoire si
    // l'image est nulle ou ne peut pas être tournée.
    Decodage rendre(QImage image) const;

private:
    void demander_a(const Politique& politique);

    QSize rangee_;
    QImageIOHandler::Transformations orientation_;
    QSize entiere_;
    Demande demande_;
    Decodage refus_;
};

}  // namespace taquin
