# shellcheck shell=bash disable=SC2317
# (SC2317 : les petites conditions d'ici sont lancées par attendre.)
# De vrais bureaux pour les cas de bout en bout (chargé après ../e2e/commun.sh) :
# weston et mutter en compositeurs Wayland, chacun dans une fenêtre du Xvfb de
# commun.sh et avec son XWayland ; mutter et openbox en gestionnaires de
# fenêtres X11 sur ce Xvfb. Chacun est lancé dans son propre groupe de
# processus, arrêté en entier à la fin.
#
# Deux écrans : ENTREE, le Xvfb, où xdotool bouge le pointeur et où se prennent
# les captures (le compositeur y montre son bureau en (0, 0)) ; DISPLAY, celui
# des fenêtres du jeu (XWayland, ou le Xvfb lui-même en X11).

GROUPES=()  # les groupes de processus lancés ici, du dernier au premier arrêtés
DBUS_PID=""
ENTREE=""
SESSION=""

# Arrête les groupes de processus lancés ici, puis fait le ménage de commun.sh.
nettoyer_session() {
    local statut=$? i g
    set +e
    if [[ -n $PID_JEU ]]; then kill "$PID_JEU" 2>/dev/null; wait "$PID_JEU" 2>/dev/null; PID_JEU=""; fi
    for ((i = ${#GROUPES[@]} - 1; i >= 0; i--)); do
        g=${GROUPES[i]}
        kill -TERM -- "-$g" 2>/dev/null
        wait "$g" 2>/dev/null
        attendre 5 groupe_fini "$g" || kill -KILL -- "-$g" 2>/dev/null
    done
    [[ -n $DBUS_PID ]] && kill "$DBUS_PID" 2>/dev/null
    (exit "$statut")
    nettoyer
}
trap nettoyer_session EXIT

groupe_fini() { ! pgrep -g "$1" >/dev/null; }

# lancer_groupe JOURNAL COMMANDE... : la commande en tâche de fond, dans son
# propre groupe de processus ; son numéro dans $DERNIER.
DERNIER=""
lancer_groupe() {
    local journal=$1
    shift
    setsid "$@" >"$journal" 2>&1 </dev/null &
    DERNIER=$!
    GROUPES+=("$DERNIER")
}

# Un bus de session D-Bus, que mutter demande.
demarrer_dbus() {
    local adresse
    adresse=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=3 3>"$TRAVAIL/dbus.pid") ||
        echec "dbus-daemon ne démarre pas"
    attendre 5 grep -q '^[0-9]' "$TRAVAIL/dbus.pid" || echec "dbus-daemon ne dit pas son numéro"
    DBUS_PID=$(head -n1 "$TRAVAIL/dbus.pid")
    export DBUS_SESSION_BUS_ADDRESS=$adresse
}

# Le numéro d'écran X qu'une ligne du journal $1 donne, d'après le motif sed $2.
ecran_du_journal() { sed -n "$2" "$1" | tail -n1; }

prise_prete() { [[ -S $XDG_RUNTIME_DIR/$1 ]]; }
processus_vivant() { ! processus_fini "$1"; }
serveur_x_pret() { xdpyinfo -display "$1" >/dev/null 2>&1; }
# Un gestionnaire de fenêtres a pris l'écran : _NET_SUPPORTING_WM_CHECK sur la racine.
gestionnaire_pret() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# demarrer_weston [ECHELLE] : weston, le compositeur Wayland de référence, dans
# une fenêtre du Xvfb à sa taille (1024 x 768 pixels de l'écran), avec son
# XWayland. Sans décorations du serveur pour les clients Wayland.
demarrer_weston() {
    local echelle=${1:-1} ecran
    ENTREE=$DISPLAY
    SESSION=weston
    command -v weston >/dev/null || echec "weston manque (voir tools/paquets-debian.txt)"
    # Sans panneau : son lanceur, en haut à gauche, ouvrirait un terminal sous un clic destiné à
    # la barre de titre du jeu, que weston met dans ce coin après un plein écran.
    printf '[shell]\npanel-position=none\n' >"$TRAVAIL/weston.ini"
    lancer_groupe "$TRAVAIL/weston.log" weston --backend=x11-backend.so --use-pixman --config="$TRAVAIL/weston.ini" \
        --width=$((1024 / echelle)) --height=$((768 / echelle)) --scale="$echelle" \
        --socket=taquin-weston --xwayland --idle-time=0
    weston_pret() {
        processus_fini "$DERNIER" && return 0
        prise_prete taquin-weston && grep -q 'xserver listening on display' "$TRAVAIL/weston.log"
    }
    attendre 20 weston_pret && processus_vivant "$DERNIER" ||
        echec "weston ne démarre pas : $(tail -n5 "$TRAVAIL/weston.log")"
    ecran=$(ecran_du_journal "$TRAVAIL/weston.log" 's/.*xserver listening on display \(:[0-9]*\).*/\1/p')
    export WAYLAND_DISPLAY=taquin-weston DISPLAY=$ecran
    # XWayland démarre au premier client.
    attendre 20 serveur_x_pret "$DISPLAY" || echec "XWayland de weston ne répond pas sur $DISPLAY"
    etape "weston (échelle $echelle) sur $ENTREE, XWayland sur $DISPLAY"
}

# demarrer_mutter_wayland : mutter (le compositeur de GNOME) en Wayland, dans
# une fenêtre de 1024 x 768 du Xvfb, avec son XWayland.
demarrer_mutter_wayland() {
    local ecran
    ENTREE=$DISPLAY
    SESSION=mutter_wayland
    command -v mutter >/dev/null || echec "mutter manque (voir tools/paquets-debian.txt)"
    demarrer_dbus
    MUTTER_DEBUG_DUMMY_MODE_SPECS=1024x768 lancer_groupe "$TRAVAIL/mutter.log" \
        mutter --wayland --nested --wayland-display=taquin-mutter --sm-disable
    mutter_pret() {
        processus_fini "$DERNIER" && return 0
        prise_prete taquin-mutter && grep -q 'Using public X11 display' "$TRAVAIL/mutter.log" &&
            compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" >/dev/null
    }
    attendre 30 mutter_pret && processus_vivant "$DERNIER" ||
        echec "mutter ne démarre pas : $(tail -n5 "$TRAVAIL/mutter.log")"
    ecran=$(ecran_du_journal "$TRAVAIL/mutter.log" 's/.*Using public X11 display \(:[0-9]*\).*/\1/p')
    XAUTHORITY=$(compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -n1)
    export WAYLAND_DISPLAY=taquin-mutter DISPLAY=$ecran XAUTHORITY
    attendre 20 serveur_x_pret "$DISPLAY" || echec "XWayland de mutter ne répond pas sur $DISPLAY"
    etape "mutter en Wayland sur $ENTREE, XWayland sur $DISPLAY"
}

# demarrer_mutter_x11 : mutter en gestionnaire de fenêtres du Xvfb.
demarrer_mutter_x11() {
    ENTREE=$DISPLAY
    SESSION=mutter_x11
    command -v mutter >/dev/null || echec "mutter manque (voir tools/paquets-debian.txt)"
    demarrer_dbus
    lancer_groupe "$TRAVAIL/mutter.log" mutter --x11 --replace --sm-disable
    wm_pret() { processus_fini "$DERNIER" || gestionnaire_pret; }
    attendre 30 wm_pret && processus_vivant "$DERNIER" ||
        echec "mutter --x11 ne démarre pas : $(tail -n5 "$TRAVAIL/mutter.log")"
    etape "mutter en X11 sur $DISPLAY"
}

# demarrer_openbox : openbox, avec sa configuration par défaut, sur le Xvfb.
demarrer_openbox() {
    ENTREE=$DISPLAY
    SESSION=openbox
    command -v openbox >/dev/null || echec "openbox manque (voir tools/paquets-debian.txt)"
    lancer_groupe "$TRAVAIL/openbox.log" openbox --sm-disable
    wm_pret() { processus_fini "$DERNIER" || gestionnaire_pret; }
    attendre 20 wm_pret && processus_vivant "$DERNIER" ||
        echec "openbox ne démarre pas : $(tail -n5 "$TRAVAIL/openbox.log")"
    etape "openbox sur $DISPLAY"
}

# demarrer_panneau HAUTEUR : un panneau de bureau en bas de l'écran, qui réserve sa bande.
demarrer_panneau() {
    lancer_groupe "$TRAVAIL/panneau.log" "$OUTIL" panneau "$1"
    panneau_pret() { processus_fini "$DERNIER" || grep -q prêt "$TRAVAIL/panneau.log"; }
    attendre 10 panneau_pret && processus_vivant "$DERNIER" || echec "le panneau ne s'affiche pas"
    etape "panneau de $1 pixels en bas de l'écran"
}

# ---- Gestes et captures sur l'écran d'entrée -------------------------------------
# (commun.sh les fait sur DISPLAY ; sous un compositeur Wayland, c'est le Xvfb
# qui reçoit le pointeur et montre le bureau.)

sur_entree() { DISPLAY=$ENTREE "$@"; }
capturer() { sur_entree import -window root "$CAPTURE"; }
cliquer() { sur_entree xdotool mousemove "$1" "$2" click 1; }
ecarter_pointeur() { sur_entree xdotool mousemove "$NEUTRE_X" "$NEUTRE_Y"; }
double_cliquer() { sur_entree xdotool mousemove "$1" "$2" click --repeat 2 --delay 80 1; }

# ---- La fenêtre du jeu sous un gestionnaire de fenêtres ----------------------------

# cadre ID : « gauche droite haut bas » du cadre que le gestionnaire de
# fenêtres met autour (_NET_FRAME_EXTENTS ; weston n'en publie pas : tout à 0).
cadre() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
        sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p' | grep . || echo 0 0 0 0
}

# client_de ID LIGNES COLONNES LARG HAUT : « x y » de la zone cliente (sous la
# barre de menus) sur l'écran, pour des images de cellule de LARG x HAUT.
client_de() {
    local x y l h client_l client_h
    read -r x y l h < <(geometrie "$1")
    read -r client_l client_h < <(taille_client "$2" "$3" "$4" "$5")
    echo "$x $((y + h - client_h))"
}

# Les actions que le gestionnaire de fenêtres permet sur la fenêtre (_NET_WM_ALLOWED_ACTIONS).
actions_permises() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | sed -n 's/.*= *//p'; }
etat_fenetre() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | sed -n 's/.*= *//p'; }

