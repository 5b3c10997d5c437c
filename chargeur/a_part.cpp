#include "chargeur/a_part.h"

#include "chargeur/chemin_natif.h"
#include "chargeur/decodage.h"
#include "chargeur/limites.h"
#include "chargeur/protocole.h"
#include "chargeur/refus.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace taquin {
namespace {

using Horloge = std::chrono::steady_clock;

const QString echoue = QStringLiteral("le décodage de l'image a échoué");
const QString trop_long = QStringLiteral("le décodage de l'image a pris trop de temps");
const QString introuvable = QStringLiteral("le décodeur d'images du jeu est introuvable");

// Un descripteur, fermé à la destruction.
class Descripteur {
public:
    explicit Descripteur(int fd = -1) : fd_(fd) {}
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    ~Descripteur() { fermer(); }
    int fd() const { return fd_; }
    void prendre(int fd) {
        fermer();
        fd_ = fd;
    }
    void fermer() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Le temps qui reste jusqu'à `limite`, en millisecondes pour poll (0 s'il est passé).
int reste_ms(Horloge::time_point limite) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now()).count();
    return reste > 0 ? int(reste) : 0;
}

// L'environnement du jeu, et pour le malloc du décodeur les grandes pages transparentes
// (glibc.malloc.hugetlb=1 : malloc demande madvise(MADV_HUGEPAGE) pour ce qu'il prend au
// système). Un décodeur neuf touche chaque page de ses tampons pour la première fois ; par
// pages de 2 Mio plutôt que de 4 Kio, « Changer photo » de 12 Mpx prend 295 ms au lieu de 364
// en AVIF, 351 au lieu de 419 en HEIC, 253 au lieu de 331 en JPEG XL, le reste autant ou un peu
// moins (médianes de 7 tours alternés). Des réglages de glibc déjà donnés au jeu viennent après
// celui-ci : le dernier l'emporte.
class Environnement {
public:
    Environnement() {
        constexpr std::string_view nom = "GLIBC_TUNABLES=";
        QByteArray reglages = QByteArray(nom.data(), qsizetype(nom.size())) + "glibc.malloc.hugetlb=1";
        for (char** v = environ; *v; ++v) {
            if (std::string_view(*v).starts_with(nom))
                reglages += ':' + QByteArray(*v + nom.size());
            else
                variables_.emplace_back(*v);
        }
        variables_.push_back(reglages);
        for (QByteArray& v : variables_)
            pointeurs_.push_back(v.data());
        pointeurs_.push_back(nullptr);
    }
    char* const* envp() const { return pointeurs_.data(); }

private:
    std::vector<QByteArray> variables_;
    std::vector<char*> pointeurs_;
};

// Le décodeur lancé, tué et attendu à la destruction quoi qu'il arrive : aucun ne survit à son
// chargement.
class Processus {
public:
    Processus() = default;
    Processus(const Processus&) = delete;
    Processus& operator=(const Processus&) = delete;
    ~Processus() { tuer(); }

    // Lance `exe` avec le canal à la place que dit le protocole, et rien d'autre.
    bool lancer(const QByteArray& exe, int canal) {
        // Copié d'abord au-dessus des places des autres.
        const Descripteur c(::fcntl(canal, F_DUPFD_CLOEXEC, 10));
        if (c.fd() < 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, c.fd(), protocole::fd_canal);
        posix_spawn_file_actions_addclosefrom_np(&actions, protocole::fd_canal + 1);
        // Les signaux du décodeur sont ceux d'un processus neuf, quoi que le jeu en ait fait.
        posix_spawnattr_t attributs;
        posix_spawnattr_init(&attributs);
        sigset_t vide, tous;
        sigemptyset(&vide);
        sigfillset(&tous);
        posix_spawnattr_setsigmask(&attributs, &vide);
        posix_spawnattr_setsigdefault(&attributs, &tous);
        posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        QByteArray programme = exe;
        char* arguments[] = {programme.data(), nullptr};
        const Environnement environnement;
        const int erreur =
            posix_spawn(&pid_, programme.constData(), &actions, &attributs, arguments, environnement.envp());
        posix_spawnattr_destroy(&attributs);
        posix_spawn_file_actions_destroy(&actions);
        if (erreur != 0) {
            pid_ = -1;
            return false;
        }
        fin_.prendre(int(::syscall(SYS_pidfd_open, pid_, 0)));
        return true;
    }

