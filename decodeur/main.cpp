// taquin-decodeur : décode une photo du joueur pour le jeu, dans un processus à part, verrouillé
// avant de lire un octet du fichier. Lancé par le jeu (chargeur/a_part.cpp) avec le fichier déjà
// ouvert et un canal vers lui (chargeur/protocole.h) ; rien d'autre à faire à la main.
#include "chargeur/formats/svg/svg.h"
#include "chargeur/decodage.h"
#include "chargeur/image.h"
#include "chargeur/protocole.h"
#include "verrou.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QThreadPool>

#include <libheif/heif.h>

#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

using namespace taquin;

// Le nombre de processeurs, lu avant le verrou. glibc le lit dans /sys à chaque appel de
// get_nprocs (donc de std::thread::hardware_concurrency, que les lecteurs demandent pour
// partager leur travail entre des fils) : une ouverture de fichier, que le verrou interdit.
// Ces deux définitions, dans l'exécutable, passent avant celles de glibc pour toutes les
// bibliothèques.
int processeurs = 1;

bool ecrire(const void* depuis, size_t n) {
    const auto* p = static_cast<const char*>(depuis);
    while (n > 0) {
        const ssize_t k = ::write(protocole::fd_canal, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

bool lire(void* vers, size_t n) {
    auto* p = static_cast<char*>(vers);
    while (n > 0) {
        const ssize_t k = ::read(protocole::fd_canal, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// Ce que les bibliothèques chargeraient à la demande, chargé avant le verrou : les greffons
// d'images de Qt (chacun avec sa bibliothèque), le réservoir de fils de Qt (les conversions et
// mises à l'échelle d'images s'y partagent), l'initialisation de libheif, les polices et les
// modules de librsvg (sur ce fil-ci, celui qui dessinera) ; et les arènes de malloc bornées
// (verrou.h).
void preparer() {
    ::mallopt(M_ARENA_MAX, verrou::arenes);
    // Pas std::thread::hardware_concurrency : elle passe par get_nprocs, celle d'ici.
    cpu_set_t permis;
    if (::sched_getaffinity(0, sizeof permis, &permis) == 0) processeurs = std::max(1, CPU_COUNT(&permis));
    QImageReader::supportedImageFormats();
    QThreadPool::globalInstance();
    heif_init(nullptr);
    preparer_svg();
    // glibc lit /proc/sys/vm/overcommit_memory la première fois qu'elle rend au système le haut du
    // tas d'un fil (grands BMP, décodeurs à plusieurs fils) : un fil l'y amène ici, une fois.
    std::thread([] {
        std::vector<void*> blocs;
        for (int i = 0; i < 32; ++i)
            blocs.push_back(std::malloc(64 << 10));
        for (void* b : blocs)
            std::free(b);
    }).join();
    // Le fuseau horaire, lu une fois ici : une date mise en heure locale (celle d'un profil ICC
    // que l'on fabrique, par exemple) ouvrirait sinon /etc/localtime après le verrou.
    ::tzset();
}

// Attend du jeu la Commande et le fichier, qu'il met à sa place. Faux si le jeu n'en confie pas.
bool recevoir(QByteArray& suffixe) {
    protocole::Commande commande{};
    iovec morceau{&commande, sizeof commande};
    alignas(cmsghdr) char controle[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &morceau;
    message.msg_iovlen = 1;
    message.msg_control = controle;
    message.msg_controllen = sizeof controle;
    ssize_t k;
    while ((k = ::recvmsg(protocole::fd_canal, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {}
    const cmsghdr* c = CMSG_FIRSTHDR(&message);
    if (k != ssize_t(sizeof commande) || !c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS ||
        c->cmsg_len != CMSG_LEN(sizeof(int))) {
        return false;
    }
    int fichier;
    std::memcpy(&fichier, CMSG_DATA(c), sizeof fichier);
    if (fichier != protocole::fd_fichier) {
        if (::dup2(fichier, protocole::fd_fichier) < 0) return false;
        ::close(fichier);
    }
    commande.suffixe[sizeof commande.suffixe - 1] = 0;
    suffixe = QByteArray(commande.suffixe);
    return true;
}

// Les conduites fautives que les essais commandent (protocole::variable_essai).
void mal_se_conduire(const QByteArray& essai) {
    if (essai == "plantage") {
        std::raise(SIGSEGV);
    } else if (essai == "boucle") {
        volatile unsigned tours = 0;
        for (;;)
            tours = tours + 1;
    } else if (essai == "attente") {
        for (;;)
            ::sleep(1000);
    } else if (essai == "memoire") {
        // Sans fin : seule la limite d'espace d'adressage l'arrête (std::bad_alloc).
        std::vector<char*> blocs;
        for (;;) {
            blocs.push_back(new char[64 << 20]);
            blocs.back()[0] = 1;
        }
    } else if (essai == "ouvrir") {
        ::open("/etc/passwd", O_RDONLY);
    } else if (essai == "socket") {
        ::socket(AF_INET, SOCK_STREAM, 0);
    } else if (essai == "executer") {
        char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execv("/bin/true", arguments);
    }
}

Demande demande_du_jeu(QSize entiere) {
    protocole::Rapport r{protocole::Type::taille};
    r.largeur = entiere.width();
    r.hauteur = entiere.height();
    protocole::Reponse reponse;
    if (!ecrire(&r, sizeof r) || !lire(&reponse, sizeof reponse)) ::_exit(1);  // le jeu n'attend plus
    return Demande{QSize(reponse.largeur, reponse.hauteur),
                   reponse.filtre == int(Filtre::pixels_repetes) ? Filtre::pixels_repetes : Filtre::lisse,
                   reponse.densite};
}

void rendre(const Decodage& d) {
    protocole::Rapport r{d.ok() ? protocole::Type::image : protocole::Type::refus};
    if (d.ok()) {
        r.largeur = d.image.width();
        r.hauteur = d.image.height();
        r.entiere_largeur = d.entiere.width();
        r.entiere_hauteur = d.entiere.height();
        r.format = qint32(d.image.format());
        r.srgb = d.image.colorSpace().isValid() ? 1 : 0;
        r.densite = d.image.devicePixelRatio();
        if (ecrire(&r, sizeof r)) ecrire(d.image.constBits(), size_t(d.image.sizeInBytes()));
        return;
    }
    const QByteArray detail = d.detail.toUtf8().left(int(protocole::octets_detail_max));
    r.echec = qint32(d.echec);
    r.largeur = d.largeur;
    r.hauteur = d.hauteur;
    r.octets_detail = quint32(detail.size());
    if (ecrire(&r, sizeof r)) ecrire(detail.constData(), size_t(detail.size()));
}

}  // namespace

extern "C" int get_nprocs() { return processeurs; }
extern "C" int get_nprocs_conf() { return processeurs; }

int main() {
    // Le décodeur ne survit pas au jeu ; il n'a que les descripteurs que le jeu lui donne.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close_range(protocole::fd_fichier, protocole::fd_fichier, 0);
    ::close_range(protocole::fd_canal + 1, ~0U, 0);
    const QByteArray essai = qgetenv(protocole::variable_essai);

    preparer();
    QByteArray suffixe;
    if (!recevoir(suffixe)) return 0;  // le jeu a fini sans lui confier de photo
    if (!verrou::verrouiller()) {
        std::perror("taquin-decodeur : verrou");
        return 1;
    }
    Decodage d;
    try {
        if (!essai.isEmpty()) mal_se_conduire(essai);
        QFile fichier;
        if (!fichier.open(protocole::fd_fichier, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            d = Decodage::refus(Echec::lecture);
        } else {
            d = decoder_ouvert(fichier, suffixe, demande_du_jeu);
        }
    } catch (const std::bad_alloc&) {
        d = Decodage::refus(Echec::memoire);
    }
    rendre(d);
    // Rien à ranger : le jeu a ses pixels, et le processus finit tel quel.
    ::_exit(0);
}
