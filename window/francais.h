// Le jeu parle français, et les dialogues et boutons de Qt aussi, quoi que dise
// LANG : la langue par défaut (QLocale) est le français, la traduction de Qt
// est chargée par le nom de son fichier, et un complément traduit les
// quelques mots qu'elle ne connaît pas (le type « Folder » du dialogue
// d'ouverture). Tant que l'objet vit.
#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace taquin {

class Francais {
public:
    Francais();
    ~Francais();
    Francais(const Francais&) = delete;
    Francais& operator=(const Francais&) = delete;

    // Si la traduction de Qt a été trouvée et installée.
    bool traduction_qt() const { return qt_installee_; }

private:
    QLocale avant_;
    QTranslator qt_;
    bool qt_installee_ = false;
    std::unique_ptr<QTranslator> complement_;
};

}  // namespace taquin
