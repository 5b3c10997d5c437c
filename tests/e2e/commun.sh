# shellcheck shell=bash disable=SC2317
# (SC2317: the small conditions here are run by attendre.)
# Shared by the end-to-end cases (sourced by lancer_cas.sh): a private X
# server, the game in it, the player's gestures, and checks on screenshots.
#
# Needs TAQUIN (the game), VERIFIER (verifier_capture) and TUILES (the tile
# copy of the built-in picture) in the environment.

: "${TAQUIN:?chemin du jeu}" "${VERIFIER:?chemin de verifier_capture}" "${TUILES:?chemin de la copie tuiles}"

# Where the game puts its client area on the screen, and its board inside.
readonly CLIENT_X=107 CLIENT_Y=118
readonly PLATEAU_X=$((CLIENT_X + 27)) PLATEAU_Y=$((CLIENT_Y + 7))
# A place for the pointer away from every window of the game.
readonly NEUTRE_X=1000 NEUTRE_Y=740

TRAVAIL=$(mktemp -d "${TMPDIR:-/tmp}/taquin-e2e.XXXXXX")
mkdir -p "$TRAVAIL/maison" "$TRAVAIL/execution"
chmod 700 "$TRAVAIL/execution"
# Qt keeps the file dialog's history under the home directory: a fresh one
# each run, so that no run sees what another left.
export HOME="$TRAVAIL/maison" XDG_CONFIG_HOME="$TRAVAIL/maison/.config" XDG_RUNTIME_DIR="$TRAVAIL/execution"
unset QT_QPA_PLATFORM QT_STYLE_OVERRIDE QT_SCALE_FACTOR WAYLAND_DISPLAY SESSION_MANAGER

PID_XVFB=""
PID_JEU=""
FENETRE=""
CAPTURE="$TRAVAIL/capture.png"

nettoyer() {
    local statut=$?
    set +e
    if [[ -n $PID_JEU ]]; then kill "$PID_JEU" 2>/dev/null; wait "$PID_JEU" 2>/dev/null; fi
    if [[ -n $PID_XVFB ]]; then kill "$PID_XVFB" 2>/dev/null; wait "$PID_XVFB" 2>/dev/null; fi
    if ((statut == 0)); then
        rm -rf "$TRAVAIL"
    else
        echo "(captures et journaux gardés dans $TRAVAIL)" >&2
    fi
}
trap nettoyer EXIT
trap 'exit 130' INT TERM

DEBUT_MS=$(($(date +%s%N) / 1000000))
etape() { printf -- '-- [%5.1f s] %s\n' "$(($(date +%s%N) / 1000000 - DEBUT_MS))e-3" "$*"; }

echec() {
    echo "ÉCHEC : $*" >&2
    [[ -f $TRAVAIL/jeu.log ]] && sed 's/^/   jeu : /' "$TRAVAIL/jeu.log" >&2
    exit 1
}

maintenant_ms() { echo $(($(date +%s%N) / 1000000)); }

# attendre SECONDES COMMANDE...: runs the command until it succeeds; fails
# after the delay. Only a guard against a hang: conditions are polled.
attendre() {
    local fin=$(($(maintenant_ms) + $1 * 1000))
    shift
    until "$@"; do
        (($(maintenant_ms) < fin)) || return 1
        sleep 0.05
    done
}

demarrer_xvfb() {
    # No reset when the last client leaves: the game is started again in
    # the same server, and a client connecting during a reset is refused.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$TRAVAIL/ecran" 2>"$TRAVAIL/xvfb.log" &
    PID_XVFB=$!
    # The server writes its display number once it takes clients.
    attendre 15 grep -q '^[0-9][0-9]*$' "$TRAVAIL/ecran" || echec "Xvfb ne démarre pas : $(cat "$TRAVAIL/xvfb.log")"
    DISPLAY=":$(head -n1 "$TRAVAIL/ecran")"
    export DISPLAY
    etape "Xvfb sur $DISPLAY"
}

fenetre_visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
est_visible() { [[ -n $(fenetre_visible "$1") ]]; }

# Whether process $1 has ended (gone or a zombie waiting for us).
processus_fini() {
    [[ ! -e /proc/$1/stat ]] || [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) == Z ]]
}

