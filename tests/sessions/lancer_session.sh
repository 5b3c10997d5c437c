#!/usr/bin/env bash
# Un cas de bout en bout du jeu sous un vrai bureau, dans un Xvfb à lui :
#
#   TAQUIN=... VERIFIER=... OUTIL=... TUILES=... lancer_session.sh CAS
#
# CAS :
#   weston, mutter_wayland, mutter_x11, openbox : le jeu sous ce compositeur ou
#     ce gestionnaire de fenêtres : fenêtre fixe, sans agrandissement ni
#     réduction, entière sur l'écran ; la barre de titre cliquée (boutons,
#     double clic) et les demandes d'agrandissement ne changent ni sa taille ni
#     la partie ; ses menus ; une photo déposée par un vrai glisser-déposer.
#     weston : aussi le jeu en Wayland natif (QT_QPA_PLATFORM=wayland). Les menus
#     n'y sont pas essayés : weston 10 (10.0.1, Debian 12) ne montre pas toujours
#     en entier les menus d'une fenêtre X (fenêtres « override-redirect » de
#     XWayland) ; ici, le sous-menu Options > Découpage, ouvert, n'a montré au bout
#     de 5 s qu'un de ses sept éléments dans 2 sessions sur 4, alors que la même
#     suite de clics l'ouvre en entier sous mutter et openbox, où l'essai le tient.
#   openbox_panneau : sous openbox, avec un panneau de 48 pixels en bas d'un
#     écran de 1280 x 1024, une photo de 4000 x 3000 déposée : la fenêtre, cadre
#     compris, reste dans la zone de travail sur les sept grilles.
#   echelles : weston à l'échelle 2, mutter à l'échelle 1,5, openbox avec
#     Xft.dpi à 144 : pas de filet dans le plateau, la fenêtre tient sur l'écran.
#   sans_ecran : sans écran utilisable, une phrase française et le statut 1.
#
# Statut 77 : le cas ne peut pas être mené ici (dit pourquoi).

# shellcheck disable=SC2317
set -euo pipefail

ICI=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../e2e/commun.sh
source "$ICI/../e2e/commun.sh"
# shellcheck source=sessions.sh
source "$ICI/sessions.sh"
: "${OUTIL:?chemin de outil_session}"

# Le cadre de weston 10 autour des fenêtres X (il ne publie pas _NET_FRAME_EXTENTS) :
# bords de 6 pixels, barre de titre de 27.
readonly CADRE_WESTON="6 6 27 6"
# La place fixe de la fenêtre (sa barre de menus) sans gestionnaire de fenêtres.
readonly PLACE_X=$CLIENT_X PLACE_Y=$((CLIENT_Y - 19))
# La hauteur de la barre de menus, au-dessus de la zone cliente.
readonly BARRE=$((CLIENT_Y - PLACE_Y))

sauter() {
    echo "SAUTÉ : $*"
    exit 77
}

# localiser IMAGE LIGNES COLONNES : la zone cliente (CX, CY) sur l'écran,
# d'après la pièce 1 d'un plateau résolu de cette image, trouvée sur une
# capture. (weston ne tient pas toujours à jour la place des fenêtres X : une
# fenêtre qu'il déplace garde sa géométrie X d'avant.)
CX="" CY=""
localiser() {
    local l h w px py
    read -r l h < <(identify -format '%w %h' "$1")
    w=$((l / $3))
    convert "$1" -crop "${w}x$((h / $2))+$w+0" +repage "$TRAVAIL/piece1.png"
    capturer
    read -r px py < <("$VERIFIER" trouver "$CAPTURE" "$TRAVAIL/piece1.png") || return 1
    [[ -n $px ]] || return 1
    # La pièce 1 est en (1, 2), dans la bordure d'un pixel de sa vue, que le moteur
    # place (vue) par rapport à la zone cliente à sa place fixe.
    local vx vy
    read -r vx vy _ _ < <(vue 1 2 "$w" "$((h / $2))") || return 1
    CX=$((px - 1 - (vx - CLIENT_X))) CY=$((py - 1 - (vy - CLIENT_Y)))
}

# Le jeu lancé, sa partie de départ montrée.
jeu_montre() {
    demarrer_jeu "$@"
    ecarter_pointeur
    attendre 15 localiser "$TUILES" 4 4 || echec "la pièce 1 n'est pas montrée"
    attendre_plateau "$TUILES" 4 4 --attendu resolu --client "$CX,$CY"
}

# cadre_de ID : le cadre, publié ou celui de weston.
cadre_de() {
    if [[ $SESSION == weston ]]; then echo "$CADRE_WESTON"; else cadre "$1"; fi
}

