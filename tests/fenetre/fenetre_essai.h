// Une vraie Form1 sur la plateforme « offscreen » de Qt, avec sa boîte de message
// et son dialogue de fichier remplacés par un script.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "barre_progression.h"
#include "boite_image.h"
#include "cadre_titre.h"
#include "element_menu.h"
#include "form1.h"
#include "image_qt.h"
#include "interactions.h"

namespace taquin::essai {

struct Message {
    QString titre, texte;
    Interactions::Icone icone;
};

class InteractionsScriptees : public Interactions {
public:
    std::vector<Message> messages;
    std::deque<QString> choix;  // ce que le joueur choisit, dialogue après dialogue ; rien : il annule
    std::vector<QString> filtres;

    void message(QWidget*, const QString& titre, const QString& texte, Icone icone) override {
        messages.push_back({titre, texte, icone});
    }
    std::optional<CheminNatif> ouvrir_fichier(QWidget*, const QString& filtre) override {
        filtres.push_back(filtre);
        if (choix.empty()) return std::nullopt;
        const QString c = choix.front();
        choix.pop_front();
        return CheminNatif(c);
    }
};

// Des fichiers aux noms faits d'octets quelconques (« \xE9t\xE9.bmp » en Latin-1), dans un
// dossier d'essai. Qt ne voit pas ces noms, si bien que QTemporaryDir ne saurait pas les effacer :
// ils le sont ici, avant le dossier (à déclarer après lui).
class FichiersNatifs {
public:
    explicit FichiersNatifs(const QString& dossier) : dossier_(QFile::encodeName(dossier) + '/') {}
    ~FichiersNatifs() {
        for (const QByteArray& c : crees_)
            ::unlink(c.constData());
    }
    // Rend le chemin du fichier créé.
    QByteArray creer(const QByteArray& nom, const QByteArray& octets) {
        const QByteArray chemin = noter(nom);
        const int fd = ::open(chemin.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0) << chemin.toStdString();
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, octets.constData(), std::size_t(octets.size())), octets.size());
            ::close(fd);
        }
        return chemin;
    }
    QByteArray lien(const QByteArray& nom, const QByteArray& cible) {
        const QByteArray chemin = noter(nom);
        EXPECT_EQ(::symlink(cible.constData(), chemin.constData()), 0) << chemin.toStdString();
        return chemin;
    }

private:
    QByteArray noter(const QByteArray& nom) {
        crees_.push_back(dossier_ + nom);
        return crees_.back();
    }
    QByteArray dossier_;
    std::vector<QByteArray> crees_;
};

class Fenetre : public ::testing::Test {
protected:
    InteractionsScriptees interactions;
    std::unique_ptr<Form1> f;

    void SetUp() override {
        f = std::make_unique<Form1>(interactions);
        f->Form_Load();
    }
    Module1& m() { return f->module(); }
    BoiteImage* vue(int k) { return f->Picture1[static_cast<std::size_t>(k)]; }
    bool vue_montree(int k) { return vue(k)->isVisibleTo(f->Frame1); }

    std::vector<int> plateau() {
        std::vector<int> r;
        for (int i = 1; i <= m().tab_jeu.lignes(); ++i)
            for (int j = 1; j <= m().tab_jeu.colonnes(); ++j)
                r.push_back(m().tab_jeu(i, j).valeur());
        return r;
    }
    int coches() {
        int n = 0;
        for (auto* e : f->mnu_découp_val)
            n += e->coche() ? 1 : 0;
        return n;
    }
};

}  // namespace taquin::essai
