// Le décodeur à part (taquin-decodeur) vu du jeu : une photo passée par lui rend exactement ce
// que rend le chargeur en ligne ; verrouillé, il est tué sur tout appel interdit ; et quoi qu'il
// fasse de travers, le jeu n'en reçoit qu'un refus en français, puis charge la photo suivante.
#include "decodeur/verrou.h"
#include "chargeur/a_part.h"
#include "chargeur/chemin_natif.h"
#include "chargeur/image.h"
#include "chargeur/protocole.h"
#include "fabrique_gif.h"
#include "fabrique_heif.h"
#include "fabrique_photos.h"
#include "fabrique_webp.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace taquin {
namespace {

// Returns an empty array when the file cannot be opened, so a missing JXL sample stops at
// ASSERT_FALSE(isEmpty) instead of comparing two failures.
QByteArray lire_fichier(const char* chemin) {
    QFile f(QString::fromUtf8(chemin));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using namespace std::chrono_literals;

// Builds a deterministic gradient: red grows with x, green with y, blue is (x ^ y) & 255. With
// alpha, opacity runs 64 + x % 128, so it varies across the row. For a width of 120 at x = 60, red
// is 60 * 255 / 120 = 127 and alpha is 124.
QImage motif(int largeur, int hauteur, bool alpha = false) {
    QImage image(largeur, hauteur, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x)
            image.setPixel(x, y,
                           qRgba(x * 255 / largeur, y * 255 / hauteur, (x ^ y) & 255, alpha ? 64 + x % 128 : 255));
    return image;
}

// Reads /proc/<pid>/<quoi> as Latin-1 text. It yields an empty string once the process or the
// entry is gone, and the polling loops treat that as not yet in the awaited state.
QString lire_proc(pid_t pid, const char* quoi) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(quoi)));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}
QString lire_etat(pid_t pid) { return lire_proc(pid, "status"); }

class Decodeur : public ::testing::Test {
protected:
    // Écrit `octets` sous `nom` dans le dossier de l'essai ; rend son chemin.
    QString ecrire(const QString& nom, const QByteArray& octets) {
        const QString chemin = dossier_.filePath(nom);
        QFile f(chemin);
        // A failed open is only reported, and the path is still returned, so the load that follows
        // fails with an error rather than the test aborting.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(octets);
        return chemin;
    }
    // The name photo.png is fixed because the expected error messages below quote it literally.
    QString photo() { return ecrire(QStringLiteral("photo.png"), essai::photo_qt(motif(64, 48), "png")); }

    // Each test gets a fresh temporary directory, removed with the fixture, so files written by
    // one case never reach another test.
    QTemporaryDir dossier_;
    // One loader serves every case of a test, so later loads in the same test show that it
    // recovers after a decoder has failed.
    ChargeurAPart chargeur_;
};

// La politique d'une fenêtre : moitié de la taille entière, lissée, sur un écran deux fois dense.
Demande moitie(QSize entiere) { return Demande{entiere / 2, Filtre::lisse, 2}; }