# Le rectangle de l'écran où la fenêtre doit tenir : la zone de travail
# (_NET_WORKAREA), sinon tout l'écran.
zone_de_travail() {
    local z
    z=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
    if [[ -n $z ]]; then echo "$z"; else xwininfo -root | awk '/Width:/ { l = $NF } /Height:/ { h = $NF } END { print 0, 0, l, h }'; fi
}

# tient_entiere ID : la fenêtre, cadre compris, dans la zone de travail ; sa
# place est celle de la zone cliente (CX, CY), sa taille celle de sa fenêtre X.
ENTIERE=""
tient_entiere() {
    local x=$CX y=$((CY - BARRE)) l h g d t b zx zy zl zh
    read -r _ _ l h < <(geometrie "$1")
    read -r g d t b < <(cadre_de "$1")
    read -r zx zy zl zh < <(zone_de_travail)
    ENTIERE="cadre $((l + g + d))x$((h + t + b)) en ($((x - g)), $((y - t))), zone de travail ${zl}x$zh en ($zx, $zy)"
    ((x - g >= zx && y - t >= zy && x + l + d <= zx + zl && y + h + b <= zy + zh))
}

# ---- La fenêtre fixe et sa barre de titre -------------------------------------------

# Taille, bornes, état, actions permises : fixe, ni agrandie ni réduite.
TAILLE=""
verifier_fixe() {
    local x y l h min_l min_h max_l max_h actions etat
    read -r x y l h < <(geometrie "$FENETRE")
    read -r min_l min_h max_l max_h < <(bornes_taille "$FENETRE")
    ((min_l == max_l && min_h == max_h && l == min_l && h == min_h)) ||
        echec "fenêtre ${l}x${h}, bornes min ${min_l}x${min_h} max ${max_l}x${max_h} : pas fixe"
    [[ -z $TAILLE || $TAILLE == "${l}x${h}" ]] || echec "fenêtre ${l}x${h} au lieu de $TAILLE"
    TAILLE="${l}x${h}"
    etat=$(etat_fenetre "$FENETRE")
    ! grep -qE 'MAXIMIZED|FULLSCREEN|HIDDEN' <<<"$etat" || echec "fenêtre dans l'état $etat"
    actions=$(actions_permises "$FENETRE")
    # openbox permet toujours la réduction et le plein écran, quoi que demande
    # la fenêtre (il écarte ses indications Motif) : le plein écran est
    # essayé plus bas, et le jeu reprend sa taille.
    local interdites='MAXIMIZE|MINIMIZE|RESIZE|FULLSCREEN'
    [[ $SESSION == openbox ]] && interdites='MAXIMIZE|RESIZE'
    ! grep -qE "$interdites" <<<"$actions" || echec "le gestionnaire de fenêtres permet : $actions"
}

taille_changee() {
    local x y l h
    read -r x y l h < <(geometrie "$FENETRE")
    [[ "${l}x${h}" != "$TAILLE" ]] || processus_fini "$PID_JEU"
}
taille_gardee() { ! taille_changee; }

# apres_geste DESCRIPTION : le jeu tourne encore, sa fenêtre garde sa taille et
# sa partie. Un agrandissement se voit bien avant une seconde : la taille est
# scrutée une seconde ; si le gestionnaire de fenêtres l'a changée, le jeu doit
# la reprendre aussitôt.
apres_geste() {
    local note=""
    attendre 1 taille_changee && note=" (changée par le bureau, reprise par le jeu)"
    ! processus_fini "$PID_JEU" || echec "$1 : le jeu s'est arrêté"
    attendre 5 taille_gardee || echec "$1 : la fenêtre ne garde pas sa taille ($(geometrie "$FENETRE"))"
    verifier_fixe
    echo "   $1 : fenêtre $TAILLE$note"
}

partie_intacte() {
    ecarter_pointeur
    attendre 15 localiser "$TUILES" 4 4 || echec "la pièce 1 n'est plus montrée"
    attendre_plateau "$TUILES" 4 4 --attendu resolu --client "$CX,$CY"
    echo "   le jeu tourne, sa partie intacte"
}

