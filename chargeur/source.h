#pragma once
// D'où viennent les octets d'une image : un fichier ouvert, lu par morceaux à la demande, ou
// un tampon déjà en mémoire. Les décodeurs n'y lisent que ce dont ils ont besoin.
#include <QByteArray>
#include <QFile>

#include <mutex>
#include <optional>

namespace taquin {

class SourceOctets {
public:
    virtual ~SourceOctets() = default;

    // Taille des données, fixée à l'ouverture.
    qint64 taille() const { return taille_; }

    // Copie au plus `longueur` octets depuis `position` dans `vers` ; renvoie le nombre copié
    // (moins en fin de données, ou si le fichier a raccourci), ou -1 sur une erreur de lecture.
    // Peut être appelée de deux fils à la fois.
    virtual qint64 lire(qint64 position, qint64 longueur, char* vers) const = 0;

    // Les octets [position, position + longueur) s'ils sont déjà en mémoire, nullptr sinon.
    virtual const char* en_memoire(qint64, qint64) const { return nullptr; }

    // Le descripteur système du fichier lu, pour qui veut le projeter en mémoire ; -1 sans fichier.
    virtual int descripteur() const { return -1; }

    // Au plus `longueur` octets depuis `position` ; std::nullopt sur une erreur de lecture. Le
    // tampon peut partager les octets d'une source en mémoire, qui doit alors vivre plus
    // longtemps que lui. Lève std::bad_alloc si le tampon ne peut pas être alloué.
    virtual std::optional<QByteArray> extraire(qint64 position, qint64 longueur) const;

protected:
    explicit SourceOctets(qint64 taille) : taille_(taille) {}

private:
    qint64 taille_;
};

// Un tampon déjà lu : decoder_image, flux intégrés.
class SourceMemoire final : public SourceOctets {
public:
    explicit SourceMemoire(const QByteArray& octets) : SourceOctets(octets.size()), octets_(octets) {}

    qint64 lire(qint64 position, qint64 longueur, char* vers) const override;
    const char* en_memoire(qint64 position, qint64 longueur) const override;
    std::optional<QByteArray> extraire(qint64 position, qint64 longueur) const override;

private:
    QByteArray octets_;
};

// Une partie [debut, debut + taille) d'une autre source, vue comme une source à part entière :
// une image rangée dans une autre (le PNG d'une icône). Sans descripteur : ses positions ne sont
// pas celles du fichier. `source` doit vivre plus longtemps qu'elle.
class SourcePartie final : public SourceOctets {
public:
    // La partie est bornée à ce que `source` contient.
    SourcePartie(const SourceOctets& source, qint64 debut, qint64 taille);

    qint64 lire(qint64 position, qint64 longueur, char* vers) const override;
    const char* en_memoire(qint64 position, qint64 longueur) const override;
    std::optional<QByteArray> extraire(qint64 position, qint64 longueur) const override;

private:
    // La longueur de [position, position + longueur) dans la partie ; 0 hors d'elle.
    qint64 dans_la_partie(qint64 position, qint64 longueur) const;

    const SourceOctets& source_;
    qint64 debut_;
};

// Un fichier ouvert en lecture, lu par position (pread) sans toucher à sa position courante ;
// un fichier sans descripteur système (ressource Qt) est lu sous verrou.
class SourceFichier final : public SourceOctets {
public:
    explicit SourceFichier(QFile& fichier);

    qint64 lire(qint64 position, qint64 longueur, char* vers) const override;
    int descripteur() const override { return descripteur_; }

private:
    QFile& fichier_;
    int descripteur_;
    mutable std::mutex verrou_;
};

}  // namespace taquin
