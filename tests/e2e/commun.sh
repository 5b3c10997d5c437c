# shellcheck shell=bash disable=SC2317
# (SC2317 : les petites conditions d'ici sont lancées par attendre.)
# Commun aux cas de bout en bout (chargé par lancer_cas.sh) : un serveur X
# privé (tools/avec_xvfb), le jeu dedans, les gestes du joueur, et des
# vérifications sur captures d'écran.
#
# Demande dans l'environnement TAQUIN (le jeu), VERIFIER (verifier_capture) et
# TUILES (la copie « tuiles » de la photographie intégrée).

: "${TAQUIN:?chemin du jeu}" "${VERIFIER:?chemin de verifier_capture}" "${TUILES:?chemin de la copie tuiles}"

# shellcheck source=../../tools/avec_xvfb
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/avec_xvfb"

# Où le jeu met sa zone cliente sur l'écran, ses cadres et sa barre dedans, en
# pixels : CLIENT_X, CLIENT_Y, CADRE_X, CADRE_Y, BARRE_X, BARRE_Y, BARRE_H, tels
# que verifier_capture les tient du jeu.
PLACE=$("$VERIFIER" place) || { echo "ÉCHEC : « verifier_capture place » ne répond pas" >&2; exit 1; }
while IFS= read -r affectation; do
    [[ $affectation =~ ^[A-Z_]+=[0-9]+$ ]] || { echo "ÉCHEC : place illisible : $affectation" >&2; exit 1; }
    declare -r "$affectation"
done <<<"$PLACE"
# Une place pour le pointeur, loin de toutes les fenêtres du jeu.
readonly NEUTRE_X=1000 NEUTRE_Y=740

TRAVAIL=$(mktemp -d "${TMPDIR:-/tmp}/taquin-e2e.XXXXXX")
mkdir -p "$TRAVAIL/maison" "$TRAVAIL/execution"
chmod 700 "$TRAVAIL/execution"
# Qt garde l'historique du dialogue de fichier sous le dossier personnel : un
# neuf à chaque exécution, pour qu'aucune ne voie ce qu'une autre a laissé.
export HOME="$TRAVAIL/maison" XDG_CONFIG_HOME="$TRAVAIL/maison/.config" XDG_RUNTIME_DIR="$TRAVAIL/execution"
unset QT_QPA_PLATFORM QT_STYLE_OVERRIDE QT_SCALE_FACTOR WAYLAND_DISPLAY SESSION_MANAGER

PID_JEU=""
FENETRE=""
CAPTURE="$TRAVAIL/capture.png"

nettoyer() {
    local statut=$?
    set +e
    if [[ -n $PID_JEU ]]; then kill "$PID_JEU" 2>/dev/null; wait "$PID_JEU" 2>/dev/null; fi
    xvfb_arreter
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

# attendre SECONDES COMMANDE... : relance la commande jusqu'à ce qu'elle
# réussisse ; échoue passé le délai. Ce n'est qu'une garde contre un blocage :
# les conditions sont scrutées.
attendre() {
    local fin=$(($(maintenant_ms) + $1 * 1000))
    shift
    until "$@"; do
        (($(maintenant_ms) < fin)) || return 1
        sleep 0.05
    done
}

# demarrer_xvfb [LARGEURxHAUTEUR [reinitialise]] : un écran de 1024x768 si la taille n'est pas
# donnée ; « reinitialise » : un serveur qui se réinitialise au départ de son dernier client.
demarrer_xvfb() {
    xvfb_demarrer "$TRAVAIL" "${1:-1024x768}" "${2:-}" 2>"$TRAVAIL/xvfb.erreur" || echec "$(cat "$TRAVAIL/xvfb.erreur")"
    etape "Xvfb sur $DISPLAY"
}

fenetre_visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
est_visible() { [[ -n $(fenetre_visible "$1") ]]; }
# La fenêtre « Form1 » du jeu lancé, celle de son processus : mutter 48 (X11) encadre chaque
# fenêtre dans une fenêtre de son client de cadres, qui porte le même nom.
fenetre_du_jeu() {
    xdotool search --all --onlyvisible --pid "$PID_JEU" --name '^Form1$' 2>/dev/null | head -n1
}
jeu_visible() { [[ -n $(fenetre_du_jeu) ]]; }

# Si le processus $1 est fini (disparu, ou zombie qui nous attend).
processus_fini() {
    [[ ! -e /proc/$1/stat ]] || [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) == Z ]]
}