# Chaque geste qu'un joueur ou le bureau peut faire pour agrandir ou réduire la
# fenêtre : les places des boutons d'agrandissement et de réduction dans la
# barre de titre (à gauche de la case de fermeture, où les thèmes les mettent),
# le double clic, les raccourcis, et les demandes d'un tableau de bord (EWMH).
barre_de_titre() {
    local x=$CX y=$((CY - BARRE)) l h g d t b yt
    read -r _ _ l h < <(geometrie "$FENETRE")
    read -r g d t b < <(cadre_de "$FENETRE")
    ((t > 0)) || echec "pas de barre de titre au-dessus de la fenêtre (cadre $g $d $t $b)"
    yt=$((y - t / 2))
    etape "barre de titre : ${t} pixels de haut, cadre $g $d $t $b"
    # Les boutons d'openbox (thème par défaut) : fermeture, agrandissement,
    # réduction, de 16 pixels, depuis le bord droit ; mutter et weston ne
    # montrent que la fermeture : là où seraient les autres, rien.
    local decalage
    if [[ $SESSION == openbox ]]; then
        cliquer $((x + l + d - 27)) "$yt"
        apres_geste "clic sur le bouton d'agrandissement d'openbox"
        local avant_reduction
        avant_reduction=$(geometrie "$FENETRE")
        cliquer $((x + l + d - 43)) "$yt"
        reduite() { etat_fenetre "$FENETRE" | grep -q HIDDEN; }
        # openbox réduit toute fenêtre (il écarte ses indications Motif) ; le jeu revient tel quel.
        if attendre 5 reduite; then
            wmctrl -i -a "$FENETRE"
            rendue() { ! reduite && [[ $(geometrie "$FENETRE") == "$avant_reduction" ]]; }
            attendre 5 rendue || echec "la fenêtre ne revient pas de sa réduction"
        fi
        apres_geste "clic sur le bouton de réduction d'openbox, puis retour"
    else
        for decalage in 60 85 110; do
            cliquer $((x + l + d - decalage)) "$yt"
            apres_geste "clic à $decalage pixels du bord droit de la barre de titre"
        done
    fi
    double_cliquer $((x + l / 2)) "$yt"
    apres_geste "double clic sur la barre de titre"
    cliquer $((x - g + 12)) "$yt"
    ecarter_pointeur
    sur_entree xdotool key Escape
    apres_geste "clic sur l'icône de la barre de titre"
    if [[ $SESSION != weston ]]; then
        # Les raccourcis d'agrandissement de mutter (la fenêtre a le clavier : sa barre a été cliquée).
        sur_entree xdotool key super+Up
        apres_geste "Super+Haut"
        sur_entree xdotool key alt+F10
        apres_geste "Alt+F10"
    fi
    wmctrl -i -r "$FENETRE" -b add,maximized_vert,maximized_horz
    apres_geste "demande d'agrandissement (_NET_WM_STATE)"
    wmctrl -i -r "$FENETRE" -b add,fullscreen
    apres_geste "demande de plein écran (_NET_WM_STATE)"
    partie_intacte
}

# ---- Menus et dépôt -------------------------------------------------------------------

source_pid=""
arreter_source() {
    kill "$source_pid" 2>/dev/null
    wait "$source_pid" 2>/dev/null || true
}

# deposer FICHIER : un vrai glisser-déposer de FICHIER depuis
# la fenêtre d'un autre programme jusqu'au plateau.
deposer() {
    local sx sy sl sh x y l h n cible_x cible_y
    lancer_groupe "$TRAVAIL/source.log" "$OUTIL" glisser "$1"
    source_pid=$DERNIER
    # La fenêtre de l'outil lui-même : sous mutter 47, le cadre que dessine mutter-x11-frames
    # porte le même nom.
    fenetre_source() { xdotool search --all --onlyvisible --pid "$source_pid" --name '^Source du glisser$' 2>/dev/null | head -n1; }
    source_prete() { processus_fini "$source_pid" || { grep -q prêt "$TRAVAIL/source.log" && [[ -n $(fenetre_source) ]]; }; }
    attendre 10 source_prete && processus_vivant "$source_pid" || echec "la source du glisser ne s'affiche pas"
    # Sa taille d'après X, sa place d'après une capture : sa bande du haut, toute de la
    # couleur de outil_session (weston 14 place les fenêtres X sans mettre à jour tout de
    # suite leur géométrie X).
    read -r _ _ sl sh < <(geometrie "$(fenetre_source)")
    convert -size "${sl}x20" xc:'#208040' "$TRAVAIL/source.png"
    source_vue() { capturer && read -r sx sy < <("$VERIFIER" trouver "$CAPTURE" "$TRAVAIL/source.png"); }
    attendre 10 source_vue || echec "la source du glisser n'est pas sur l'écran"
    read -r x y l h < <(geometrie "$FENETRE")
    cible_x=$((CX + l / 2)) cible_y=$((CY - BARRE + h / 2))
    etape "glisser depuis ($((sx + sl / 2)), $((sy + sh / 2))) jusqu'au plateau ($cible_x, $cible_y)"
    # Sur la source, puis un pixel plus loin avant la pression : weston 14 fait entrer le
    # pointeur dans la fenêtre X, puis envoie le saut depuis sa place d'avant en mouvement
    # relatif seul, que XWayland 24 ajoute à la place absolue (le curseur X finit au coin de
    # l'écran, et la pression n'atteint pas la source : journal WAYLAND_DEBUG de XWayland et
    # LeaveNotify en (1023, 767) à la pression). Le pas suivant, absolu et relatif à la fois,
    # le remet à sa place.
    sur_entree xdotool mousemove $((sx + sl / 2)) $((sy + sh / 2))
    sleep 0.1
    sur_entree xdotool mousemove $((sx + sl / 2 + 1)) $((sy + sh / 2 + 1))
    sleep 0.1
    sur_entree xdotool mousedown 1
    # Le glisser commence après quelques pixels, puis suit le pointeur pas à pas.
    for n in 1 2 3 4 5 6 7 8 9 10; do
        sur_entree xdotool mousemove $((sx + sl / 2 + (cible_x - sx - sl / 2) * n / 10)) \
            $((sy + sh / 2 + (cible_y - sy - sh / 2) * n / 10))
        sleep 0.05  # le rythme d'une main : le glisser lit chaque pas
    done
    sur_entree xdotool mouseup 1
    glisser_fini() { grep -qE 'déposé|refusé' "$TRAVAIL/source.log" || processus_fini "$source_pid"; }
    attendre 10 glisser_fini || echec "le glisser ne finit pas"
    grep -q déposé "$TRAVAIL/source.log" || echec "le dépôt est refusé : $(cat "$TRAVAIL/source.log")"
    ecarter_pointeur
}

