#include "francais.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

namespace taquin {

namespace {

// Les mots que la traduction française de Qt 6 ne connaît pas : le contexte
// QAbstractFileIconProvider, nouveau dans Qt 6, y manque.
class Complement : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* contexte, const char* texte, const char*, int) const override {
        if (qstrcmp(contexte, "QAbstractFileIconProvider") != 0) return {};
        static const struct {
            const char* anglais;
            const char* francais;
        } mots[] = {{"Folder", "Dossier"}, {"File Folder", "Dossier"}, {"Drive", "Lecteur"}, {"File", "Fichier"}};
        for (const auto& m : mots)
            if (qstrcmp(texte, m.anglais) == 0) return QString::fromUtf8(m.francais);
        return {};
    }
};

}  // namespace

Francais::Francais() : avant_(QLocale()), complement_(std::make_unique<Complement>()) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // Par le nom du fichier : le choisir d'après une langue passerait par les
    // langues préférées, que l'environnement peut changer.
    const QString fichier =
        QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_fr.qm"));
    qt_installee_ = qt_.load(fichier) && QCoreApplication::installTranslator(&qt_);
    QCoreApplication::installTranslator(complement_.get());
}

Francais::~Francais() {
    QCoreApplication::removeTranslator(complement_.get());
    if (qt_installee_) QCoreApplication::removeTranslator(&qt_);
    QLocale::setDefault(avant_);
}

}  // namespace taquin
