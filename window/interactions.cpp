#include "interactions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <algorithm>

#include "chargeur/formats_texte.h"
#include "dialogue_fichier.h"

namespace taquin {

namespace {

// Après le filtre demandé, toujours ces deux-là : les photos de tous les
// formats que le chargeur lit, puis tous les fichiers.
const QStringList filtres_ajoutes = {
    QStringLiteral("Images (%1)").arg(QString::fromStdString(motifs_formats())),
    QStringLiteral("Tous les fichiers (*)"),
};

// Le modèle du dialogue écrit tailles et dates selon la langue du système
// (QLocale::system(), que LANG décide : « 789.06 KiB » sous LANG=C) ; celui-ci
// les réécrit dans la langue du jeu (QLocale(), le français : « 789,06 Kio »).
// Les fichiers aux noms illisibles pour Qt, ajoutés, y sont déjà.
class TaillesEtDatesEnFrancais : public FichiersIllisibles {
public:
    using FichiersIllisibles::FichiersIllisibles;

    enum Colonne { nom, taille, type, date };

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* fichiers = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && fichiers && index.isValid() && !fichier(index)) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == taille && !fichiers->isDir(source))
                return QLocale().formattedDataSize(fichiers->size(source));
            if (index.column() == date) return QLocale().toString(fichiers->lastModified(source), QLocale::ShortFormat);
        }
        return FichiersIllisibles::data(index, role);
    }
};

int largeur_texte(const QFontMetrics& fm, const QStringList& textes) {
    int l = 0;
    for (const QString& t : textes)
        l = std::max(l, fm.horizontalAdvance(t));
    return l;
}

// Des colonnes assez larges pour leurs textes les plus longs (et leur titre,
// flèche de tri comprise), et le dialogue assez large pour elles.
void elargir(QFileDialog& dialogue) {
    auto* vue = dialogue.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* separation = dialogue.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!vue || !separation) return;
    const QLocale langue;
    QStringList types{QCoreApplication::translate("QAbstractFileIconProvider", "Folder")};
    for (const QString& mime : QString::fromStdString(types_mime_officiels(" ")).split(u' ', Qt::SkipEmptyParts))
        types << QMimeDatabase().mimeTypeForName(mime).comment();
    const QFontMetrics fm = vue->fontMetrics();
    const QFontMetrics fm_titres = vue->header()->fontMetrics();
    auto titre = [&](int colonne) { return vue->model()->headerData(colonne, Qt::Horizontal).toString(); };
    const int marge = 32;  // marges de la cellule et flèche de tri
    auto colonne = [&](int c, const QStringList& textes) {
        return std::max(largeur_texte(fm, textes), fm_titres.horizontalAdvance(titre(c))) + marge;
    };
    const int largeurs[] = {
        std::max(280, colonne(TaillesEtDatesEnFrancais::nom, {})),
        colonne(TaillesEtDatesEnFrancais::taille,
                {langue.formattedDataSize(static_cast<qint64>(1023.99 * 1024 * 1024))}),
        colonne(TaillesEtDatesEnFrancais::type, types),
        colonne(TaillesEtDatesEnFrancais::date,
                {langue.toString(QDateTime(QDate(2026, 12, 31), QTime(23, 59)), QLocale::ShortFormat)}),
    };
    int total = 0;
    for (int c = 0; c < 4; ++c) {
        vue->header()->resizeSection(c, largeurs[c]);
        total += largeurs[c];
    }
    const int barre_laterale = 170;
    const int vue_entiere = total + vue->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * vue->frameWidth() + 4;
    separation->setSizes({barre_laterale, vue_entiere});
    QSize taille(barre_laterale + vue_entiere + 40, std::max(dialogue.height(), 460));
    if (const QScreen* ecran = dialogue.screen()) taille = taille.boundedTo(ecran->availableGeometry().size());
    dialogue.resize(taille);
}

}  // namespace

void InteractionsQt::message(QWidget* parent, const QString& titre, const QString& texte, Icone icone) {
    QMessageBox boite(icone == Icone::Aucune ? QMessageBox::NoIcon : QMessageBox::Warning, titre, texte,
                      QMessageBox::Ok, parent);
    boite.exec();
}

std::optional<CheminNatif> InteractionsQt::ouvrir_fichier(QWidget* parent, const QString& filtre) {
    DialogueFichier dialogue(parent);
    dialogue.setAcceptMode(QFileDialog::AcceptOpen);
    dialogue.setFileMode(QFileDialog::ExistingFile);
    dialogue.setViewMode(QFileDialog::Detail);
    // Le filtre demandé d'abord, et choisi ; puis les deux ajoutés.
    QStringList filtres = filtre.split(u'\n', Qt::SkipEmptyParts);
    const QString demande = filtres.value(0, filtres_ajoutes.first());
    for (const QString& f : filtres_ajoutes)
        if (!filtres.contains(f)) filtres << f;
    dialogue.setNameFilters(filtres);
    dialogue.selectNameFilter(demande);
    dialogue.installer_modele(new TaillesEtDatesEnFrancais);
    elargir(dialogue);
    if (dialogue.exec() != QDialog::Accepted) return std::nullopt;
    return dialogue.choix();
}

}  // namespace taquin