# Options > Découpage > 5x4 (sauf sous weston : voir l'en-tête), puis une photo déposée :
# chaque fois la partie nouvelle, résolue, sur la photo.
menus_et_depot() {
    local photo="$TRAVAIL/photo.bmp"
    "$VERIFIER" fabriquer "$photo" 160 120 || echec "BMP d'essai impossible à écrire"
    photo_montree() { localiser "$1" "$2" "$3" && plateau_est "$1" "$2" "$3" --attendu resolu --client "$CX,$CY"; }
    local grille=4
    if [[ $SESSION != weston ]]; then
        etape "Options > Découpage > 5x4"
        ouvrir_menu_de 2 "$CX" $((CY - BARRE)) "$BARRE"
        choisir_sous_menu 2 2
        choisir 3 7
        ecarter_pointeur
        attendre 15 photo_montree "$TUILES" 5 4 || { garder grille; sed 's/^/   /' "$TRAVAIL/verdict" >&2; echec "la grille 5x4 n'est pas montrée"; }
        tient_entiere "$FENETRE" || echec "la fenêtre déborde : $ENTIERE"
        echo "   grille 5x4 ; $ENTIERE"
        grille=5
    fi
    deposer "$photo"
    attendre 15 photo_montree "$photo" "$grille" 4 || { garder depot; sed 's/^/   /' "$TRAVAIL/verdict" >&2; echec "la photo déposée n'est pas montrée"; }
    tient_entiere "$FENETRE" || echec "la fenêtre déborde : $ENTIERE"
    echo "   photo déposée montrée en ${grille}x4 ; $ENTIERE"
    arreter_source
}

# ---- Les cas --------------------------------------------------------------------------

# Commun aux quatre bureaux : la fenêtre, sa place, sa barre de titre, ses menus, un dépôt.
bureau() {
    etape "le jeu sous $SESSION"
    jeu_montre
    local x y l h g d t b
    read -r x y l h < <(geometrie "$FENETRE")
    read -r g d t b < <(cadre_de "$FENETRE")
    verifier_fixe
    local actions
    actions=$(actions_permises "$FENETRE")
    echo "   fenêtre $TAILLE en ($x, $y), cadre $g $d $t $b ; actions permises : ${actions:-(aucune publiée)}"
    tient_entiere "$FENETRE" || echec "la fenêtre déborde : $ENTIERE"
    echo "   $ENTIERE"
    if [[ $SESSION == weston ]]; then
        echo "   place choisie par weston (il ne suit pas la place demandée par les fenêtres X)"
    elif ((x == PLACE_X && y == PLACE_Y)) || ((x - g == PLACE_X && y - t == PLACE_Y)); then
        echo "   à sa place fixe"
    else
        echec "fenêtre en ($x, $y), cadre en ($((x - g)), $((y - t))) : ni l'une ni l'autre en ($PLACE_X, $PLACE_Y)"
    fi
    barre_de_titre
    menus_et_depot
}

cas_weston() {
    demarrer_xvfb
    demarrer_weston
    bureau
    natif_weston
}