# Lance le jeu (avec les arguments donnés) et attend que sa fenêtre soit affichée.
demarrer_jeu() {
    "$TAQUIN" "$@" >"$TRAVAIL/jeu.log" 2>&1 &
    PID_JEU=$!
    fenetre_ou_fin() { jeu_visible || processus_fini "$PID_JEU"; }
    attendre 20 fenetre_ou_fin || echec "la fenêtre Form1 n'apparaît pas"
    ! processus_fini "$PID_JEU" || echec "le jeu s'arrête au démarrage"
    FENETRE=$(fenetre_du_jeu)
    etape "jeu lancé (pid $PID_JEU), fenêtre $FENETRE"
}

# ---- Ce que le jeu charge ------------------------------------------------------

# Les chemins réels, triés, des fichiers nommés sur l'entrée ; les autres (mémoire anonyme,
# fichier effacé) sont ignorés.
fichiers_reels() { { xargs -r realpath -q -e || true; } | sort -u; }
# Les bibliothèques que ldd trouve aux fichiers $@.
liees() { for f in "$@"; do ldd "$f"; done | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | fichiers_reels; }

# jeu_sans_decodeurs : la carte mémoire du jeu ne tient aucun greffon d'images de Qt, ni aucune
# des bibliothèques du décodeur à part qu'aucune autre partie du jeu ne lie elle-même. Ainsi
# libpng, que lie Qt Gui, ou libXrender, que lient cairo dans le décodeur et libXcursor dans le
# jeu (par son greffon xcb), ne comptent pas.
jeu_sans_decodeurs() {
    local decodeur carte du_jeu du_decodeur permises chargees
    decodeur="$(dirname "$TAQUIN")/taquin-decodeur"
    [[ -x $decodeur ]] || echec "pas de décodeur à côté du jeu"
    carte=$(awk '$6 ~ /^\// { print $6 }' "/proc/$PID_JEU/maps" | fichiers_reels)
    du_jeu=$(liees "$TAQUIN")
    du_decodeur=$(comm -23 <(liees "$decodeur") <(echo "$du_jeu"))
    [[ -n $du_decodeur ]] || echec "ldd ne trouve au décodeur aucune bibliothèque à lui"
    # Ce que le jeu a chargé en cours de route (greffons de Qt, ce qu'ils chargent eux-mêmes) :
    # ce que lient ses propres bibliothèques est déjà dans du_jeu, ldd suivant toutes les liaisons.
    local -a autres
    mapfile -t autres < <(comm -23 <(echo "$carte") <(echo "$du_decodeur") | comm -23 - <(echo "$du_jeu") |
        grep -v '/imageformats/' | grep '\.so')
    permises=$(sort -u <(echo "$du_jeu") <(liees "${autres[@]}"))
    chargees=$({
        grep '/imageformats/' <<<"$carte" || true
        comm -12 <(echo "$du_decodeur") <(echo "$carte") | comm -23 - <(echo "$permises")
    })
    [[ -z $chargees ]] || echec "le jeu a chargé $(tr '\n' ' ' <<<"$chargees")"
    echo "   aucun greffon d'images dans le jeu, ni aucune des $(wc -l <<<"$du_decodeur") bibliothèques du seul décodeur"
}

# ---- Captures d'écran ----------------------------------------------------------

capturer() { import -window root "$CAPTURE"; }

# Garde la capture courante sous un nom, pour le compte rendu d'un échec et
# pour des comparaisons.
garder() { cp "$CAPTURE" "$TRAVAIL/$1.png"; }

# plateau_est IMAGE LIGNES COLONNES [options de verifier_capture plateau] :
# si une nouvelle capture montre ce plateau. Le dernier verdict reste dans
# $TRAVAIL/verdict.
plateau_est() {
    capturer
    "$VERIFIER" plateau "$CAPTURE" "$@" >"$TRAVAIL/verdict" 2>&1
}

