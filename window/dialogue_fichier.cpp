/*
 * A non-native file dialog that also lists and opens files whose names Qt cannot decode.
 * FichiersIllisibles, a proxy over Qt's QFileSystemModel, appends extra rows after Qt's own rows
 * in the folder being shown. It reads those rows with opendir/readdir, filters them like Qt's
 * model, and creates their indexes with the address of `marque_` so that every method can tell
 * them from Qt's rows. DialogueFichier installs the proxy and refreshes it on folder, load and
 * filter changes. It also intercepts activation gestures and Accept, so an extra row yields its
 * native path in `choix_` instead of going through Qt.
 */
#include "dialogue_fichier.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace taquin {

// ---- Le modèle ------------------------------------------------------------------

namespace {

// Les fichiers ordinaires du dossier dont Qt ne lit pas le nom (il n'en garde que ceux que
// l'UTF-8 rend sans perte), et que les filtres du modèle de Qt laisseraient voir. Avec
// `nommer_a_qt`, les autres fichiers et dossiers que Qt ne montre pas (sa lecture s'est arrêtée
// avant eux) lui sont nommés : il les montre alors parmi les siens.
std::vector<FichiersIllisibles::Fichier> lire_illisibles(const QString& dossier, const QFileSystemModel& systeme,
                                                         bool nommer_a_qt) {
    // Holds only regular files with undecodable names. It stays empty when the folder cannot be
    // opened.
    std::vector<FichiersIllisibles::Fichier> r;
    const QByteArray octets_dossier = QFile::encodeName(dossier);
    DIR* d = ::opendir(octets_dossier.constData());
    if (!d) return r;
    // Name patterns use the case sensitivity of the Qt model's own filter, so both lists agree on
    // which files match.
    const Qt::CaseSensitivity casse =
        systeme.filter().testFlag(QDir::CaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    std::vector<QRegularExpression> motifs;
    for (const QString& f : systeme.nameFilters())
        motifs.push_back(QRegularExpression::fromWildcard(f, casse));
    // Dot-names are skipped unless the model shows hidden entries.
    const bool caches = systeme.filter().testFlag(QDir::Hidden);
    // The prefix ends with exactly one slash: "a/b" becomes "a/b/", and "a/b/" stays as it is.
    const QByteArray prefixe = octets_dossier.endsWith('/') ? octets_dossier : octets_dossier + '/';
    // Names of the rows Qt already lists in this folder. They are collected only when entries are
    // to be named to Qt.
    QSet<QString> montres;
    if (nommer_a_qt) {
        const QModelIndex source = systeme.index(dossier);
        for (int i = 0; i < systeme.rowCount(source); ++i)
            montres.insert(systeme.fileName(systeme.index(i, 0, source)));
    }
    while (const dirent* e = ::readdir(d)) {
        const QByteArray nom(e->d_name);
        if (nom == "." || nom == ".." || (nom.startsWith('.') && !caches)) continue;
        // A name is readable by Qt when decoding and re-encoding it gives back the same bytes.
        const bool qt_le_lit = QFile::encodeName(QFile::decodeName(nom)) == nom;
        if (qt_le_lit && (!nommer_a_qt || montres.contains(QFile::decodeName(nom)))) continue;  // Qt le montre
        const CheminNatif chemin(prefixe + nom);
        struct stat etat;
        // Entries that stat cannot reach are dropped. Because stat follows symbolic links, a link
        // counts as whatever it points to.
        if (::stat(chemin.octets().constData(), &etat) != 0) continue;
        const bool est_dossier = S_ISDIR(etat.st_mode);
        if (!est_dossier && !S_ISREG(etat.st_mode)) continue;
        // Undecodable folders are dropped. Only regular files become extra rows, and decodable
        // folders get here only to be named to Qt.
        if (est_dossier && !qt_le_lit) continue;
        const QString lisible = CheminNatif::nom_lisible(nom);
        // Name patterns apply to files only, so folders always pass. An empty pattern list lets
        // every file through.
        if (!est_dossier && !motifs.empty() &&
            std::none_of(motifs.begin(), motifs.end(),
                         [&](const QRegularExpression& m) { return m.match(lisible).hasMatch(); }))
            continue;
        if (qt_le_lit) {
            // Looking up the path in Qt's model makes Qt add that entry itself, so nothing goes
            // into r.
            systeme.index(QFile::decodeName(chemin.octets()));  // Qt le montre dès qu'on le lui nomme
            continue;
        }
        // The date keeps whole seconds of the modification time, and the size is taken from the
        // same stat call.
        r.push_back({chemin, lisible, qint64(etat.st_size), QDateTime::fromSecsSinceEpoch(etat.st_mtim.tv_sec)});
    }
    ::closedir(d);
    // Sorted by readable name with a locale-aware comparison, the same kind of order in which Qt's
    // rows appear.
    std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.nom.localeAwareCompare(b.nom) < 0; });
    return r;
}

}  // namespace