# Le jeu en Wayland natif sous weston, choisi par le joueur : sans la barre de
# titre de Qt (pas de boutons), sa taille fixe dite au compositeur, et rien de
# ce que fait le pointeur là où serait la barre de titre ne le fait finir.
natif_weston() {
    kill "$PID_JEU"
    wait "$PID_JEU" 2>/dev/null || true
    PID_JEU=""
    etape "le jeu en Wayland natif (QT_QPA_PLATFORM=wayland)"
    QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$TAQUIN" >"$TRAVAIL/jeu.log" 2>&1 &
    PID_JEU=$!
    # La première pièce (1) trouvée sur l'écran donne la place du plateau.
    convert "$TUILES" -crop 52x43+52+0 +repage "$TRAVAIL/piece1.png"
    local px py
    piece_montree() {
        capturer
        read -r px py < <("$VERIFIER" trouver "$CAPTURE" "$TRAVAIL/piece1.png") || processus_fini "$PID_JEU"
    }
    attendre 20 piece_montree && [[ -n ${px:-} ]] || echec "le plateau n'apparaît pas en Wayland natif"
    # La pièce 1 est en (1, 2) : 27 + 67 + 1 pixels à droite de la zone cliente, 7 + 20 + 1 sous elle.
    CX=$((px - 95)) CY=$((py - 28))
    attendre_plateau "$TUILES" 4 4 --attendu resolu --client "$CX,$CY"
    echo "   plateau en ($CX, $CY)"
    # Les objets du journal WAYLAND_DEBUG : « xdg_toplevel@21 » (libwayland 1.21, Debian 12)
    # ou « xdg_toplevel#21 » (1.23, Debian 13).
    local min max geometrie_fenetre
    min=$(grep -o 'xdg_toplevel[@#][0-9]*\.set_min_size([0-9, ]*)' "$TRAVAIL/jeu.log" | tail -n1 | sed 's/.*(\(.*\))/\1/')
    max=$(grep -o 'xdg_toplevel[@#][0-9]*\.set_max_size([0-9, ]*)' "$TRAVAIL/jeu.log" | tail -n1 | sed 's/.*(\(.*\))/\1/')
    geometrie_fenetre=$(grep -o 'xdg_surface[@#][0-9]*\.set_window_geometry([0-9, ]*)' "$TRAVAIL/jeu.log" | tail -n1 |
        sed 's/.*(0, 0, \(.*\))/\1/')
    echo "   taille minimale $min, maximale $max, géométrie $geometrie_fenetre"
    [[ -n $min && $min == "$max" && $geometrie_fenetre == "$min" ]] ||
        echec "en Wayland natif : taille non fixe, ou une barre de titre de Qt autour de la fenêtre"
    # Là où Qt dessinerait sa barre de titre et ses boutons : rien à cliquer.
    local decalage
    for decalage in 20 45 70; do
        cliquer $((CX + 309 - decalage)) $((CY - 19 - 12))
    done
    double_cliquer $((CX + 150)) $((CY - 19 - 12))
    ecarter_pointeur
    # Le plateau est encore montré, et le jeu tourne : il a traité ces clics. La pièce 1 (case
    # 1, 2) cliquée glisse vers la case vide. weston (moteur x11) peut croire le pointeur
    # ailleurs que Xvfb (de 44 et 46 pixels, une fois ici, après le glisser-déposer) : il suit
    # ses déplacements, arrêtés aux bords de l'écran. Mené au coin inférieur droit puis au coin
    # supérieur gauche, il bute sur les deux et retrouve la place du pointeur de Xvfb. Le clic n'est donné qu'une fois le pointeur entré dans la fenêtre, là où weston
    # le dit au jeu (wl_pointer.enter et motion, dans le journal WAYLAND_DEBUG du jeu).
    local plateau_glisse="1,-,2,3,4,5,6,7,8,9,10,11,12,13,14,15" px py entrees vu
    read -r px py < <(centre_case 1 2 "$(($(identify -format '%w' "$TUILES") / 4))" "$(($(identify -format '%h' "$TUILES") / 4))")
    sur_entree xdotool mousemove 1023 767 mousemove 0 0
    entrees=$(grep -c 'wl_pointer[@#][0-9]*\.enter(' "$TRAVAIL/jeu.log" || true)
    sur_entree xdotool mousemove $((CX + px - CLIENT_X)) $((CY + py - CLIENT_Y))
    pointeur_entre() {
        (($(grep -c 'wl_pointer[@#][0-9]*\.enter(' "$TRAVAIL/jeu.log") > entrees)) &&
            [[ $(grep -oE 'wl_pointer[@#][0-9]+\.(enter|leave)\(' "$TRAVAIL/jeu.log" | tail -n1) == *enter* ]]
    }
    attendre 10 pointeur_entre || echec "weston ne fait pas entrer le pointeur dans la fenêtre native"
    # La place du pointeur dans la fenêtre (barre de menus comprise), telle que weston la dit.
    vu=$(grep -oE 'wl_pointer[@#][0-9]+\.(enter\([0-9]+, wl_surface[@#][0-9]+|motion\([0-9]+), [0-9.]+, [0-9.]+' "$TRAVAIL/jeu.log" |
        tail -n1 | awk -F', ' '{ printf "%d %d", $(NF - 1), $NF }')
    [[ $vu == "$((px - CLIENT_X)) $((py - CLIENT_Y + BARRE))" ]] ||
        echec "weston met le pointeur en ($vu) dans la fenêtre native, au lieu de ($((px - CLIENT_X)) $((py - CLIENT_Y + BARRE)))"
    sur_entree xdotool click 1
    ecarter_pointeur
    glisse() { plateau_est "$TUILES" 4 4 --attendu "$plateau_glisse" --client "$CX,$CY"; }
    attendre 10 glisse || { garder natif; sed 's/^/   /' "$TRAVAIL/verdict" >&2; echec "le clic sur la pièce 1 ne la fait pas glisser en Wayland natif"; }
    ! processus_fini "$PID_JEU" || echec "le jeu s'est arrêté en Wayland natif"
    ! grep -qE 'set_maximized|set_minimized|set_fullscreen' "$TRAVAIL/jeu.log" ||
        echec "le jeu a demandé un agrandissement ou une réduction"
    echo "   pièce 1 glissée ; aucune demande d'agrandissement ni de réduction"
}

