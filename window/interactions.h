// The modal boxes the window opens: the message box and the file-open
// dialog. Tests put scripted answers in their place.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace taquin {

class Interactions {
public:
    enum class Icone { Aucune, Avertissement };

    virtual ~Interactions() = default;
    virtual void message(QWidget* parent, const QString& titre, const QString& texte, Icone icone) = 0;
    // The chosen file's full path, or nothing when the player cancels.
    virtual std::optional<QString> ouvrir_fichier(QWidget* parent, const QString& filtre) = 0;
};

// The real boxes, in Qt's own widgets (so in French with its translations).
class InteractionsQt : public Interactions {
public:
    void message(QWidget* parent, const QString& titre, const QString& texte, Icone icone) override;
    std::optional<QString> ouvrir_fichier(QWidget* parent, const QString& filtre) override;
};

}  // namespace taquin