    // Le statut de fin (waitpid), s'il finit avant `limite` ; sinon il est tué, et rien.
    std::optional<int> attendre(Horloge::time_point limite) {
        if (pid_ <= 0) return std::nullopt;
        if (fin_.fd() >= 0) {
            pollfd p{fin_.fd(), POLLIN, 0};
            while (::poll(&p, 1, reste_ms(limite)) < 0 && errno == EINTR) {}
        }
        int statut = 0;
        if (::waitpid(pid_, &statut, fin_.fd() >= 0 ? WNOHANG : 0) == pid_) {
            pid_ = -1;
            return statut;
        }
        tuer();
        return std::nullopt;
    }

    void tuer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    Descripteur fin_;  // pidfd : lisible quand le processus a fini
};

enum class Lu { ok, fin, delai };

// Lit exactement `n` octets du canal avant `limite`.
Lu lire(int canal, void* vers, qint64 n, Horloge::time_point limite) {
    auto* p = static_cast<char*>(vers);
    while (n > 0) {
        pollfd attente{canal, POLLIN, 0};
        const int pret = ::poll(&attente, 1, reste_ms(limite));
        if (pret < 0 && errno == EINTR) continue;
        if (pret == 0) return Lu::delai;
        if (pret < 0) return Lu::fin;
        const ssize_t k = ::recv(canal, p, size_t(std::min<qint64>(n, qint64(1) << 30)), 0);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return Lu::fin;
        p += k;
        n -= k;
    }
    return Lu::ok;
}

