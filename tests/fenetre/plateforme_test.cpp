// Le choix de l'écran au démarrage (plateforme.h), sur des sessions décrites
// par un tableau. (La taille fixe gardée contre le bureau est essayée sous de
// vrais bureaux : tests/sessions.)
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "plateforme.h"

using namespace taquin;

namespace {

// One startup scenario: the environment variables the session sees, how its three probes answer,
// and the expected outcome (platform and Qt decorations when accepted, error text when refused).
struct CasSession {
    const char* nom;
    std::map<std::string, std::string> variables;
    // These answers do not depend on the display name passed in: the X probe returns x_repond for
    // any DISPLAY value, and the compositor probe does the same.
    bool x_repond, compositeur_repond, greffon_wayland;
    // Compared as is when not "-": an empty value is expected when the player's own
    // QT_QPA_PLATFORM is kept.
    std::string plateforme;  // attendue ; "-" : refus
    bool sans_decorations;
    std::string erreur;  // le refus attendu
};

// The lambdas capture c by reference, so the Session is valid only while c lives; each c here is
// an element of the static table below.
Session session(const CasSession& c) {
    return {[&c](const char* nom) {
                // An unset variable reads as an empty string, the same as one set to empty, so the
                // cases cannot tell the two apart.
                const auto it = c.variables.find(nom);
                return it == c.variables.end() ? std::string() : it->second;
            },
            [&c](const std::string&) { return c.x_repond; }, [&c](const std::string&) { return c.compositeur_repond; },
            [&c] { return c.greffon_wayland; }};
}

// The prefix shared by every expected refusal, so that each case only spells out its own reason.
const std::string refus = "aucun écran utilisable : ";

// For example, with both DISPLAY and WAYLAND_DISPLAY set and an answering X server, xcb is
// expected even though the Wayland plugin is present.
const CasSession cas_sessions[] = {
    {"bureau X11", {{"DISPLAY", ":0"}}, true, false, false, "xcb", false, ""},
    {"Wayland avec XWayland : XWayland, même avec le greffon Wayland",
     {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
     true,
     true,
     true,
     "xcb",
     false,
     ""},
    {"Wayland sans XWayland : natif, sans la barre de titre de Qt",
     {{"WAYLAND_DISPLAY", "wayland-0"}},
     false,
     true,
     true,
     "wayland",
     true,
     ""},
    {"XDG_SESSION_TYPE seul : le compositeur par défaut",
     {{"XDG_SESSION_TYPE", "wayland"}},
     false,
     true,
     true,
     "wayland",
     true,
     ""},
    {"XWayland muet : natif", {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "w"}}, false, true, true, "wayland", true, ""},
    {"ni XWayland ni greffon",
     {{"WAYLAND_DISPLAY", "wayland-0"}},
     false,
     true,
     false,
     "-",
     false,
     refus + "cette session Wayland n'a pas XWayland (DISPLAY n'est pas défini) et le greffon Wayland de Qt n'est "
             "pas installé (paquet qt6-wayland)."},
    {"XWayland muet et pas de greffon",
     {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}},
     false,
     true,
     false,
     "-",
     false,
     refus + "le serveur X « :1 » (DISPLAY) ne répond pas et le greffon Wayland de Qt n'est pas installé (paquet "
             "qt6-wayland)."},
    {"compositeur muet",
     {{"WAYLAND_DISPLAY", "wayland-9"}},
     false,
     false,
     true,
     "-",
     false,
     refus + "cette session Wayland n'a pas XWayland (DISPLAY n'est pas défini) et le compositeur Wayland « "
             "wayland-9 » (WAYLAND_DISPLAY) ne répond pas."},
    {"serveur X muet",
     {{"DISPLAY", ":5"}},
     false,
     false,
     false,
     "-",
     false,
     refus + "le serveur X « :5 » (DISPLAY) ne répond pas."},
    {"aucun écran", {}, false, false, false, "-", false, refus + "ni DISPLAY ni WAYLAND_DISPLAY n'est défini."},
    {"choix du joueur : xcb, suivi",
     {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "w"}},
     true,
     true,
     true,
     "",
     false,
     ""},
    {"choix du joueur : xcb sans serveur",
     {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":7"}},
     false,
     false,
     false,
     "-",
     false,
     refus + "le serveur X « :7 » (DISPLAY) ne répond pas."},
    {"choix du joueur : Wayland, suivi sans la barre de titre de Qt",
     {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "w"}},
     true,
     true,
     true,
     "",
     true,
     ""},
    {"choix du joueur : Wayland sans greffon",
     {{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", "w"}},
     false,
     true,
     false,
     "-",
     false,
     refus + "le greffon Wayland de Qt n'est pas installé (paquet qt6-wayland)."},
    {"choix du joueur : une autre plateforme, laissée à Qt",
     {{"QT_QPA_PLATFORM", "offscreen"}},
     false,
     false,
     false,
     "",
     false,
     ""},
};

}  // namespace

TEST(ChoixPlateforme, ChaqueSession) {
    for (const CasSession& c : cas_sessions) {
        // Failures inside the loop are reported under the case name, because every case runs in
        // this single test.
        SCOPED_TRACE(c.nom);
        const ChoixPlateforme choix = choisir_plateforme(session(c));
        // For a refused case only the error text is checked; the platform and decorations fields
        // are left unchecked.
        if (c.plateforme == "-") {
            EXPECT_EQ(choix.erreur, c.erreur);
        } else {
            // An accepted case must carry an empty error, so a platform returned together with a
            // refusal still fails.
            EXPECT_EQ(choix.erreur, "");
            EXPECT_EQ(choix.plateforme, c.plateforme);
            EXPECT_EQ(choix.sans_decorations_qt, c.sans_decorations);
        }
    }
}