# Starts the game and waits for its window to be mapped.
demarrer_jeu() {
    "$TAQUIN" >"$TRAVAIL/jeu.log" 2>&1 &
    PID_JEU=$!
    fenetre_ou_fin() { est_visible '^Form1$' || processus_fini "$PID_JEU"; }
    attendre 20 fenetre_ou_fin || echec "la fenêtre Form1 n'apparaît pas"
    ! processus_fini "$PID_JEU" || echec "le jeu s'arrête au démarrage"
    FENETRE=$(fenetre_visible '^Form1$')
    etape "jeu lancé (pid $PID_JEU), fenêtre $FENETRE"
}

# ---- Screenshots ---------------------------------------------------------------

capturer() { import -window root "$CAPTURE"; }

# Keeps the current screenshot under a name, for the report of a failure
# and for comparisons.
garder() { cp "$CAPTURE" "$TRAVAIL/$1.png"; }

# plateau_est IMAGE LIGNES COLONNES [options of verifier_capture plateau]:
# whether a fresh screenshot shows that board. The last verdict stays in
# $TRAVAIL/verdict.
plateau_est() {
    capturer
    "$VERIFIER" plateau "$CAPTURE" "$@" >"$TRAVAIL/verdict" 2>&1
}

# attendre_plateau IMAGE LIGNES COLONNES [options]: polls screenshots until
# they show that board; on failure, says what the last one showed.
attendre_plateau() {
    if ! attendre 15 plateau_est "$@"; then
        garder "dernier-plateau"
        sed 's/^/   /' "$TRAVAIL/verdict" >&2
        echec "le plateau attendu n'apparaît pas ($*)"
    fi
}

# Arrangement the last verdict read, as "-,1,2,...".
disposition_lue() { sed -n 's/^disposition : //p' "$TRAVAIL/verdict"; }

# ---- Geometry ------------------------------------------------------------------

# geometrie ID: "x y largeur hauteur" of a window on the screen.
geometrie() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { l = $NF } /^ *Height:/ { h = $NF }
        END { print x, y, l, h }'
}

# bornes_taille ID: "min_l min_h max_l max_h" from WM_NORMAL_HINTS.
bornes_taille() {
    xprop -id "$1" WM_NORMAL_HINTS | awk '
        /minimum size:/ { split($0, a, ": "); split(a[2], m, " by "); minl = m[1]; minh = m[2] }
        /maximum size:/ { split($0, a, ": "); split(a[2], m, " by "); maxl = m[1]; maxh = m[2] }
        END { print minl + 0, minh + 0, maxl + 0, maxh + 0 }'
}

# Views are placed in twips (15 a pixel) and rounded.
arrondi_twips() { echo $((($1 + 7) / 15)); }

# centre_case I J LARG HAUT: the screen point at the middle of the view of
# the cell in row I, column J, for cell pictures of LARG x HAUT.
centre_case() {
    local x y
    x=$((PLATEAU_X + $(arrondi_twips $((200 + ($2 - 1) * ($3 + 2) * 15))) + ($3 + 2) / 2))
    y=$((PLATEAU_Y + $(arrondi_twips $((300 + ($1 - 1) * ($4 + 2) * 15))) + ($4 + 2) / 2))
    echo "$x $y"
}

# taille_client LIGNES COLONNES LARG HAUT: "largeur hauteur" of the window
# below its menu bar: the board frame and 1000 twips around it.
taille_client() {
    echo "$(arrondi_twips $(($2 * ($3 + 2) * 15 + 400 + 1000))) $(arrondi_twips $(($1 * ($4 + 2) * 15 + 500 + 1000)))"
}

# ---- Gestures ------------------------------------------------------------------

cliquer() { xdotool mousemove "$1" "$2" click 1; }
ecarter_pointeur() { xdotool mousemove "$NEUTRE_X" "$NEUTRE_Y"; }

cliquer_case() {
    local px py
    read -r px py < <(centre_case "$@")
    cliquer "$px" "$py"
}

a_le_clavier() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }

# Gives the keyboard to window $1 (there is no window manager to do it).
donner_clavier() {
    xdotool windowfocus "$1"
    attendre 5 a_le_clavier "$1" || echec "la fenêtre $1 ne prend pas le clavier"
}

# Visible override-redirect windows of the game (its open menus), one
# "id x y largeur hauteur" a line.
menus_ouverts() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^taquin$' 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Override Redirect State: yes' || continue
        echo "$id $(geometrie "$id")"
    done
}