# attendre_plateau IMAGE LIGNES COLONNES [options] : scrute les captures
# jusqu'à ce qu'elles montrent ce plateau ; en cas d'échec, dit ce que montrait
# la dernière.
attendre_plateau() {
    if ! attendre 15 plateau_est "$@"; then
        garder "dernier-plateau"
        sed 's/^/   /' "$TRAVAIL/verdict" >&2
        echec "le plateau attendu n'apparaît pas ($*)"
    fi
}

# Disposition lue par le dernier verdict, sous la forme « -,1,2,... ».
disposition_lue() { sed -n 's/^disposition : //p' "$TRAVAIL/verdict"; }

# ---- Géométrie -----------------------------------------------------------------

# geometrie ID : « x y largeur hauteur » d'une fenêtre sur l'écran.
geometrie() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { l = $NF } /^ *Height:/ { h = $NF }
        END { print x, y, l, h }'
}

# bornes_taille ID : « min_l min_h max_l max_h » tirés de WM_NORMAL_HINTS.
bornes_taille() {
    xprop -id "$1" WM_NORMAL_HINTS | awk '
        /minimum size:/ { split($0, a, ": "); split(a[2], m, " by "); minl = m[1]; minh = m[2] }
        /maximum size:/ { split($0, a, ": "); split(a[2], m, " by "); maxl = m[1]; maxh = m[2] }
        END { print minl + 0, minh + 0, maxl + 0, maxh + 0 }'
}

# vue I J LARG HAUT : « x y largeur hauteur » sur l'écran de la vue de la case
# en ligne I, colonne J, bordure comprise, pour des images de cellule de LARG x
# HAUT, là où le moteur la place.
vue() { "$VERIFIER" vue "$@" || echec "pas de place pour la vue ($*)"; }

# centre_case I J LARG HAUT : le point de l'écran au milieu de cette vue.
centre_case() {
    local x y l h
    read -r x y l h < <(vue "$@")
    echo "$((x + l / 2)) $((y + h / 2))"
}

# taille_client LIGNES COLONNES LARG HAUT : « largeur hauteur » de la fenêtre
# sous sa barre de menus, puis « largeur hauteur » du cadre du plateau, que le
# moteur leur donne pour des images de cellule de LARG x HAUT.
taille_client() { "$VERIFIER" taille "$@" || echec "pas de taille pour la grille ($*)"; }

# refus_puis_photo_du_jeu PHRASE : le jeu vient d'être lancé sur un fichier qu'il refuse ; sa
# boîte « Changer photo » montre PHRASE (le début de sa première ligne) avant la fenêtre du jeu,
# puis, le message fermé par Entrée, la partie commence sur la photographie du jeu.
refus_puis_photo_du_jeu() {
    local phrase=$1 message x y l h
    attendre 20 est_visible '^Changer photo$' || echec "pas de message « Changer photo »"
    ! jeu_visible || echec "la fenêtre du jeu s'ouvre avant que le joueur ait lu le message"
    message=$(fenetre_visible '^Changer photo$')
    read -r x y l h < <(geometrie "$message")
    # Scruté : la boîte peut être affichée avant d'être peinte.
    message_lu() {
        capturer && "$VERIFIER" texte --zone "$x,$y,$l,$h" "$CAPTURE" "$phrase" >"$TRAVAIL/verdict" 2>&1
    }
    attendre 10 message_lu || { garder message; cat "$TRAVAIL/verdict" >&2; echec "le message ne dit pas « $phrase »"; }
    donner_clavier "$message"
    xdotool key Return
    attendre 20 jeu_visible || echec "la fenêtre du jeu n'apparaît pas après le message"
    FENETRE=$(fenetre_du_jeu)
    ecarter_pointeur
    attendre_plateau "$TUILES" 4 4 --attendu resolu
}