# ouvrir_menu_de N X Y BARRE : ouvrir_menu de commun.sh, pour une fenêtre dont
# la barre de menus, de BARRE pixels de haut, commence en (X, Y). Les titres
# sont cherchés dans la moitié basse de la barre : après un plein écran, weston
# remet la fenêtre dans le coin, le haut de sa barre de menus sous son panneau.
ouvrir_menu_de() {
    local centres avant largeur
    attendre 5 menus_fermes || echec "un menu reste ouvert"
    ecarter_pointeur
    capturer
    mapfile -t centres < <(zones_encre "$2" $(($3 + $4 / 2)) 200 $(($4 / 2 - 2)) horizontal)
    ((${#centres[@]} >= $1)) || { garder barre-de-menus; echec "la barre de menus n'a pas $1 titres"; }
    avant=$(menus_ouverts)
    # Une fenêtre que le bureau n'a pas rendue active : un clic sur la partie vide de la barre de
    # menus l'active sans rien ouvrir, puis le titre ; jusqu'à quatre essais, un compositeur
    # chargé pouvant perdre un clic.
    read -r _ _ largeur _ < <(geometrie "$FENETRE")
    local essai
    for essai in 1 2 3 4; do
        cliquer $(($2 + largeur - 8)) $(($3 + $4 / 2))
        attendre 2 a_le_clavier "$FENETRE" || true
        cliquer "${centres[$1 - 1]}" $(($3 + $4 / 2))
        attendre 5 menu_nouveau "$avant" && return 0
        [[ $(menus_ouverts) == "$avant" ]] || echec "le menu $1 s'ouvre mal"
    done
    echec "le menu $1 ne s'ouvre pas"
}