cas_mutter_wayland() {
    demarrer_xvfb
    demarrer_mutter_wayland
    bureau
}

cas_mutter_x11() {
    demarrer_xvfb
    demarrer_mutter_x11
    bureau
}

cas_openbox() {
    demarrer_xvfb
    demarrer_openbox
    bureau
}

# Une photo de 4000 x 3000 déposée sous openbox, un panneau de 48 pixels en bas
# d'un écran de 1280 x 1024 : la fenêtre, cadre compris, dans la zone de
# travail, sur chacune des sept grilles, et aussi grande qu'il le faut pour
# remplir sa hauteur ou sa largeur sur l'une d'elles au moins.
cas_openbox_panneau() {
    demarrer_xvfb 1280x1024
    demarrer_openbox
    demarrer_panneau 48
    local zx zy zl zh
    travail_reduite() { read -r zx zy zl zh < <(zone_de_travail) && ((zh == 1024 - 48)); }
    attendre 10 travail_reduite || echec "openbox ne retire pas le panneau de la zone de travail ($zx $zy $zl $zh)"
    jeu_montre
    local photo="$TRAVAIL/photo-12mp.jpg"
    convert -size 4000x3000 gradient:'#2060b0-#e0a040' -quality 85 "$photo" || echec "JPEG d'essai impossible à écrire"
    local avant
    avant=$(geometrie "$FENETRE")
    deposer "$photo"
    arreter_source
    agrandie() { [[ $(geometrie "$FENETRE") != "$avant" ]]; }
    attendre 15 agrandie || echec "la photo déposée ne change pas la fenêtre"
    local element x y l h g d t b marge marge_min=100000 precedente
    for element in 2 1 3 4 5 6 7; do
        if ((element != 2)); then
            precedente=$(geometrie "$FENETRE")
            read -r x y l h <<<"$precedente"
            ouvrir_menu_de 2 "$x" "$y" "$BARRE"
            choisir_sous_menu 2 2
            choisir "$element" 7
            ecarter_pointeur
            changee() { [[ $(geometrie "$FENETRE") != "$precedente" ]]; }
            attendre 15 changee || echec "la grille $element ne change pas la fenêtre"
        fi
        attendre 5 menus_fermes || echec "un menu reste ouvert"
        read -r x y l h < <(geometrie "$FENETRE")
        CX=$x CY=$((y + BARRE))
        tient_entiere "$FENETRE" || echec "grille $element : la fenêtre déborde : $ENTIERE"
        read -r g d t b < <(cadre "$FENETRE")
        echo "   grille $element : $ENTIERE"
        # La place laissée à droite ou en bas, la plus petite des deux.
        marge=$((zx + zl - x - l - d))
        ((zy + zh - y - h - b < marge)) && marge=$((zy + zh - y - h - b))
        ((marge < marge_min)) && marge_min=$marge
    done
    # La photo est réduite juste assez : sur une grille au moins, la fenêtre
    # touche presque le bord droit ou le panneau.
    ((marge_min < 40)) || echec "la fenêtre reste à $marge_min pixels au moins des bords de la zone de travail"
    echo "   au plus près : $marge_min pixels du bord de la zone de travail"
}

# filets_absents PAR_X PAR_QT : le plateau (4 x 4, photo sombre de 160 x 120)
# sans filet clair, lu sur la capture. PAR_X : pixels de la capture par pixel
# de l'écran X ; PAR_QT : pixels de l'écran X par pixel logique du jeu.
filets_absents() {
    local x y l h rect
    read -r x y l h < <(geometrie "$FENETRE")
    # La zone cliente sous la barre de menus, moins le titre du cadre du
    # plateau (22 pixels logiques) ; la photo y est réduite, si la fenêtre ne
    # tiendrait pas autrement, à une taille que le test ne connaît pas.
    rect=$(awk -v x="$x" -v y="$y" -v l="$l" -v h="$h" -v b="$BARRE" -v px="$1" -v pq="$2" 'BEGIN {
        printf "%d %d %d %d", x * px, (y + (b + 22) * pq) * px, l * px, (h - (b + 22) * pq) * px }')
    capturer
    # shellcheck disable=SC2086
    "$OUTIL" filets "$CAPTURE" $rect 4 4 >"$TRAVAIL/verdict" 2>&1
}