// Every sample is loaded by the in-process loader and through the separate decoder, under the
// default policy and under moitie. A 120×80 picture is asked at 60×40, smoothed, at ratio 2.
TEST_F(Decodeur, RendLaMemeImageQueLeChargeurEnLigne) {
    const QImage opaque = motif(120, 80), transparente = motif(120, 80, true);
    const struct {
        const char* nom;
        QByteArray octets;
    } cas[] = {
        {"photo.bmp", essai::photo_qt(opaque, "bmp")},
        {"photo.png", essai::photo_qt(transparente, "png")},
        {"photo.jpg", essai::photo_qt(opaque, "jpeg", QColorSpace::DisplayP3, 6)},
        {"photo.ppm", essai::photo_qt(opaque, "ppm")},
        {"photo.heic", essai::heif_de(opaque, {})},
        {"photo.avif", essai::heif_de(transparente, {.avif = true, .alpha = true})},
        {"photo.webp", essai::webp_de(opaque, {})},
        {"photo.gif",
         essai::Gif{.canevas = {40, 30},
                    .palette = essai::palette_variee(16),
                    .images = {{.largeur = 40, .hauteur = 30, .indices = essai::indices_varies(40, 30, 16)}}}
             .octets()},
        {"photo.tif", essai::photo_qt(opaque, "tiff")},
        // Un dessin avec du texte et une image intégrée : polices et modules prêts avant le verrou.
        {"dessin.svg",
         "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'><rect width='120' height='50' "
         "fill='#3a6'/><text x='4' y='40' font-size='20' font-family='sans-serif'>Taquin été</text>"
         "<image x='90' y='50' width='30' height='30' href='data:image/png;base64,"
         "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='/>"
         "</svg>"},
        // Un flou : librsvg le calcule sur les fils de rayon, prêts avant le verrou eux aussi.
        {"flou.svg",
         "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='90'><filter id='f'><feGaussianBlur "
         "stdDeviation='12'/></filter><rect width='160' height='90' fill='#235'/><circle cx='100' cy='40' r='30' "
         "fill='#f0a030' filter='url(#f)'/></svg>"},
        {"photo.jxl", lire_fichier(TAQUIN_SOURCES "/chargeur/formats/jxl/echantillons/alpha.jxl")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // An empty sample would make both loaders fail alike, so it is rejected first.
        ASSERT_FALSE(c.octets.isEmpty());
        const QString chemin = ecrire(QString::fromLatin1(c.nom), c.octets);
        for (const Politique& politique : {Politique{}, Politique{moitie}}) {
            const ImageChargee en_ligne = charger_image(chemin, politique);
            const ImageChargee a_part = chargeur_.charger(CheminNatif(chemin), politique);
            ASSERT_TRUE(en_ligne.ok()) << qPrintable(en_ligne.erreur);
            ASSERT_TRUE(a_part.ok()) << qPrintable(a_part.erreur);
            // QImage equality covers size, format and pixels but not device pixel ratio or colour
            // space, hence the two separate checks.
            EXPECT_EQ(a_part.image, en_ligne.image);  // taille, format, pixels
            EXPECT_EQ(a_part.image.devicePixelRatio(), en_ligne.image.devicePixelRatio());
            EXPECT_EQ(a_part.image.colorSpace(), en_ligne.image.colorSpace());
            EXPECT_EQ(a_part.entiere, en_ligne.entiere);
        }
    }
}

// Failures must give the very same French message as the in-process loader, not just any failure.
TEST_F(Decodeur, RefuseCommeLeChargeurEnLigne) {
    const QByteArray png = essai::photo_qt(motif(64, 48), "png");
    const struct {
        const char* nom;
        QByteArray octets;
    } cas[] = {
        {"tronquee.png", png.left(png.size() / 2)},
        {"texte.jpg", "pas une image du tout"},
        {"vide.bmp", ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin = ecrire(QString::fromLatin1(c.nom), c.octets);
        const ImageChargee a_part = chargeur_.charger(CheminNatif(chemin));
        EXPECT_FALSE(a_part.ok());
        EXPECT_EQ(a_part.erreur, charger_image(chemin).erreur);
    }
    // A missing file fails before any decoder is involved, and its message must still match.
    EXPECT_EQ(chargeur_.charger(CheminNatif(dossier_.filePath(QStringLiteral("absente.png")))).erreur,
              charger_image(dossier_.filePath(QStringLiteral("absente.png"))).erreur);
}

// Pose la conduite fautive du décodeur pour la durée d'un cas.
class Conduite {
public:
    // Sets the misbehaviour variable in this process's environment for the object's lifetime and
    // removes it on destruction, so a case cannot leak its misbehaviour into the next load.
    explicit Conduite(const char* essai) { qputenv(protocole::variable_essai, essai); }
    ~Conduite() { qunsetenv(protocole::variable_essai); }
};

// Each misbehaviour must end in a refusal with a fixed reason. Memory exhaustion and timeouts get
// their own wording; every other failure shares one.
TEST_F(Decodeur, LeJeuSurvitATouteConduiteFautive) {
    const QString chemin = photo();
    const QString nom = QStringLiteral("Impossible d'ouvrir «\u00A0photo.png\u00A0»\u00A0: ");
    const struct {
        const char* essai;
        const char* raison;
        std::chrono::milliseconds delai;
    } cas[] = {
        {"plantage", "le décodage de l'image a échoué", delai_decodage},
        {"ouvrir", "le décodage de l'image a échoué", delai_decodage},
        {"socket", "le décodage de l'image a échoué", delai_decodage},
        {"executer", "le décodage de l'image a échoué", delai_decodage},
        {"memoire", "la mémoire manque pour une image de cette taille", delai_decodage},
        {"boucle", "le décodage de l'image a pris trop de temps", 1500ms},
        {"attente", "le décodage de l'image a pris trop de temps", 500ms},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.essai);
        // Sans borne de l'espace d'adressage (construction sous ASan), rien n'arrête l'allocation sans fin.
        if (!verrou::espace_adresses_borne && std::string_view(c.essai) == "memoire") continue;
        {
            // The inner block removes the variable before the follow-up load, which must therefore
            // behave normally.
            const Conduite conduite(c.essai);
            // The third argument is the allowed delay. The looping and waiting cases get short
            // ones, 1500 ms and 500 ms, so the timeout fires quickly.
            const ImageChargee r = chargeur_.charger(CheminNatif(chemin), {}, c.delai);
            EXPECT_FALSE(r.ok());
            // The expected text is the prefix, the reason and a final period. The prefix puts
            // non-breaking spaces inside the guillemets and before the colon.
            EXPECT_EQ(r.erreur, nom + QString::fromUtf8(c.raison) + QLatin1Char('.'));
        }
        // La photo suivante passe, par un décodeur neuf.
        EXPECT_TRUE(chargeur_.charger(CheminNatif(chemin)).ok());
    }
}

TEST_F(Decodeur, DecodeurIntrouvable) {
    const QString chemin = photo();
    // The previous value is restored right after the single load, before any assertion can stop
    // the test, so the next load finds the real decoder again.
    const QByteArray vrai = qgetenv("TAQUIN_DECODEUR");
    qputenv("TAQUIN_DECODEUR", QFile::encodeName(dossier_.filePath(QStringLiteral("absent"))));
    const ImageChargee r = chargeur_.charger(CheminNatif(chemin));
    qputenv("TAQUIN_DECODEUR", vrai);
    EXPECT_EQ(r.erreur, QStringLiteral("Impossible d'ouvrir «\u00A0photo.png\u00A0»\u00A0: le décodeur d'images du "
                                       "jeu est introuvable."));
    EXPECT_TRUE(chargeur_.charger(CheminNatif(chemin)).ok());
}

// Les processus fils de celui-ci.
std::vector<pid_t> enfants() {
    // A child started from another thread is listed under that thread's own children file, so
    // every task of this process is scanned. Blank pieces left by the separators are skipped.
    std::vector<pid_t> pids;
    for (const QString& fil : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/children").arg(fil));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& pid : f.readAll().split(' '))
            if (!pid.trimmed().isEmpty()) pids.push_back(pid_t(pid.trimmed().toInt()));
    }
    return pids;
}

TEST_F(Decodeur, DecodeurEnAttenteDisparu) {
    // Celui qui attendait la photo a été tué, ou arrêté puis tué : un autre la prend.
    const QString chemin = photo();
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        // preparer() starts a decoder ahead of time, and it is expected to be the only child. The
        // wait below polls up to 500 × 10 ms for it to become a zombie.
        chargeur_.preparer();
        const std::vector<pid_t> pids = enfants();
        ASSERT_EQ(pids.size(), 1u);
        ::kill(pids[0], signal);
        // Qu'il soit bien mort avant que le fichier lui soit confié.
        for (int i = 0; i < 500 && !lire_etat(pids[0]).contains(QLatin1String("State:\tZ")); ++i)
            std::this_thread::sleep_for(10ms);
        // The load must notice that the prepared decoder is dead and use a new one.
        EXPECT_TRUE(chargeur_.charger(CheminNatif(chemin)).ok());
        // After the load no child remains, so the decoder that served the photo has been reaped as
        // well.
        EXPECT_TRUE(enfants().empty());  // aucun décodeur ne survit à sa photo
    }
}

