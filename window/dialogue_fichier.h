// Le dialogue d'ouverture de Qt, avec les fichiers dont Qt ne sait pas lire le nom.
//
// Sous Linux, Qt lit les noms de fichiers en UTF-8 et passe sous silence ceux qui n'en sont pas
// (le « été.jpg » en Latin-1 d'une vieille archive) : son dialogue ne les montre pas, et ne
// saurait pas les rendre. Le modèle d'ici les ajoute au bout du dossier montré, lus comme
// CheminNatif::nom_lisible les lit, selon le filtre choisi ; le dialogue les rend par leurs octets.
// Depuis Qt 6.8, la lecture d'un dossier par Qt s'arrête même au premier de ces noms : ce qui le
// suit, Qt le montre quand on le lui nomme, et le modèle d'ici le lui nomme.
#pragma once

#include <QDateTime>
#include <QFileDialog>
#include <QIdentityProxyModel>
#include <QPersistentModelIndex>
#include <optional>
#include <vector>

#include "chargeur/chemin_natif.h"

class QFileSystemModel;

namespace taquin {

// Sur le modèle des fichiers de Qt : ses lignes telles quelles, puis, dans le dossier montré,
// une ligne par fichier ordinaire au nom illisible pour Qt.
class FichiersIllisibles : public QIdentityProxyModel {
public:
    struct Fichier {
        CheminNatif chemin;
        QString nom;  // lisible
        qint64 taille = 0;
        QDateTime date;
    };

    using QIdentityProxyModel::QIdentityProxyModel;

    // Relit le dossier `dossier` (un chemin que Qt a su lire) et y montre ses fichiers illisibles ;
    // si Qt l'a lu, lui fait montrer ce que sa lecture a laissé.
    void montrer_dossier(const QString& dossier);
    // Qt a fini de lire `dossier` (QFileSystemModel::directoryLoaded) : ce qui manque alors à ses
    // lignes, il l'a laissé.
    void dossier_lu(const QString& dossier);
    const QString& dossier() const { return dossier_; }
    // Le fichier d'une ligne ajoutée ; nullptr pour une ligne du modèle de Qt.
    const Fichier* fichier(const QModelIndex& index) const;
    const std::vector<Fichier>& fichiers() const { return fichiers_; }

    QModelIndex index(int ligne, int colonne, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    QModelIndex sibling(int ligne, int colonne, const QModelIndex& index) const override;
    QModelIndex buddy(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& index) const override;

private:
    const QFileSystemModel* systeme() const;
    bool est_le_dossier(const QModelIndex& parent) const;
    int lignes_de_qt() const;

    QString dossier_;
    QPersistentModelIndex dossier_source_;
    QStringList lus_par_qt_;
    std::vector<Fichier> fichiers_;
    char marque_ = 0;  // l'adresse qui distingue les lignes ajoutées
};

// Le dialogue d'ouverture (sans dialogue natif) sur ce modèle : une ligne ajoutée se choisit
// comme une autre (clic puis « Ouvrir », double clic, Entrée) et le choix garde ses octets.
class DialogueFichier : public QFileDialog {
public:
    explicit DialogueFichier(QWidget* parent);

    // Le modèle des vues (il devient l'enfant du dialogue) ; à donner une fois.
    void installer_modele(FichiersIllisibles* modele);
    // Après exec() accepté : le fichier choisi.
    std::optional<CheminNatif> choix() const;

protected:
    void accept() override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    // Le fichier ajouté que désigne le nom écrit, s'il en désigne un (la ligne choisie d'abord).
    const FichiersIllisibles::Fichier* fichier_designe() const;
    void selection_changee();
    void actualiser_bouton();
    // Ouvre la ligne ajoutée `index` et ferme le dialogue ; faux pour une ligne de Qt.
    bool activer(const QModelIndex& index);

    FichiersIllisibles* modele_ = nullptr;
    std::optional<CheminNatif> choix_;
};

}  // namespace taquin