# echelle_session DESCRIPTION PAR_X PAR_QT : la photo sombre montrée sans
# filet, la fenêtre entière sur l'écran.
echelle_session() {
    local photo="$TRAVAIL/sombre.png"
    convert -size 160x120 gradient:'#102848-#482010' "$photo" || echec "photo d'essai impossible à écrire"
    demarrer_jeu "$photo"
    ecarter_pointeur
    local x y l h
    read -r x y l h < <(geometrie "$FENETRE")
    CX=$x CY=$((y + BARRE))
    attendre 15 filets_absents "$2" "$3" || { garder "filets-$SESSION"; cat "$TRAVAIL/verdict" >&2; echec "$1 : filets dans le plateau"; }
    sed 's/^/   /' "$TRAVAIL/verdict"
    tient_entiere "$FENETRE" || echec "$1 : la fenêtre déborde : $ENTIERE"
    echo "   $1 : $ENTIERE"
    kill "$PID_JEU"
    wait "$PID_JEU" 2>/dev/null || true
    PID_JEU=""
}

# Arrête les programmes du bureau précédent et son Xvfb, pour le suivant.
fin_de_bureau() {
    local i g
    for ((i = ${#GROUPES[@]} - 1; i >= 0; i--)); do
        g=${GROUPES[i]}
        kill -TERM -- "-$g" 2>/dev/null || true
        wait "$g" 2>/dev/null || true
        attendre 5 groupe_fini "$g" || kill -KILL -- "-$g" 2>/dev/null || true
    done
    GROUPES=()
    if [[ -n $DBUS_PID ]]; then kill "$DBUS_PID" 2>/dev/null || true; fi
    DBUS_PID=""
    xvfb_arreter
    unset WAYLAND_DISPLAY XAUTHORITY
}

cas_echelles() {
    etape "le chercheur de filets lui-même : un plateau sombre sans filet, puis avec un filet d'un pixel"
    local essai="$TRAVAIL/essai-filets.png"
    convert -size 300x200 xc:'#efefef' -fill '#202020' -draw 'rectangle 50 40 250 160' \
        -fill white -draw 'rectangle 50 40 99 69' "$essai"
    "$OUTIL" filets "$essai" 20 20 260 170 4 4 >"$TRAVAIL/verdict" || { cat "$TRAVAIL/verdict" >&2; echec "filet vu sur un plateau sans filet"; }
    convert "$essai" -fill '#f0f0f0' -draw 'line 150 70 150 160' "$essai"
    ! "$OUTIL" filets "$essai" 20 20 260 170 4 4 >"$TRAVAIL/verdict" || echec "filet d'un pixel non vu"
    grep -q 'le premier en (150, 70)' "$TRAVAIL/verdict" || { cat "$TRAVAIL/verdict" >&2; echec "filet mal situé"; }

    etape "weston à l'échelle 2 (le jeu par XWayland, agrandi par weston)"
    demarrer_xvfb
    demarrer_weston 2
    echelle_session "weston, échelle 2" 2 1
    fin_de_bureau

    etape "mutter à l'échelle 1,5 (écran logique de 683 x 512)"
    demarrer_xvfb
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
    printf '[org/gnome/mutter]\nexperimental-features=["scale-monitor-framebuffer"]\n' \
        >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
    GSETTINGS_BACKEND=keyfile MUTTER_DEBUG_DUMMY_MONITOR_SCALES=1.5 demarrer_mutter_wayland
    local racine
    racine=$(xwininfo -root | awk '/Width:/ { l = $NF } /Height:/ { h = $NF } END { print l "x" h }')
    [[ $racine == 683x512 ]] || echec "mutter n'est pas à l'échelle 1,5 : écran X de $racine"
    echelle_session "mutter, échelle 1,5" 1 1
    fin_de_bureau

    etape "openbox, Xft.dpi à 144 (le jeu à 1,5 pixel par pixel logique)"
    demarrer_xvfb
    demarrer_openbox
    echo "Xft.dpi: 144" | xrdb -merge
    echelle_session "openbox, Xft.dpi 144" 1 1.5
}

# Sans écran utilisable : une phrase française sur la sortie d'erreur, le
# statut 1, jamais la page de Qt ni un abandon.
cas_sans_ecran() {
    demarrer_weston_sans_xwayland
    local greffons
    greffons=$(dirname "$(dpkg -L libqt6gui6 | grep -m1 '/qt6/plugins/platforms/libqxcb\.so$')")
    mkdir -p "$TRAVAIL/greffons"
    cp "$greffons"/libqxcb.so "$greffons"/libqoffscreen.so "$TRAVAIL/greffons/"
    # Chaque cas : l'environnement, s'il faut cacher le greffon Wayland, la phrase attendue.
    local -a essais=(
        "-u DISPLAY -u WAYLAND_DISPLAY|non|aucun écran utilisable : ni DISPLAY ni WAYLAND_DISPLAY n'est défini."
        "-u WAYLAND_DISPLAY DISPLAY=:$PREMIER_LIBRE|non|aucun écran utilisable : le serveur X « :$PREMIER_LIBRE » (DISPLAY) ne répond pas."
        "QT_QPA_PLATFORM=xcb DISPLAY=:$PREMIER_LIBRE|non|aucun écran utilisable : le serveur X « :$PREMIER_LIBRE » (DISPLAY) ne répond pas."
        "-u DISPLAY WAYLAND_DISPLAY=absent|non|aucun écran utilisable : cette session Wayland n'a pas XWayland (DISPLAY n'est pas défini) et le compositeur Wayland « absent » (WAYLAND_DISPLAY) ne répond pas."
        "-u DISPLAY WAYLAND_DISPLAY=taquin-weston|oui|aucun écran utilisable : cette session Wayland n'a pas XWayland (DISPLAY n'est pas défini) et le greffon Wayland de Qt n'est pas installé (paquet qt6-wayland)."
        "DISPLAY=:$PREMIER_LIBRE WAYLAND_DISPLAY=taquin-weston|oui|aucun écran utilisable : le serveur X « :$PREMIER_LIBRE » (DISPLAY) ne répond pas et le greffon Wayland de Qt n'est pas installé (paquet qt6-wayland)."
        "-u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=taquin-weston|oui|aucun écran utilisable : le greffon Wayland de Qt n'est pas installé (paquet qt6-wayland)."
        "-u DISPLAY QT_QPA_PLATFORM=inconnue|non|aucun écran utilisable : Qt ne peut pas ouvrir la fenêtre (plateforme « inconnue »). Qt : Could not find the Qt platform plugin \"inconnue\" in \"\"."
    )
    local e environnement cacher phrase statut sortie
    for e in "${essais[@]}"; do
        IFS='|' read -r environnement cacher phrase <<<"$e"
        if [[ $cacher == oui ]]; then etape "env $environnement, sans le greffon Wayland"; else etape "env $environnement"; fi
        statut=0
        if [[ $cacher == oui ]]; then
            # Le greffon Wayland caché : les greffons de Qt vus par le jeu sont
            # ceux d'une copie, dans un espace de montage à lui.
            unshare -m --propagation private true 2>/dev/null || { echo "   sauté : unshare -m refusé ici"; continue; }
            # shellcheck disable=SC2086
            sortie=$(unshare -m --propagation private sh -c 'mount --bind "$1" "$2" && shift 2 && exec env "$@"' \
                sh "$TRAVAIL/greffons" "$greffons" $environnement "$TAQUIN" 2>&1 </dev/null) || statut=$?
        else
            # shellcheck disable=SC2086
            sortie=$(env $environnement "$TAQUIN" 2>&1 </dev/null) || statut=$?
        fi
        ((statut == 1)) || echec "statut $statut au lieu de 1 : $sortie"
        [[ $sortie == "taquin : $phrase" ]] || echec "le jeu écrit « $sortie » au lieu de « taquin : $phrase »"
        echo "   statut 1 : $sortie"
    done
}

# weston sans XWayland, sur un écran sans sortie (un compositeur qui répond, rien d'autre).
PREMIER_LIBRE=""
demarrer_weston_sans_xwayland() {
    lancer_groupe "$TRAVAIL/weston.log" weston --backend=headless-backend.so --no-config --socket=taquin-weston --idle-time=0
    weston_pret() { processus_fini "$DERNIER" || prise_prete taquin-weston; }
    attendre 20 weston_pret && processus_vivant "$DERNIER" || echec "weston ne démarre pas : $(tail -n5 "$TRAVAIL/weston.log")"
    # Un numéro d'écran X où rien n'écoute.
    PREMIER_LIBRE=200
    while [[ -e /tmp/.X11-unix/X$PREMIER_LIBRE || -e /tmp/.X$PREMIER_LIBRE-lock ]]; do PREMIER_LIBRE=$((PREMIER_LIBRE + 1)); done
    etape "weston sans XWayland (headless) ; écran X :$PREMIER_LIBRE libre"
}

mener_le_cas "${1:-}" "weston|mutter_wayland|mutter_x11|openbox|openbox_panneau|echelles|sans_ecran"