# Id and geometry of an open menu that was not in the list $1.
MENU=""
menu_nouveau() {
    local ligne
    while read -r ligne; do
        [[ -z $ligne ]] && continue
        if ! grep -qx -- "$ligne" <<<"$1"; then MENU=$ligne; return 0; fi
    done < <(menus_ouverts)
    return 1
}

# zones_encre X Y L H SENS: the middles of the runs of ink in a rectangle of
# the last screenshot, one a line.
zones_encre() { "$VERIFIER" zones "$CAPTURE" "$@" | awk '{ print $3 }'; }

# ouvrir_menu N: clicks the N-th title of the menu bar (1 Fichier, 2 Options),
# found as the N-th word on the bar, and waits for its menu.
ouvrir_menu() {
    local x y l h barre centres avant
    read -r x y l h < <(geometrie "$FENETRE")
    barre=$((CLIENT_Y - y))
    ((barre > 4)) || echec "pas de barre de menus au-dessus de la zone client (fenêtre en $x,$y)"
    attendre 5 menus_fermes || echec "un menu reste ouvert"
    ecarter_pointeur
    capturer
    mapfile -t centres < <(zones_encre "$x" $((y + 2)) "$l" $((barre - 4)) horizontal)
    ((${#centres[@]} >= $1)) || { garder barre-de-menus; echec "la barre de menus n'a pas $1 titres"; }
    avant=$(menus_ouverts)
    cliquer "${centres[$1 - 1]}" $((y + barre / 2))
    attendre 5 menu_nouveau "$avant" || echec "le menu $1 ne s'ouvre pas"
}

# The middles of the items of the open menu $MENU, once it shows $1 of them.
ELEMENTS=()
lire_elements() {
    local id x y l h
    read -r id x y l h <<<"$MENU"
    capturer
    mapfile -t ELEMENTS < <(zones_encre $((x + 2)) $((y + 3)) $((l - 4)) $((h - 6)) vertical)
    ((${#ELEMENTS[@]} == $1))
}

# choisir N SUR: clicks the N-th of the SUR items of the menu just opened.
choisir() {
    local id x y l h
    attendre 5 lire_elements "$2" || { garder menu; echec "le menu ouvert ne montre pas $2 éléments (${#ELEMENTS[@]})"; }
    read -r id x y l h <<<"$MENU"
    cliquer $((x + l / 2)) "${ELEMENTS[$1 - 1]}"
}

# choisir_sous_menu N SUR: clicks the N-th of SUR items of the menu just
# opened, waits for the submenu it opens, which becomes $MENU.
choisir_sous_menu() {
    local avant
    avant=$(menus_ouverts)
    choisir "$@"
    attendre 5 menu_nouveau "$avant" || echec "le sous-menu ne s'ouvre pas"
}

menus_fermes() { [[ -z $(menus_ouverts) ]]; }

# ---- Arrangements ----------------------------------------------------------------

# glissement_prevu DISPOSITION LIGNES COLONNES I J: the arrangement after a
# click on cell (I, J), by the rules of the game: the run between it and the
# empty cell slides one cell toward the empty cell when both share a row or
# a column, nothing happens otherwise.
glissement_prevu() {
    local -a d
    IFS=, read -r -a d <<<"$1"
    local colonnes=$3 i=$4 j=$5 c vi vj p
    for c in "${!d[@]}"; do [[ ${d[c]} == - ]] && { vi=$((c / colonnes + 1)); vj=$((c % colonnes + 1)); }; done
    if ((i == vi && j != vj)); then
        local pas=$(((j > vj) ? 1 : -1))
        for ((p = vj; p != j; p += pas)); do
            d[(i - 1) * colonnes + p - 1]=${d[(i - 1) * colonnes + p + pas - 1]}
        done
        d[(i - 1) * colonnes + j - 1]=-
    elif ((j == vj && i != vi)); then
        local pas=$(((i > vi) ? 1 : -1))
        for ((p = vi; p != i; p += pas)); do
            d[(p - 1) * colonnes + j - 1]=${d[(p + pas - 1) * colonnes + j - 1]}
        done
        d[(i - 1) * colonnes + j - 1]=-
    fi
    (IFS=,; echo "${d[*]}")
}

# case_vide DISPOSITION COLONNES: "I J" of the empty cell.
case_vide() {
    local -a d
    IFS=, read -r -a d <<<"$1"
    local c
    for c in "${!d[@]}"; do [[ ${d[c]} == - ]] && echo "$((c / $2 + 1)) $((c % $2 + 1))"; done
}