bool ecrire(int canal, const void* depuis, size_t n) {
    const auto* p = static_cast<const char*>(depuis);
    while (n > 0) {
        const ssize_t k = ::send(canal, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// Pourquoi le décodeur n'a pas donné de réponse complète : il a dépassé son temps (le nôtre, ou
// le temps de calcul que son verrou lui laisse, SIGXCPU), ou il a fini autrement.
QString raison_de_la_fin(Processus& decodeur, Lu lu, Horloge::time_point limite) {
    if (lu == Lu::delai) {
        decodeur.tuer();
        return trop_long;
    }
    const std::optional<int> statut = decodeur.attendre(limite);
    if (!statut || (WIFSIGNALED(*statut) && WTERMSIG(*statut) == SIGXCPU)) return trop_long;
    return echoue;
}

}  // namespace

QByteArray chemin_du_decodeur() {
    const QByteArray nomme = qgetenv("TAQUIN_DECODEUR");
    if (!nomme.isEmpty()) return nomme;
    const QByteArray ici = QFile::encodeName(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path());
    const QByteArray voisin = ici + '/' + protocole::nom_decodeur;
    if (::access(voisin.constData(), X_OK) == 0) return voisin;
    return ici + '/' + TAQUIN_DECODEUR_INSTALLE + '/' + protocole::nom_decodeur;
}

// Un décodeur lancé, son canal, et ce qu'il sait faire pour une photo.
class ChargeurAPart::Decodeur {
public:
    // Un décodeur lancé, qui se charge et attend son fichier ; nul s'il n'a pas pu l'être.
    static std::unique_ptr<Decodeur> lancer() {
        int paire[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paire) != 0) return nullptr;
        auto d = std::make_unique<Decodeur>(paire[0]);
        const Descripteur bout_du_decodeur(paire[1]);
        if (!d->processus.lancer(chemin_du_decodeur(), bout_du_decodeur.fd())) return nullptr;
        return d;  // seul le décodeur garde son bout : s'il finit, le canal se ferme ici
    }

    explicit Decodeur(int canal) : canal(canal) {}

    // Lui confie le fichier ; faux s'il n'est plus là pour le prendre.
    bool confier(int fichier, const QByteArray& suffixe) {
        protocole::Commande commande{};
        std::memcpy(commande.suffixe, suffixe.constData(),
                    size_t(std::min<qsizetype>(suffixe.size(), sizeof commande.suffixe - 1)));
        iovec morceau{&commande, sizeof commande};
        alignas(cmsghdr) char controle[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &morceau;
        message.msg_iovlen = 1;
        message.msg_control = controle;
        message.msg_controllen = sizeof controle;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fichier, sizeof(int));
        ssize_t k;
        while ((k = ::sendmsg(canal.fd(), &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {}
        return k == ssize_t(sizeof commande);
    }

    ImageChargee decoder(const QString& nom, qint64 taille, const Politique& politique, Horloge::time_point limite);

    Descripteur canal;
    Processus processus;
};

ImageChargee ChargeurAPart::Decodeur::decoder(const QString& nom, qint64 taille, const Politique& politique,
                                              Horloge::time_point limite) {
    std::optional<Demande> demande;
    for (;;) {
        protocole::Rapport r;
        if (const Lu lu = lire(canal.fd(), &r, sizeof r, limite); lu != Lu::ok) {
            return refus(nom, raison_de_la_fin(processus, lu, limite));
        }
        if (r.type == protocole::Type::taille) {
            // La politique du jeu, pour une taille vraisemblable seulement.
            if (!limites::dimensions_acceptables(r.largeur, r.hauteur)) return refus(nom, echoue);
            demande = demander(politique, QSize(int(r.largeur), int(r.hauteur)));
            const protocole::Reponse reponse{demande->taille.width(), demande->taille.height(), qint32(demande->filtre),
                                             demande->densite};
            if (!ecrire(canal.fd(), &reponse, sizeof reponse)) {
                return refus(nom, raison_de_la_fin(processus, Lu::fin, limite));
            }
        } else if (r.type == protocole::Type::refus) {
            if (r.octets_detail > protocole::octets_detail_max || r.echec < int(Echec::pas_une_image) ||
                r.echec > int(Echec::taille_voulue)) {
                return refus(nom, echoue);
            }
            QByteArray detail(qsizetype(r.octets_detail), Qt::Uninitialized);
            if (const Lu lu = lire(canal.fd(), detail.data(), detail.size(), limite); lu != Lu::ok) {
                return refus(nom, raison_de_la_fin(processus, lu, limite));
            }
            Decodage d = Decodage::refus(Echec(r.echec), QString::fromUtf8(detail));
            d.largeur = r.largeur;
            d.hauteur = r.hauteur;
            return refus(nom, raison(d, taille));
        } else if (r.type == protocole::Type::image) {
            // Exactement l'image demandée, au format de rendu du jeu : rien d'autre n'est pris.
            const auto format = QImage::Format(r.format);
            if (!demande || QSize(int(r.largeur), int(r.hauteur)) != demande->taille || r.densite != demande->densite ||
                (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32)) {
                return refus(nom, echoue);
            }
            QImage image(demande->taille, format);
            if (image.isNull()) return refus(nom, raison(Decodage::refus(Echec::memoire), taille));
            if (const Lu lu = lire(canal.fd(), image.bits(), image.sizeInBytes(), limite); lu != Lu::ok) {
                return refus(nom, raison_de_la_fin(processus, lu, limite));
            }
            image.setDevicePixelRatio(demande->densite);
            if (r.srgb) image.setColorSpace(QColorSpace::SRgb);
            ImageChargee c;
            c.image = std::move(image);
            c.entiere = QSize(r.entiere_largeur, r.entiere_hauteur);
            return c;
        } else {
            return refus(nom, echoue);
        }
    }
}

ChargeurAPart::ChargeurAPart() = default;
ChargeurAPart::~ChargeurAPart() = default;

void ChargeurAPart::preparer() {
    if (!en_attente_) en_attente_ = Decodeur::lancer();
}

ImageChargee ChargeurAPart::charger(const CheminNatif& chemin, const Politique& politique,
                                    std::chrono::milliseconds delai) {
    if (chemin.vide()) {
        ImageChargee r;
        r.erreur = QStringLiteral("Aucun fichier d'image n'a été choisi.");
        return r;
    }
    const QString nom = chemin.nom_du_fichier();
    QFile fichier;
    if (const QString pourquoi = ouvrir_image(chemin, fichier); !pourquoi.isEmpty()) {
        return refus(nom, pourquoi);
    }
    const QByteArray suffixe = QFileInfo(nom).suffix().toLower().toLatin1();

    // Celui qui attend, s'il est encore là pour prendre le fichier ; sinon un nouveau.
    std::unique_ptr<Decodeur> decodeur = std::move(en_attente_);
    if (!decodeur || !decodeur->confier(fichier.handle(), suffixe)) {
        decodeur = Decodeur::lancer();
        if (!decodeur) return refus(nom, introuvable);
        if (!decodeur->confier(fichier.handle(), suffixe)) return refus(nom, echoue);
    }
    const qint64 taille = fichier.size();
    fichier.close();
    return decodeur->decoder(nom, taille, politique, Horloge::now() + delai);
}

}  // namespace taquin