const QFileSystemModel* FichiersIllisibles::systeme() const {
    return qobject_cast<const QFileSystemModel*>(sourceModel());
}

// Records, once per cleaned path, that Qt has finished reading this folder, then refreshes the
// extra rows if it is the folder on show. From then on, rescans also name to Qt any entries it
// skipped.
void FichiersIllisibles::dossier_lu(const QString& dossier) {
    if (!lus_par_qt_.contains(QDir::cleanPath(dossier))) lus_par_qt_ << QDir::cleanPath(dossier);
    if (QDir(dossier) == QDir(dossier_)) montrer_dossier(dossier_);
}

void FichiersIllisibles::montrer_dossier(const QString& dossier) {
    const QFileSystemModel* s = systeme();
    if (!s) return;
    const bool lu_par_qt = lus_par_qt_.contains(QDir::cleanPath(dossier));
    // Rien de changé : les lignes restent, et la ligne choisie avec elles.
    if (dossier == dossier_ && dossier_source_.isValid() && dossier_source_ == s->index(dossier)) {
        const std::vector<Fichier> relus = lire_illisibles(dossier, *s, lu_par_qt);
        if (std::equal(relus.begin(), relus.end(), fichiers_.begin(), fichiers_.end(),
                       [](const Fichier& a, const Fichier& b) { return a.chemin == b.chemin; }))
            return;
    }
    // The parent is computed before `dossier_source_` changes, because the removal must be
    // reported under the old folder.
    const QModelIndex parent = mapFromSource(dossier_source_);
    if (!fichiers_.empty() && dossier_source_.isValid()) {
        // Extra rows sit right after Qt's rows. With 5 Qt rows and 3 extra rows, the removal
        // covers rows 5 to 7.
        const int debut = lignes_de_qt();
        beginRemoveRows(parent, debut, debut + int(fichiers_.size()) - 1);
        fichiers_.clear();
        endRemoveRows();
    }
    // Cleared again for the case where the old folder index is invalid, since no removal can be
    // signalled there.
    fichiers_.clear();
    dossier_ = dossier;
    dossier_source_ = s->index(dossier);
    // A folder that Qt's model does not know gets no extra rows.
    if (!dossier_source_.isValid()) return;
    std::vector<Fichier> nouveaux = lire_illisibles(dossier, *s, lu_par_qt);
    if (nouveaux.empty()) return;
    const int debut = lignes_de_qt();
    beginInsertRows(mapFromSource(dossier_source_), debut, debut + int(nouveaux.size()) - 1);
    fichiers_ = std::move(nouveaux);
    endInsertRows();
}

// True only for the proxy index of the folder on show. An extra row never counts, even though its
// data is the same.
bool FichiersIllisibles::est_le_dossier(const QModelIndex& parent) const {
    return dossier_source_.isValid() && parent.isValid() && parent.internalPointer() != &marque_ &&
           mapToSource(parent) == dossier_source_;
}

// Read from the source model on every call, so the split follows Qt's row count as its listing
// grows.
int FichiersIllisibles::lignes_de_qt() const { return sourceModel()->rowCount(dossier_source_); }

