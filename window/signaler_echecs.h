// Ce que devient une commande du joueur qui échoue : un message en français,
// et le programme continue. La commande elle-même veille à ne rien laisser à
// moitié fait.
#pragma once

#include <QString>
#include <exception>

#include "interactions.h"
#include "module1.h"

namespace taquin {

// Lance la commande ; rend false, après avoir averti le joueur, si elle a échoué.
template <typename Commande>
bool signaler_echecs(Interactions& interactions, QWidget* parent, Commande&& commande) {
    try {
        commande();
        return true;
    } catch (const DeplacementImpossible&) {
        interactions.message(parent, QStringLiteral("Déplacement impossible"),
                             QStringLiteral("Cette pièce est trop loin du haut de l'image pour être déplacée."),
                             Interactions::Icone::Avertissement);
    } catch (const std::exception& e) {
        interactions.message(parent, QStringLiteral("Erreur"),
                             QStringLiteral("L'opération a échoué : %1").arg(QString::fromUtf8(e.what())),
                             Interactions::Icone::Avertissement);
    }
    return false;
}

}  // namespace taquin