# mener_le_cas CAS USAGE : lance la fonction cas_CAS (USAGE : les cas connus), puis lit le
# journal du jeu, où le rapport d'un sanitizer arrête le jeu sans fenêtre pour le montrer.
mener_le_cas() {
    declare -F "cas_$1" >/dev/null || { echo "usage : $0 $2" >&2; exit 2; }
    "cas_$1"
    if [[ -f $TRAVAIL/jeu.log ]] && grep -E 'Sanitizer|runtime error' "$TRAVAIL/jeu.log" >&2; then
        echec "le jeu signale une erreur"
    fi
    etape "réussi"
}

# ---- Gestes --------------------------------------------------------------------

cliquer() { xdotool mousemove "$1" "$2" click 1; }
ecarter_pointeur() { xdotool mousemove "$NEUTRE_X" "$NEUTRE_Y"; }

cliquer_case() {
    local px py
    read -r px py < <(centre_case "$@")
    cliquer "$px" "$py"
}

a_le_clavier() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }

# Donne le clavier à la fenêtre $1 (il n'y a pas de gestionnaire de fenêtres pour le faire).
donner_clavier() {
    xdotool windowfocus "$1"
    attendre 5 a_le_clavier "$1" || echec "la fenêtre $1 ne prend pas le clavier"
}

# Les fenêtres « override-redirect » visibles du jeu (ses menus ouverts), une
# « id x y largeur hauteur » par ligne.
menus_ouverts() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^taquin$' 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Override Redirect State: yes' || continue
        echo "$id $(geometrie "$id")"
    done
}

# Id et géométrie d'un menu ouvert qui n'était pas dans la liste $1.
MENU=""
menu_nouveau() {
    local ligne
    while read -r ligne; do
        [[ -z $ligne ]] && continue
        if ! grep -qx -- "$ligne" <<<"$1"; then MENU=$ligne; return 0; fi
    done < <(menus_ouverts)
    return 1
}

# zones_encre X Y L H SENS : les milieux des plages d'encre dans un rectangle
# de la dernière capture, un par ligne.
zones_encre() { "$VERIFIER" zones "$CAPTURE" "$@" | awk '{ print $3 }'; }

# ouvrir_menu N : clique le N-ième titre de la barre de menus (1 Fichier,
# 2 Options), trouvé comme le N-ième mot de la barre, et attend son menu.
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

# Les milieux des éléments du menu ouvert $MENU, dès qu'il en montre $1.
ELEMENTS=()
lire_elements() {
    local id x y l h
    read -r id x y l h <<<"$MENU"
    capturer
    mapfile -t ELEMENTS < <(zones_encre $((x + 2)) $((y + 3)) $((l - 4)) $((h - 6)) vertical)
    ((${#ELEMENTS[@]} == $1))
}

# choisir N SUR : clique le N-ième des SUR éléments du menu qui vient de s'ouvrir.
choisir() {
    local id x y l h
    attendre 5 lire_elements "$2" || { garder menu; echec "le menu ouvert ne montre pas $2 éléments (${#ELEMENTS[@]})"; }
    read -r id x y l h <<<"$MENU"
    cliquer $((x + l / 2)) "${ELEMENTS[$1 - 1]}"
}

# choisir_sous_menu N SUR : clique le N-ième des SUR éléments du menu qui vient
# de s'ouvrir, attend le sous-menu qu'il ouvre, qui devient $MENU.
choisir_sous_menu() {
    local avant
    avant=$(menus_ouverts)
    choisir "$@"
    attendre 5 menu_nouveau "$avant" || echec "le sous-menu ne s'ouvre pas"
}

menus_fermes() { [[ -z $(menus_ouverts) ]]; }

# ---- Dispositions ----------------------------------------------------------------

# glissement_prevu DISPOSITION LIGNES COLONNES I J : la disposition après un
# clic sur la case (I, J), selon les règles du jeu : la suite entre elle et la
# case vide glisse d'une case vers la case vide quand les deux partagent une
# ligne ou une colonne ; sinon, rien ne se passe.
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

# case_vide DISPOSITION COLONNES : « I J » de la case vide.
case_vide() {
    local -a d
    IFS=, read -r -a d <<<"$1"
    local c
    for c in "${!d[@]}"; do [[ ${d[c]} == - ]] && echo "$((c / $2 + 1)) $((c % $2 + 1))"; done
}