// Returns null for anything that is not a current extra row. The row minus Qt's count gives the
// vector slot: row 7 with 5 Qt rows is `fichiers_[2]`.
const FichiersIllisibles::Fichier* FichiersIllisibles::fichier(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.internalPointer() != &marque_) return nullptr;
    const int i = index.row() - lignes_de_qt();
    return i >= 0 && i < int(fichiers_.size()) ? &fichiers_[std::size_t(i)] : nullptr;
}

// Extra rows have no children.
QModelIndex FichiersIllisibles::index(int ligne, int colonne, const QModelIndex& parent) const {
    if (parent.isValid() && parent.internalPointer() == &marque_) return {};
    if (est_le_dossier(parent)) {
        const int qt = lignes_de_qt();
        // In the folder on show, rows at or past Qt's count are extra rows tagged with `marque_`.
        // Rows past the extras, or bad columns, give an invalid index.
        if (ligne >= qt) {
            if (ligne >= qt + int(fichiers_.size()) || colonne < 0 || colonne >= columnCount(parent)) return {};
            return createIndex(ligne, colonne, const_cast<char*>(&marque_));
        }
    }
    return QIdentityProxyModel::index(ligne, colonne, parent);
}

QModelIndex FichiersIllisibles::parent(const QModelIndex& index) const {
    // The parent of an extra row is the folder on show, mapped into this proxy.
    if (index.isValid() && index.internalPointer() == &marque_) return mapFromSource(dossier_source_);
    return QIdentityProxyModel::parent(index);
}

// Goes through this model's index() so that a sibling of an extra row can reach the other extra
// rows, which the source model does not know.
QModelIndex FichiersIllisibles::sibling(int ligne, int colonne, const QModelIndex& index) const {
    return this->index(ligne, colonne, parent(index));
}

// An extra row is its own buddy, since it has no source counterpart to delegate to.
QModelIndex FichiersIllisibles::buddy(const QModelIndex& index) const {
    return fichier(index) ? index : QIdentityProxyModel::buddy(index);
}

int FichiersIllisibles::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.internalPointer() == &marque_) return 0;
    // Qt's rows plus the extra rows, the latter only under the folder on show.
    return QIdentityProxyModel::rowCount(parent) + (est_le_dossier(parent) ? int(fichiers_.size()) : 0);
}

bool FichiersIllisibles::hasChildren(const QModelIndex& parent) const {
    if (parent.isValid() && parent.internalPointer() == &marque_) return false;
    return (est_le_dossier(parent) && !fichiers_.empty()) || QIdentityProxyModel::hasChildren(parent);
}

// Nothing is fetched under an extra row, which can have no children.
bool FichiersIllisibles::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid() && parent.internalPointer() == &marque_) return false;
    return QIdentityProxyModel::canFetchMore(parent);
}

// Extra rows have no source counterpart, so they map to an invalid index.
QModelIndex FichiersIllisibles::mapToSource(const QModelIndex& index) const {
    if (index.isValid() && index.internalPointer() == &marque_) return {};
    return QIdentityProxyModel::mapToSource(index);
}

Qt::ItemFlags FichiersIllisibles::flags(const QModelIndex& index) const {
    // Extra rows can be selected but not edited or dragged, and never have children.
    if (fichier(index)) return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return QIdentityProxyModel::flags(index);
}

// Les colonnes du modèle de Qt : nom, taille, type, date ; tailles et dates dans la langue du jeu.
QVariant FichiersIllisibles::data(const QModelIndex& index, int role) const {
    const Fichier* f = fichier(index);
    if (!f) return QIdentityProxyModel::data(index, role);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case 0:
                    return f->nom;
                case 1:
                    return QLocale().formattedDataSize(f->taille);
                case 2:
                    // The type is guessed from the extension of the readable name only, without
                    // reading the file.
                    return QMimeDatabase().mimeTypeForFile(f->nom, QMimeDatabase::MatchExtension).comment();
                case 3:
                    return QLocale().toString(f->date, QLocale::ShortFormat);
            }
            return {};
        case Qt::DecorationRole:
            // The generic file icon from Qt's model, when the model has an icon provider.
            if (index.column() == 0 && systeme() && systeme()->iconProvider())
                return systeme()->iconProvider()->icon(QAbstractFileIconProvider::File);
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == 1) return QVariant(Qt::AlignTrailing | Qt::AlignVCenter);
            return {};
        case QFileSystemModel::FilePathRole:
            // Built from the readable name. The real bytes on disk are kept in `chemin`, which
            // `activer` and `accept` use.
            return QDir(dossier_).filePath(f->nom);
        case QFileSystemModel::FileNameRole:
            return f->nom;
    }
    return {};
}

