#pragma once
// Un chemin de fichier tel que le système le donne : ses octets. Sous Linux, Qt lit les noms en
// UTF-8 et remplace les octets qui n'en sont pas (le « été.jpg » en Latin-1 d'une vieille
// archive) : une fois en QString, le nom ne désigne plus le fichier. Le jeu garde donc les octets
// de chaque entrée (ligne de commande, dépôt, dialogue) et ouvre le fichier par eux.
#include <QByteArray>
#include <QFile>
#include <QString>

class QUrl;

namespace taquin {

class CheminNatif {
public:
    CheminNatif() = default;
    explicit CheminNatif(QByteArray octets) : octets_(std::move(octets)) {}
    // Un chemin déjà en QString (écrit par le programme, ou venu d'un nom que Qt a su lire).
    explicit CheminNatif(const QString& chemin) : octets_(QFile::encodeName(chemin)) {}

    // Le fichier local d'une adresse « file: », octets compris (%E9 reste l'octet 0xE9) ; vide
    // pour toute autre adresse.
    static CheminNatif depuis_url(const QUrl& url);

    // L'argument de la ligne de commande que Qt a lu comme `lu` : ses octets d'origine. Le
    // dernier qui se lit ainsi (après « -- », l'argument suit le séparateur).
    static CheminNatif depuis_argument(int argc, const char* const* argv, const QString& lu);

    const QByteArray& octets() const { return octets_; }
    bool vide() const { return octets_.isEmpty(); }
    bool operator==(const CheminNatif&) const = default;

    // Le chemin entier, puis son dernier élément (le chemin entier s'il finit par « / »),
    // lisibles dans un message.
    QString lisible() const { return nom_lisible(octets_); }
    QString nom_du_fichier() const;

    // Des octets de nom de fichier, lisibles : l'UTF-8 tel quel, et chaque octet qui n'en est pas
    // lu en Latin-1 (« \xE9t\xE9.jpg » se lit « été.jpg ») ; un octet de commande (0x80 à 0x9F),
    // invisible en Latin-1, se lit U+FFFD.
    static QString nom_lisible(const QByteArray& octets);

private:
    QByteArray octets_;
};

// Ouvre en lecture le fichier ordinaire `chemin`. Rend une chaîne vide si `fichier` est ouvert,
// sinon la raison du refus en français (« le fichier n'existe pas », « les liens symboliques
// tournent en rond »…). Un tube nommé ou un périphérique est refusé sans être ouvert.
QString ouvrir_en_lecture(const CheminNatif& chemin, QFile& fichier);

}  // namespace taquin
