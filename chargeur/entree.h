#pragma once
// Ce que le chargeur donne au lecteur d'un format (formats.h) : le fichier, ses premiers octets,
// son extension et la politique du client.
#include "chargeur/demande.h"
#include "chargeur/source.h"

#include <QByteArray>
#include <QIODevice>

namespace taquin {

struct Entree {
    const SourceOctets& source;  // les octets, lus par position
    QIODevice& appareil;         // les mêmes, comme un flux, pour les lecteurs de Qt
    const QByteArray& debut;     // les premiers octets (16 au plus), qui ont fait reconnaître le format
    QByteArray suffixe;          // l'extension du nom, en minuscules : Qt ne reconnaît pas tout à son contenu
    const Politique& politique;  // la demande à faire une fois la taille entière connue
};

}  // namespace taquin