// ---- Le dialogue ----------------------------------------------------------------

DialogueFichier::DialogueFichier(QWidget* parent) : QFileDialog(parent) { setOption(QFileDialog::DontUseNativeDialog); }

// The model's source must already be a QFileSystemModel. Otherwise the proxy is installed but
// nothing refreshes the extra rows. The dialog becomes the proxy's parent.
void DialogueFichier::installer_modele(FichiersIllisibles* modele) {
    modele_ = modele;
    modele->setParent(this);
    setProxyModel(modele);
    const auto* systeme = qobject_cast<const QFileSystemModel*>(modele->sourceModel());
    if (!systeme) return;
    // Le dossier montré change (setDirectory, navigation, barre latérale) : Qt y met la racine de son modèle.
    connect(systeme, &QFileSystemModel::rootPathChanged, this, [this](const QString& dossier) {
        modele_->montrer_dossier(dossier);
        actualiser_bouton();
    });
    // Le dossier a changé sur le disque, ou le filtre de noms : les lignes ajoutées aussi.
    connect(systeme, &QFileSystemModel::directoryLoaded, this,
            [this](const QString& dossier) { modele_->dossier_lu(dossier); });
    // A filter change alters which extra files match, so the current folder is scanned again.
    connect(this, &QFileDialog::filterSelected, this, [this] { modele_->montrer_dossier(modele_->dossier()); });
    // Fills the extra rows for the folder that is already shown.
    modele_->montrer_dossier(systeme->rootPath());

    // Après les liaisons du dialogue lui-même, qui viennent donc d'abord.
    for (const char* nom : {"listView", "treeView"}) {
        auto* vue = findChild<QAbstractItemView*>(QLatin1String(nom));
        if (!vue) continue;
        // Une ligne ajoutée activée (double clic, Entrée) : Qt, qui ne la connaît pas, monterait à
        // la racine ; le geste est pris avant que la vue l'active, et la ligne ouverte comme une
        // autre. Les lignes de Qt restent à Qt.
        vue->installEventFilter(this);
        // Mouse events reach the viewport and key events reach the view, so both are filtered.
        vue->viewport()->installEventFilter(this);
        if (vue->selectionModel()) {
            // UniqueConnection keeps a second call from connecting the same slot twice.
            connect(vue->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    &DialogueFichier::selection_changee, Qt::UniqueConnection);
            connect(vue->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    &DialogueFichier::actualiser_bouton, Qt::UniqueConnection);
        }
    }
    if (auto* nom = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(nom, &QLineEdit::textChanged, this, &DialogueFichier::actualiser_bouton);
}

// Maps the text in the name box to a single extra row, or to null so that Qt handles it.
const FichiersIllisibles::Fichier* DialogueFichier::fichier_designe() const {
    const auto* nom = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!modele_ || !nom || nom->text().isEmpty()) return nullptr;
    const QString ecrit = nom->text();
    // Un fichier que Qt connaît sous ce nom passe avant.
    if (QFileInfo::exists(QDir(modele_->dossier()).filePath(ecrit))) return nullptr;
    // A selected extra row with that name tells apart files that read the same.
    if (const auto* vue = findChild<QAbstractItemView*>(QStringLiteral("listView")); vue && vue->selectionModel()) {
        for (const QModelIndex& i : vue->selectionModel()->selectedRows())
            if (const auto* f = modele_->fichier(i); f && f->nom == ecrit) return f;
    }
    const FichiersIllisibles::Fichier* trouve = nullptr;
    for (const auto& f : modele_->fichiers()) {
        if (f.nom != ecrit) continue;
        if (trouve) return nullptr;  // deux fichiers se lisent ainsi : seule la ligne choisie les distingue
        trouve = &f;
    }
    return trouve;
}

