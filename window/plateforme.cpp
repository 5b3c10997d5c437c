#include "plateforme.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace taquin {

namespace {

std::string variable_du_systeme(const char* nom) {
    const char* v = std::getenv(nom);
    return v ? v : "";
}

// La connexion d'essai qui a réussi, gardée ouverte jusqu'à ce que Qt tienne la sienne
// (~GardeOuverture) : un serveur X lancé sans -noreset (Xvfb, xinit, un serveur imbriqué)
// se réinitialise au départ de son dernier client, et il fermerait sans un mot la
// connexion de Qt arrivée pendant qu'il traite ce départ.
xcb_connection_t* sonde = nullptr;

// Une vraie connexion, comme celle du greffon xcb : un serveur absent, muet ou
// qui refuse le client (autorisation) ne répond pas. Un serveur qui se réinitialise
// au moment où le jeu arrive (le dernier client d'avant vient de partir, comme le
// xsetroot d'un .xinitrc) ferme aussi la connexion : elle est retentée deux fois,
// après ce temps-là, avant de conclure.
// libxcb écrit la raison d'un refus du serveur (en anglais) sur la sortie
// d'erreur : elle est écartée le temps de l'essai, la phrase du jeu la remplace.
bool serveur_x_du_systeme(const std::string& ecran) {
    std::fflush(stderr);
    const int erreurs = dup(STDERR_FILENO);
    const int vide = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (vide >= 0) dup2(vide, STDERR_FILENO);
    xcb_connection_t* c = nullptr;
    for (const int attente_ms : {0, 50, 200}) {
        if (attente_ms > 0) usleep(useconds_t(attente_ms) * 1000);
        c = xcb_connect(ecran.c_str(), nullptr);
        if (xcb_connection_has_error(c) == 0) break;
        xcb_disconnect(c);
        c = nullptr;
    }
    if (erreurs >= 0) {
        dup2(erreurs, STDERR_FILENO);
        close(erreurs);
    }
    if (vide >= 0) close(vide);
    if (!c) return false;
    if (sonde) xcb_disconnect(sonde);
    sonde = c;
    return true;
}

// Le compositeur écoute sur une prise Unix : un chemin absolu, ou un nom dans XDG_RUNTIME_DIR.
bool compositeur_du_systeme(const std::string& nom) {
    std::string chemin = nom;
    if (nom.empty() || nom.front() != '/') {
        const std::string dossier = variable_du_systeme("XDG_RUNTIME_DIR");
        if (dossier.empty()) return false;
        chemin = dossier + "/" + (nom.empty() ? std::string("wayland-0") : nom);
    }
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    if (chemin.size() >= sizeof adresse.sun_path) return false;
    chemin.copy(adresse.sun_path, chemin.size());
    const int prise = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (prise < 0) return false;
    const bool ok = connect(prise, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) == 0;
    close(prise);
    return ok;
}

// Les greffons de plateforme Wayland de Qt (paquet qt6-wayland), là où Qt les cherche.
bool greffon_wayland_du_systeme() {
    QStringList dossiers{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    for (const QString& d : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        dossiers << d;
    for (const QString& d : dossiers)
        if (!QDir(d + QStringLiteral("/platforms"))
                 .entryList({QStringLiteral("libqwayland*.so")}, QDir::Files)
                 .isEmpty())
            return true;
    return false;
}

// Le nom du greffon dans une valeur de QT_QPA_PLATFORM (« xcb », « wayland:options »…).
std::string_view greffon(std::string_view valeur) { return valeur.substr(0, valeur.find(':')); }

}  // namespace

Session session_du_systeme() {
    return {variable_du_systeme, serveur_x_du_systeme, compositeur_du_systeme, greffon_wayland_du_systeme};
}

ChoixPlateforme choisir_plateforme(const Session& s) {
    const std::string choisie = s.variable("QT_QPA_PLATFORM");
    const std::string x = s.variable("DISPLAY");
    std::string wayland = s.variable("WAYLAND_DISPLAY");
    const bool prise_donnee = !s.variable("WAYLAND_SOCKET").empty();
    // Qt cherche wayland-0 quand une session Wayland ne nomme pas son compositeur.
    const bool session_wayland = !wayland.empty() || prise_donnee || s.variable("XDG_SESSION_TYPE") == "wayland";
    if (wayland.empty()) wayland = "wayland-0";

    ChoixPlateforme c;
    const auto x_utilisable = [&] { return !x.empty() && s.serveur_x_repond(x); };
    const auto x_muet = [&] { return "le serveur X « " + x + " » (DISPLAY) ne répond pas"; };
    // Wayland natif : la raison qui l'empêche, ou rien.
    const auto obstacle_wayland = [&]() -> std::string {
        if (!prise_donnee && !s.compositeur_repond(wayland))
            return "le compositeur Wayland « " + wayland + " » (WAYLAND_DISPLAY) ne répond pas";
        if (!s.greffon_wayland()) return "le greffon Wayland de Qt n'est pas installé (paquet qt6-wayland)";
        return {};
    };
    const auto refuser = [&c](const std::string& raison) {
        c.erreur = "aucun écran utilisable : " + raison + ".";
        return c;
    };

    if (!choisie.empty()) {
        // Le choix du joueur : seulement vérifié pour les deux greffons d'un bureau.
        const std::string_view g = greffon(choisie);
        if (g == "xcb") {
            if (x.empty()) return refuser("QT_QPA_PLATFORM demande X11 et DISPLAY n'est pas défini");
            if (!x_utilisable()) return refuser(x_muet());
        } else if (g.starts_with("wayland")) {
            if (const std::string o = obstacle_wayland(); !o.empty()) return refuser(o);
            c.sans_decorations_qt = true;
        }
        return c;
    }
    if (x_utilisable()) {
        c.plateforme = "xcb";  // un bureau X11, ou XWayland sur une session Wayland
        return c;
    }
    if (session_wayland) {
        const std::string o = obstacle_wayland();
        if (o.empty()) {
            c.plateforme = "wayland";
            c.sans_decorations_qt = true;
            return c;
        }
        if (x.empty()) return refuser("cette session Wayland n'a pas XWayland (DISPLAY n'est pas défini) et " + o);
        return refuser(x_muet() + " et " + o);
    }
    if (!x.empty()) return refuser(x_muet());
    return refuser("ni DISPLAY ni WAYLAND_DISPLAY n'est défini");
}

void appliquer(const ChoixPlateforme& choix) {
    if (!choix.plateforme.empty()) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(choix.plateforme));
    // Le joueur qui a choisi une décoration la garde.
    if (choix.sans_decorations_qt && qEnvironmentVariableIsEmpty("QT_WAYLAND_DECORATION") &&
        !qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION"))
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
}

// ---- GardeOuverture -------------------------------------------------------------

namespace {

struct MessageRetenu {
    QtMsgType type;
    std::string categorie, message;
};
std::vector<MessageRetenu> retenus;
QtMessageHandler gestionnaire_precedent = nullptr;

// La raison que donne Qt, sur une ligne : ses avertissements retenus (« could not connect
// to display :1 », « Could not find the Qt platform plugin … »), à défaut la première
// ligne de son abandon.
std::string raison_de_qt(const QString& abandon) {
    QStringList raisons;
    for (const MessageRetenu& m : retenus) {
        if (m.type != QtWarningMsg && m.type != QtCriticalMsg) continue;
        const QString r = QString::fromStdString(m.message).simplified();
        if (!r.isEmpty() && !raisons.contains(r)) raisons << r;
    }
    if (raisons.isEmpty()) raisons << abandon.section(QLatin1Char('\n'), 0, 0).simplified();
    QString r = raisons.join(QStringLiteral(" ; "));
    while (r.endsWith(QLatin1Char('.')))
        r.chop(1);
    return r.toStdString();
}

void retenir(QtMsgType type, const QMessageLogContext& contexte, const QString& message) {
    if (type == QtFatalMsg) {
        // Qt ouvrirait ici sa page de conseils en anglais, puis abandonnerait : la phrase du
        // jeu, puis ce que Qt en dit.
        std::fprintf(stderr,
                     "taquin : aucun écran utilisable : Qt ne peut pas ouvrir la fenêtre (plateforme « %s »). "
                     "Qt : %s.\n",
                     qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("par défaut"))),
                     raison_de_qt(message).c_str());
        std::_Exit(1);
    }
    retenus.push_back({type, contexte.category ? contexte.category : "", message.toStdString()});
}

}  // namespace

GardeOuverture::GardeOuverture() { gestionnaire_precedent = qInstallMessageHandler(retenir); }

GardeOuverture::~GardeOuverture() {
    // Qt tient maintenant sa connexion : celle de l'essai peut partir sans que le serveur se
    // retrouve sans client.
    if (sonde) {
        xcb_disconnect(sonde);
        sonde = nullptr;
    }
    qInstallMessageHandler(gestionnaire_precedent);
    for (MessageRetenu& m : retenus) {
        const QMessageLogContext contexte(nullptr, 0, nullptr, m.categorie.c_str());
        qt_message_output(m.type, contexte, QString::fromStdString(m.message));
    }
    retenus.clear();
}

}  // namespace taquin