// Un décodeur lancé à la main, à qui le fichier est confié comme le jeu le fait.
class DecodeurLance {
public:
    // Starts the decoder with one end of a Unix socket pair as protocole::fd_canal and this
    // environment plus the misbehaviour variable. It then sends a Commande naming "png", carrying
    // the open file as SCM_RIGHTS ancillary data.
    DecodeurLance(const char* essai, const QString& chemin) {
        int paire[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paire), 0);
        canal_ = paire[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 clears close-on-exec on the target, so the channel survives exec in the child while
        // the original paire[1] does not.
        posix_spawn_file_actions_adddup2(&actions, paire[1], protocole::fd_canal);
        const QByteArray exe = chemin_du_decodeur();
        const QByteArray variable = QByteArray(protocole::variable_essai) + '=' + essai;
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        env.push_back(const_cast<char*>(variable.constData()));
        env.push_back(nullptr);
        char* arguments[] = {const_cast<char*>(exe.constData()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, exe.constData(), &actions, nullptr, arguments, env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(paire[1]);

        // Opened read-only. The descriptor is closed here after sending, since the receiver gets
        // its own copy through the socket.
        const int fichier = ::open(QFile::encodeName(chemin).constData(), O_RDONLY | O_CLOEXEC);
        protocole::Commande commande{"png"};
        iovec morceau{&commande, sizeof commande};
        // The control buffer is aligned for cmsghdr and sized by CMSG_SPACE for exactly one int
        // descriptor.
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
        // MSG_NOSIGNAL makes a send to an already dead decoder return an error instead of raising
        // SIGPIPE in the test process. The whole command must go out in one call.
        EXPECT_EQ(::sendmsg(canal_, &message, MSG_NOSIGNAL), ssize_t(sizeof commande));
        ::close(fichier);
    }
    // Kills and reaps the decoder only if attendre() has not already reaped it.
    ~DecodeurLance() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(canal_);
    }
    pid_t pid() const { return pid_; }
    // Blocks until the decoder exits and marks it reaped, so the destructor never signals a pid
    // that may have been reused.
    int attendre() {
        int statut = 0;
        ::waitpid(pid_, &statut, 0);
        pid_ = -1;
        return statut;
    }

private:
    pid_t pid_ = -1;
    int canal_ = -1;
};

TEST_F(Decodeur, LeVerrouTueSurToutAppelInterdit) {
    const QString chemin = photo();
    // These misbehaviours perform calls the filter forbids. WIFSIGNALED with SIGSYS is how the
    // kernel reports a seccomp kill.
    for (const char* essai : {"ouvrir", "socket", "executer"}) {
        SCOPED_TRACE(essai);
        DecodeurLance d(essai, chemin);
        const int statut = d.attendre();
        ASSERT_TRUE(WIFSIGNALED(statut));
        EXPECT_EQ(WTERMSIG(statut), SIGSYS);
    }
}

TEST_F(Decodeur, VerrouilleAvantDeLireLePremierOctet) {
    DecodeurLance d("attente", photo());
    // Le verrou est posé dès le fichier reçu ; le décodeur attend alors sans rien lire.
    QString etat;
    // "Seccomp: 2" in /proc status means a filter is in force. The loop polls up to 500 × 10 ms.
    for (int i = 0; i < 500 && !etat.contains(QLatin1String("Seccomp:\t2")); ++i) {
        std::this_thread::sleep_for(10ms);
        etat = lire_proc(d.pid(), "status");
    }
    EXPECT_TRUE(etat.contains(QLatin1String("Seccomp:\t2"))) << qPrintable(etat);
    // no_new_privs must be set for an unprivileged process to install a seccomp filter.
    EXPECT_TRUE(etat.contains(QLatin1String("NoNewPrivs:\t1")));
    const QString limites = lire_proc(d.pid(), "limits");
    for (const char* limite : {"Max address space", "Max cpu time", "Max core file size", "Max open files"}) {
        SCOPED_TRACE(limite);
        // The address-space limit is skipped when the build cannot bound it, as in the memory case
        // above.
        if (!verrou::espace_adresses_borne && std::string_view(limite) == "Max address space") continue;
        // Keeps the first line of the limits table naming this limit, with whitespace collapsed
        // for the "unlimited" check.
        const QString ligne = limites.split(QLatin1Char('\n')).filter(QLatin1String(limite)).value(0).simplified();
        EXPECT_FALSE(ligne.isEmpty());
        EXPECT_FALSE(ligne.contains(QLatin1String("unlimited"))) << qPrintable(ligne);
    }
    // Ses seuls descripteurs : les trois standard, le fichier et le canal.
    QStringList descripteurs =
        QDir(QStringLiteral("/proc/%1/fd").arg(d.pid())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    // Names are sorted as strings, which orders single digits correctly, so the comparison ignores
    // directory order.
    std::sort(descripteurs.begin(), descripteurs.end());
    EXPECT_EQ(descripteurs, (QStringList{"0", "1", "2", "3", "4"}));
}

}  // namespace
}  // namespace taquin