// Qt écrit le nom des lignes choisies dans la case du nom, sauf celui des lignes qu'il ne connaît pas.
void DialogueFichier::selection_changee() {
    const auto* vue = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    auto* nom = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!vue || !nom || !vue->selectionModel()) return;
    const QModelIndexList lignes = vue->selectionModel()->selectedRows();
    // Only a single selected row writes its name, and never while the user is typing in the box.
    if (lignes.size() == 1)
        if (const auto* f = modele_->fichier(lignes.first()); f && !nom->hasFocus()) nom->setText(f->nom);
    actualiser_bouton();
}

// Qt n'éveille « Ouvrir » que pour un fichier qu'il connaît.
void DialogueFichier::actualiser_bouton() {
    auto* boutons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* ouvrir = boutons ? boutons->button(QDialogButtonBox::Open) : nullptr;
    // This only ever enables the button. Since Qt's own handlers run first, they have already
    // disabled it when nothing valid is named.
    if (ouvrir && fichier_designe()) ouvrir->setEnabled(true);
}

// Returns false for Qt's rows so that the gesture goes on as usual. For an extra row, it records
// the native path and closes the dialog.
bool DialogueFichier::activer(const QModelIndex& index) {
    const auto* f = modele_ ? modele_->fichier(index) : nullptr;
    if (!f) return false;
    if (auto* nom = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) nom->setText(f->nom);
    choix_ = f->chemin;
    // QDialog::accept closes without QFileDialog's own name lookup, which would not find this
    // file.
    QDialog::accept();
    return true;
}

// Les gestes qui activent une ligne dans une vue de Qt (QAbstractItemView) : double clic,
// simple clic là où le style active ainsi, Entrée sur la ligne courante.
bool DialogueFichier::eventFilter(QObject* objet, QEvent* evenement) {
    const QEvent::Type type = evenement->type();
    // Any other event type goes straight to the base filter.
    if (type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease && type != QEvent::KeyPress)
        return QFileDialog::eventFilter(objet, evenement);
    for (const char* nom : {"listView", "treeView"}) {
        auto* vue = findChild<QAbstractItemView*>(QLatin1String(nom));
        if (!vue) continue;
        if (objet == vue->viewport()) {
            const bool double_clic = evenement->type() == QEvent::MouseButtonDblClick;
            const bool clic_qui_active =
                evenement->type() == QEvent::MouseButtonRelease &&
                vue->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, vue);
            // Breaking out of the loop lets the event go on to the base filter.
            if (!double_clic && !clic_qui_active) break;
            const auto* souris = static_cast<QMouseEvent*>(evenement);
            // Only an unmodified left button activates, so Ctrl and Shift clicks keep changing the
            // selection.
            if (souris->button() != Qt::LeftButton || souris->modifiers() != Qt::NoModifier) break;
            // Returning true swallows the gesture before the view can activate the row.
            if (activer(vue->indexAt(souris->position().toPoint()))) return true;
            break;
        }
        if (objet == vue && evenement->type() == QEvent::KeyPress) {
            const int touche = static_cast<QKeyEvent*>(evenement)->key();
            if (touche != Qt::Key_Return && touche != Qt::Key_Enter) break;
            if (activer(vue->currentIndex())) return true;
            break;
        }
    }
    return QFileDialog::eventFilter(objet, evenement);
}

// Called by Open or Enter. A name that designates an extra row closes the dialog with its native
// path; otherwise Qt decides.
void DialogueFichier::accept() {
    if (const auto* f = fichier_designe()) {
        choix_ = f->chemin;
        QDialog::accept();
        return;
    }
    // Cleared so that an earlier choice does not outlive an acceptance made by Qt.
    choix_.reset();
    QFileDialog::accept();
}

// Returns nothing unless the dialog was accepted. The recorded native path comes first; otherwise
// Qt's first selected file is used.
std::optional<CheminNatif> DialogueFichier::choix() const {
    if (result() != QDialog::Accepted) return std::nullopt;
    if (choix_) return choix_;
    const QStringList fichiers = selectedFiles();
    if (fichiers.isEmpty()) return std::nullopt;
    return CheminNatif(fichiers.first());
}

}  // namespace taquin
