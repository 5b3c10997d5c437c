// Les boîtes modales qu'ouvre la fenêtre : la boîte de message et le dialogue
// d'ouverture de fichier. Les tests mettent à leur place des réponses écrites d'avance.
#pragma once

#include <QString>
#include <optional>

#include "chargeur/chemin_natif.h"

class QWidget;

namespace taquin {

class Interactions {
public:
    enum class Icone { Aucune, Avertissement };

    virtual ~Interactions() = default;
    virtual void message(QWidget* parent, const QString& titre, const QString& texte, Icone icone) = 0;
    // Le chemin complet du fichier choisi, avec les octets de son nom, ou rien si le joueur annule.
    virtual std::optional<CheminNatif> ouvrir_fichier(QWidget* parent, const QString& filtre) = 0;
};

// Les vraies boîtes, faites des widgets de Qt (donc en français avec ses traductions).
class InteractionsQt : public Interactions {
public:
    void message(QWidget* parent, const QString& titre, const QString& texte, Icone icone) override;
    std::optional<CheminNatif> ouvrir_fichier(QWidget* parent, const QString& filtre) override;
};

}  // namespace taquin
