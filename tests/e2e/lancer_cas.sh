#!/usr/bin/env bash
# Un cas de bout en bout du jeu, dans un serveur X bien à lui :
#
#   TAQUIN=... VERIFIER=... TUILES=... MODELE=... lancer_cas.sh CAS
#
# CAS : demarrage, demarrages, glissements, melange, a_propos, decoupage, changer_photo,
# grande_photo, ecran_double, modele, quitter, photo_transparente, formats, decodeur_tue : chacun lance Xvfb et le jeu, le pilote à la souris et au
# clavier comme le ferait un joueur, et vérifie les captures d'écran avec
# verifier_capture. verificateur : le vérificateur seul, sur des captures
# composées à partir de la copie « tuiles », sans serveur X.

# Les petites conditions ci-dessous sont lancées par attendre, ce que shellcheck ne peut pas voir.
# shellcheck disable=SC2317
set -euo pipefail

ICI=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=commun.sh
source "$ICI/commun.sh"

readonly RESOLU_4x4="-,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"

# Début commun : le serveur, le jeu, sa première image (4 x 4 résolu).
partie_lancee() {
    demarrer_xvfb
    demarrer_jeu
    ecarter_pointeur
    attendre_plateau "$TUILES" 4 4 --attendu resolu
}

cas_demarrage() {
    partie_lancee
    etape "tuiles 1 à 15 à leur place dans leur bordure, case en haut à gauche vide"
    sed 's/^/   /' "$TRAVAIL/verdict"

    etape "titre, taille fixe, place de la zone client"
    local titre
    titre=$(xprop -id "$FENETRE" WM_NAME | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p')
    [[ $titre == Form1 ]] || echec "titre « $titre »"
    local x y l h min_l min_h max_l max_h
    read -r x y l h < <(geometrie "$FENETRE")
    read -r min_l min_h max_l max_h < <(bornes_taille "$FENETRE")
    echo "   fenêtre ${l}x${h} en ($x, $y) ; bornes min ${min_l}x${min_h} max ${max_l}x${max_h}"
    ((min_l == max_l && min_h == max_h)) || echec "taille non fixe"
    ((min_l == l && min_h == h)) || echec "bornes ${min_l}x${min_h} pour une fenêtre ${l}x${h}"
    ((x == CLIENT_X)) || echec "fenêtre en x = $x"
    # Sous la barre de menus : le cadre du plateau et 1000 twips autour.
    local client_l client_h
    read -r client_l client_h _ < <(taille_client 4 4 52 43)
    ((l == client_l && h - (CLIENT_Y - y) == client_h)) ||
        echec "zone client $l x $((h - (CLIENT_Y - y))) au lieu de $client_l x $client_h"
}

# Trente démarrages de suite sur un serveur X lancé sans -noreset, comme celui de xvfb-run
# ou de xinit, où le jeu est le seul client : un tel serveur se réinitialise quand son
# dernier client part, et ferme la connexion d'un client arrivé pendant qu'il traite ce
# départ. Chaque démarrage doit montrer la fenêtre ; elle est ensuite fermée comme par sa
# case de fermeture. Le serveur, moins prioritaire que le jeu et sur le même cœur, traite
# un départ aussi tard qu'une machine chargée : une connexion d'essai fermée avant que Qt
# ouvre la sienne y faisait échouer la plupart des démarrages.
cas_demarrages() {
    local coeur statut i
    coeur=$(taskset -pc $$ | sed 's/^.*: *//; s/[-,].*//')
    taskset -pc "$coeur" $$ >/dev/null
    demarrer_xvfb 1024x768 reinitialise
    renice -n 19 -p "$XVFB_PID" >/dev/null
    for ((i = 1; i <= 30; i++)); do
        demarrer_jeu
        "$VERIFIER" fermer "$FENETRE" || echec "message de fermeture non envoyé"
        attendre 10 processus_fini "$PID_JEU" || echec "le jeu tourne encore après sa fermeture"
        statut=0
        wait "$PID_JEU" || statut=$?
        PID_JEU=""
        ((statut == 0)) || echec "démarrage $i : le jeu finit avec le statut $statut"
    done
    etape "30 démarrages, 30 fenêtres (cœur $coeur)"
}

cas_glissements() {
    partie_lancee
    # Chaque étape : les cases cliquées, puis la disposition une fois le dernier
    # clic montré. Un clic qui ne doit rien changer est suivi d'un clic qui le
    # doit : son effet à l'écran prouve que le premier a été traité, et la
    # disposition montre alors que le premier n'a rien fait.
    local -a etapes=(
        "2,2 1,4|1,2,3,-,4,5,6,7,8,9,10,11,12,13,14,15"  # pièce 5 (hors ligne) : rien ; 3 : ligne 1 à gauche
        "4,4|1,2,3,7,4,5,6,11,8,9,10,15,12,13,14,-"      # pièce 15 : colonne 4 montée de trois
        "2,2 4,1|1,2,3,7,4,5,6,11,8,9,10,15,-,12,13,14"  # pièce 5 : rien ; pièce 12 : ligne 4 à droite
        "4,1 1,1|-,2,3,7,1,5,6,11,4,9,10,15,8,12,13,14"  # la case vide : rien ; pièce 1 : colonne 1 descendue
    )
    local e clics attendu clic
    for e in "${etapes[@]}"; do
        clics=${e%%|*}
        attendu=${e#*|}
        etape "clics sur $clics"
        for clic in $clics; do cliquer_case "${clic%,*}" "${clic#*,}" 52 43; done
        ecarter_pointeur
        attendre_plateau "$TUILES" 4 4 --attendu "$attendu"
    done
}

cas_melange() {
    partie_lancee
    # La bande de la zone cliente où va la barre, telle qu'elle est quand la barre est cachée.
    local cadre_l
    read -r _ _ cadre_l _ < <(taille_client 4 4 52 43)
    local bande=($((CLIENT_X + BARRE_X)) $((CLIENT_Y + BARRE_Y)) "$cadre_l" "$BARRE_H")
    garder avant
    etape "Fichier > Mélanger, à la souris"
    ouvrir_menu 1
    choisir 1 3
    ecarter_pointeur
    barre_cachee() { "$VERIFIER" egales "$TRAVAIL/avant.png" "$CAPTURE" "${bande[@]}" >/dev/null; }
    melange_fini() { plateau_est "$TUILES" 4 4 --melange && barre_cachee; }
    attendre 30 melange_fini || { garder apres; sed 's/^/   /' "$TRAVAIL/verdict" >&2; echec "pas de plateau mélangé"; }
    sed 's/^/   /' "$TRAVAIL/verdict"

    # Le plateau à l'écran est celui que joue le jeu : des clics aux deux bouts
    # de la ligne et de la colonne de la case vide glissent comme le dit cette disposition.
    local d vi vj i j
    d=$(disposition_lue)
    for _ in 1 2; do
        read -r vi vj < <(case_vide "$d" 4)
        i=$vi j=$((vj == 1 ? 4 : 1))
        etape "clic en ($i, $j), case vide en ($vi, $vj)"
        cliquer_case "$i" "$j" 52 43
        ecarter_pointeur
        d=$(glissement_prevu "$d" 4 4 "$i" "$j")
        attendre_plateau "$TUILES" 4 4 --attendu "$d"
        read -r vi vj < <(case_vide "$d" 4)
        i=$((vi == 1 ? 4 : 1)) j=$vj
        etape "clic en ($i, $j), case vide en ($vi, $vj)"
        cliquer_case "$i" "$j" 52 43
        ecarter_pointeur
        d=$(glissement_prevu "$d" 4 4 "$i" "$j")
        attendre_plateau "$TUILES" 4 4 --attendu "$d"
    done
}

cas_a_propos() {
    partie_lancee
    local titre='^A propos\.\.\.$'
    local texte="Ce jeu a été fabriqué par Vorlaine."
    # Des frappes, et si la boîte vient. Seul le relâchement de M pendant que
    # Ctrl est tenu seul l'ouvre.
    local -a essais=(
        "Ctrl+Maj+M|keydown ctrl keydown shift key m keyup shift keyup ctrl|non"
        "Ctrl+M|keydown ctrl key m keyup ctrl|oui|Escape"
        "M seul|key m|non"
        "Ctrl+Alt+M|keydown ctrl keydown alt key m keyup alt keyup ctrl|non"
        "Ctrl lâché avant M|keydown ctrl keydown m keyup ctrl keyup m|non"
        "Ctrl+M|keydown ctrl key m keyup ctrl|oui|Return"
    )
    local d=$RESOLU_4x4 e nom touches boite fermeture vi vj
    boite_fermee() { ! est_visible "$titre"; }
    for e in "${essais[@]}"; do
        IFS='|' read -r nom touches boite fermeture <<<"$e"
        etape "$nom : boîte $boite"
        donner_clavier "$FENETRE"
        # shellcheck disable=SC2086
        xdotool $touches
        # Un clic de pièce qui doit se voir, en file derrière les touches : une
        # fois vu, les touches ont été traitées aussi. Une boîte modale l'aurait mangé.
        read -r vi vj < <(case_vide "$d" 4)
        if [[ $boite == non ]]; then
            cliquer_case 1 $((vj == 1 ? 4 : 1)) 52 43
            ecarter_pointeur
            d=$(glissement_prevu "$d" 4 4 1 $((vj == 1 ? 4 : 1)))
            boite_ou_plateau() { est_visible "$titre" || plateau_est "$TUILES" 4 4 --attendu "$d"; }
            attendre 15 boite_ou_plateau || { sed 's/^/   /' "$TRAVAIL/verdict" >&2; echec "le clic après $nom ne montre pas"; }
            ! est_visible "$titre" || echec "$nom ouvre la boîte"
            continue
        fi
        attendre 10 est_visible "$titre" || echec "$nom n'ouvre pas la boîte « A propos... »"
        local boite_id bx by bl bh
        boite_id=$(fenetre_visible "$titre")
        read -r bx by bl bh < <(geometrie "$boite_id")
        # Son texte et son bouton, dessinés à l'écran : scrutés, car la boîte
        # peut être affichée avant d'être peinte.
        texte_montre() { capturer && "$VERIFIER" texte --zone "$bx,$by,$bl,$bh" "$CAPTURE" "$texte" >"$TRAVAIL/verdict" 2>&1; }
        attendre 10 texte_montre || { garder boite; cat "$TRAVAIL/verdict" >&2; echec "la boîte ne montre pas « $texte »"; }
        "$VERIFIER" texte --forme --zone "$bx,$by,$bl,$bh" "$CAPTURE" OK >"$TRAVAIL/verdict" 2>&1 ||
            { garder boite; echec "pas de bouton OK dans la boîte"; }
        echo "   boîte ${bl}x${bh} en ($bx, $by), texte et bouton OK montrés"
        # La boîte est modale : un clic sur le plateau ne va nulle part.
        cliquer_case 1 $((vj == 1 ? 4 : 1)) 52 43
        donner_clavier "$boite_id"
        xdotool key "$fermeture"
        attendre 10 boite_fermee || echec "$fermeture ne ferme pas la boîte"
        ecarter_pointeur
        attendre_plateau "$TUILES" 4 4 --attendu "$d"
    done
    etape "ce que le jeu a chargé"
    jeu_sans_decodeurs
}

cas_decoupage() {
    partie_lancee
    # Options > Découpage > élément : lignes d'abord, puis la taille de
    # cellule sur l'image de 209 x 174.
    local -a grilles=("3|5 4" "5|6 4" "1|3 3" "4|4 5" "7|5 5" "6|4 6" "2|4 4")
    local g element lignes colonnes larg haut x y l h min_l min_h max_l max_h client_l client_h barre
    read -r x y l h < <(geometrie "$FENETRE")
    barre=$((CLIENT_Y - y))
    local taille_avant="$l $h"
    for g in "${grilles[@]}"; do
        element=${g%%|*}
        read -r lignes colonnes <<<"${g#*|}"
        larg=$((209 / colonnes)) haut=$((174 / lignes))
        etape "Découpage ${lignes}x${colonnes} : $((lignes * colonnes - 1)) pièces de ${larg}x${haut}"
        ouvrir_menu 2
        choisir_sous_menu 2 2
        choisir "$element" 7
        ecarter_pointeur
        attendre_plateau "$TUILES" "$lignes" "$colonnes" --attendu resolu
        read -r client_l client_h _ < <(taille_client "$lignes" "$colonnes" "$larg" "$haut")
        read -r x y l h < <(geometrie "$FENETRE")
        read -r min_l min_h max_l max_h < <(bornes_taille "$FENETRE")
        echo "   fenêtre ${l}x${h} (avant : ${taille_avant/ /x})"
        ((l == client_l && h == client_h + barre)) || echec "fenêtre ${l}x${h} au lieu de ${client_l}x$((client_h + barre))"
        ((min_l == l && max_l == l && min_h == h && max_h == h)) || echec "bornes ${min_l}x${min_h}..${max_l}x${max_h}"
        taille_avant="$l $h"
    done
}

cas_changer_photo() {
    # Une image de 160 x 120 dont tous les pixels diffèrent, dans un dossier
    # dont le nom a des espaces, une apostrophe et des accents.
    local dossier="$TRAVAIL/Photos d'été à Noël"
    local photo="$dossier/vue du pré.bmp"
    mkdir -p "$dossier"
    "$VERIFIER" fabriquer "$photo" 160 120 || echec "BMP d'essai impossible à écrire"

    demarrer_xvfb
    # Des touches pour les lettres accentuées avant que le jeu lise le clavier.
    "$VERIFIER" clavier "$photo" || echec "pas de touches libres pour « $photo »"
    demarrer_jeu
    ecarter_pointeur
    attendre_plateau "$TUILES" 4 4 --attendu resolu
    cliquer_case 1 4 52 43
    ecarter_pointeur
    attendre_plateau "$TUILES" 4 4 --attendu "1,2,3,-,4,5,6,7,8,9,10,11,12,13,14,15"
    garder avant

    local dialogue='^Ouvrir$' id x y l h
    # textes_montres TEXTE... : si le dialogue montre tous ces textes
    # (leurs glyphes : boutons et cases ombrent leur fond).
    textes_montres() {
        capturer && "$VERIFIER" texte --forme --zone "$x,$y,$l,$h" "$CAPTURE" "$@" >"$TRAVAIL/verdict" 2>&1
    }
    dialogue_ouvert() {
        attendre 10 est_visible "$dialogue" || echec "Changer photo n'ouvre pas le dialogue « Ouvrir »"
        id=$(fenetre_visible "$dialogue")
        read -r x y l h < <(geometrie "$id")
        # Le dialogue de Qt, en français, pour des bitmaps. Scruté : il peut être
        # affiché avant d'être peint.
        attendre 10 textes_montres "Fichiers de type :" "Annuler" "bitmaps (*.bmp)" ||
            { garder dialogue; echec "le dialogue ne montre pas « Fichiers de type : », Annuler, bitmaps (*.bmp)"; }
        donner_clavier "$id"
    }
    dialogue_ferme() { ! est_visible "$dialogue"; }

    etape "Options > Changer photo, puis Échap"
    ouvrir_menu 2
    choisir 1 2
    dialogue_ouvert
    xdotool key Escape
    attendre 10 dialogue_ferme || echec "Échap ne ferme pas le dialogue"
    ecarter_pointeur
    ecran_inchange() { capturer && "$VERIFIER" egales "$TRAVAIL/avant.png" "$CAPTURE" >"$TRAVAIL/verdict"; }
    attendre 10 ecran_inchange || { garder apres; cat "$TRAVAIL/verdict" >&2; echec "l'écran a changé après Annuler"; }
    plateau_est "$TUILES" 4 4 --attendu "1,2,3,-,4,5,6,7,8,9,10,11,12,13,14,15" || echec "plateau changé"

    etape "Options > Changer photo, chemin complet tapé, Entrée"
    ouvrir_menu 2
    choisir 1 2
    dialogue_ouvert
    xdotool type --delay 10 "$photo"
    # Le bouton d'acceptation ne s'éveille que pour le nom d'un fichier qui
    # existe : le chemin a été tapé en entier.
    attendre 10 textes_montres "Ouvrir" || { garder dialogue; echec "pas de bouton Ouvrir actif : chemin mal tapé ?"; }
    xdotool key Return
    attendre 10 dialogue_ferme || { capturer; garder dialogue; echec "Entrée ne ferme pas le dialogue"; }
    ecarter_pointeur
    attendre_plateau "$photo" 4 4 --attendu resolu
    sed 's/^/   /' "$TRAVAIL/verdict"
    local client_l client_h barre
    read -r x y l h < <(geometrie "$FENETRE")
    barre=$((CLIENT_Y - y))
    read -r client_l client_h _ < <(taille_client 4 4 40 30)
    ((l == client_l && h == client_h + barre)) || echec "fenêtre ${l}x${h} au lieu de ${client_l}x$((client_h + barre))"

    etape "la nouvelle photo se découpe aussi sur une autre grille (5x4)"
    ouvrir_menu 2
    choisir_sous_menu 2 2
    choisir 3 7
    ecarter_pointeur
    attendre_plateau "$photo" 5 4 --attendu resolu

    etape "ce que le jeu a chargé : le dialogue montré, la photo décodée à part"
    jeu_sans_decodeurs
}

# geometrie_entiere ID : « x y largeur hauteur » de la fenêtre avec son cadre
# (sans gestionnaire de fenêtres, la fenêtre elle-même).
geometrie_entiere() {
    xwininfo -frame -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { l = $NF } /^ *Height:/ { h = $NF }
        END { print x, y, l, h }'
}

# Une photo de 4000 x 3000 sur un écran de 1280 x 1024, choisie dans le vrai
# dialogue, sous LANG=C : le dialogue parle français et montre ses colonnes en
# entier ; la photo est réduite juste assez pour que la fenêtre, cadre compris,
# tienne sur l'écran, jusque sur les grilles de six colonnes et de six lignes.
cas_grande_photo() {
    local dossier="$TRAVAIL/photos" photo
    photo="$dossier/photo-12mp.jpg"
    mkdir -p "$dossier/vacances"
    convert -size 4000x3000 gradient:'#2060b0-#e0a040' -quality 85 "$photo" || echec "JPEG d'essai impossible à écrire"
    "$VERIFIER" fabriquer "$dossier/petite.bmp" 160 120 || echec "BMP d'essai impossible à écrire"

    demarrer_xvfb 1280x1024
    # Le dialogue s'ouvre sur le dossier courant du jeu.
    export LANG=C LC_ALL=C
    cd "$dossier"
    demarrer_jeu
    cd - >/dev/null
    ecarter_pointeur
    attendre_plateau "$TUILES" 4 4 --attendu resolu

    etape "Options > Changer photo : le dialogue en français, colonnes lisibles"
    ouvrir_menu 2
    choisir 1 2
    attendre 10 est_visible '^Ouvrir$' || echec "Changer photo n'ouvre pas le dialogue « Ouvrir »"
    local id x y l h
    id=$(fenetre_visible '^Ouvrir$')
    read -r x y l h < <(geometrie "$id")
    echo "   dialogue ${l}x${h} en ($x, $y)"
    textes_montres() {
        capturer && "$VERIFIER" texte --forme --zone "$x,$y,$l,$h" "$CAPTURE" "$@" >"$TRAVAIL/verdict" 2>&1
    }
    # Types et dates à la française (sous LANG=C, Qt seul écrirait « Folder » et « 16 Dec 2026 08:20:44 »).
    attendre 10 textes_montres "bitmaps (*.bmp)" "Annuler" "Dernière modification" "Dossier" "image Windows BMP" \
        "$(date +%d/%m/%Y)" ||
        { garder dialogue; cat "$TRAVAIL/verdict" >&2; echec "le dialogue ne montre pas ses colonnes en français"; }
    # Le filtre des bitmaps refuse un JPEG, même tapé : le joueur prend le deuxième, « Images ».
    etape "filtre « Images », puis le chemin de la photo tapé"
    local fx fy
    read -r fx fy < <(sed -n 's/^« bitmaps (\*\.bmp) » trouvé en (\([0-9]*\), \([0-9]*\)).*/\1 \2/p' "$TRAVAIL/verdict")
    [[ -n $fx ]] || echec "filtre des bitmaps introuvable"
    cliquer "$fx" "$fy"
    donner_clavier "$id"
    xdotool key Down Return
    attendre 10 textes_montres "Images (*.bmp *.jpg *.jpeg" ||
        { garder dialogue; cat "$TRAVAIL/verdict" >&2; echec "le filtre « Images » ne se choisit pas"; }
    xdotool key alt+n
    xdotool type --delay 10 "$photo"
    attendre 10 textes_montres "Ouvrir" || { garder dialogue; echec "pas de bouton Ouvrir actif : chemin mal tapé ?"; }
    xdotool key Return
    fenetre_dialogue_fermee() { ! est_visible '^Ouvrir$'; }
    attendre 10 fenetre_dialogue_fermee || { garder dialogue; echec "Entrée ne ferme pas le dialogue"; }

    # Sans gestionnaire de fenêtres, pas de cadre : la plus grande taille qui
    # tient est 1073 x 797 ; aux proportions de 4000 x 3000, 1063 x 797.
    local grille element lignes colonnes client_l client_h barre
    for grille in "2|4 4" "6|4 6" "5|6 4"; do
        element=${grille%%|*}
        read -r lignes colonnes <<<"${grille#*|}"
        if ((element != 2)); then
            ouvrir_menu 2
            choisir_sous_menu 2 2
            choisir "$element" 7
            ecarter_pointeur
        fi
        read -r client_l client_h _ < <(taille_client "$lignes" "$colonnes" $((1063 / colonnes)) $((797 / lignes)))
        taille_attendue() {
            read -r x y l h < <(geometrie_entiere "$FENETRE")
            ((l == client_l && h == client_h + CLIENT_Y - y))
        }
        attendre 15 taille_attendue || echec "grille ${lignes}x${colonnes} : fenêtre ${l}x${h} au lieu de la zone client ${client_l}x${client_h}"
        echo "   grille ${lignes}x${colonnes} : fenêtre ${l}x${h} en ($x, $y), cadre compris"
        ((x >= 0 && y >= 0 && x + l <= 1280 && y + h <= 1024)) || echec "la fenêtre déborde de l'écran de 1280 x 1024"
    done
}

# À deux pixels de l'écran par pixel logique (QT_SCALE_FACTOR=2) : la
# photographie du jeu, chaque pixel en 2 x 2, dans des bordures de 2 pixels
# sans filet blanc ; puis une photo qui a les pixels de l'écran, montrée pixel
# pour pixel. Sur 1024 x 890 (512 x 445 logiques), avec le cadre supposé
# avant l'affichage, la plus grande taille qui tient est 222 x 167 : une
# photo de 444 x 334 y tient à deux pixels par pixel logique, sans réduction.
cas_ecran_double() {
    export QT_SCALE_FACTOR=2
    local photo="$TRAVAIL/dense.bmp"
    "$VERIFIER" fabriquer "$photo" 444 334 || echec "BMP d'essai impossible à écrire"
    demarrer_xvfb 1024x890
    demarrer_jeu
    ecarter_pointeur
    etape "la photographie du jeu, agrandie deux fois, bordures pleines"
    attendre_plateau "$TUILES" 4 4 --attendu resolu --echelle 2
    sed 's/^/   /' "$TRAVAIL/verdict"
    kill "$PID_JEU"
    wait "$PID_JEU" 2>/dev/null || true
    PID_JEU=""

    etape "taquin PHOTO : 444 x 334 pixels, montrée à deux pixels par pixel logique"
    demarrer_jeu "$photo"
    ecarter_pointeur
    attendre_plateau "$photo" 4 4 --attendu resolu --echelle 2 --dense
    sed 's/^/   /' "$TRAVAIL/verdict"
}

cas_modele() {
    : "${MODELE:?chemin de la photographie (copie modèle)}"
    partie_lancee
    garder plateau
    # Le modèle dans son cadre, à la place du plateau : toute l'image, dans
    # une bordure en creux de 2 pixels, là où serait la première vue du plateau.
    local attendu_x attendu_y px py
    read -r attendu_x attendu_y _ < <(vue 1 1 52 43)
    attendu_x=$((attendu_x + 2)) attendu_y=$((attendu_y + 2))
    modele_montre() {
        capturer
        read -r px py < <("$VERIFIER" trouver "$CAPTURE" "$MODELE") && ((px == attendu_x && py == attendu_y))
    }
    etape "Fichier > Montrer modèle"
    ouvrir_menu 1
    choisir 2 3
    ecarter_pointeur
    attendre 10 modele_montre || { garder modele; echec "la photographie n'est pas montrée en ($attendu_x, $attendu_y)"; }
    if "$VERIFIER" plateau "$CAPTURE" "$TUILES" 4 4 >"$TRAVAIL/verdict"; then echec "le plateau reste visible"; fi
    grep -q 'pièces trouvées : 0/15' "$TRAVAIL/verdict" || { cat "$TRAVAIL/verdict" >&2; echec "des pièces restent visibles"; }
    echo "   photographie en ($px, $py), aucune pièce"

    etape "clic sur le modèle, là où est la pièce 3, puis Fichier > Montrer modèle"
    cliquer_case 1 4 52 43
    ouvrir_menu 1
    choisir 2 3
    ecarter_pointeur
    # Le plateau revenu tel qu'il était : le clic sur le modèle n'a rien bougé.
    plateau_revenu() { capturer && "$VERIFIER" egales "$TRAVAIL/plateau.png" "$CAPTURE" >"$TRAVAIL/verdict"; }
    attendre 10 plateau_revenu || { garder apres; cat "$TRAVAIL/verdict" >&2; echec "le plateau ne revient pas tel qu'il était"; }
    cliquer_case 1 4 52 43
    ecarter_pointeur
    attendre_plateau "$TUILES" 4 4 --attendu "1,2,3,-,4,5,6,7,8,9,10,11,12,13,14,15"
}

cas_quitter() {
    demarrer_xvfb
    local maniere statut
    for maniere in menu fermeture; do
        demarrer_jeu
        attendre_plateau "$TUILES" 4 4 --attendu resolu
        if [[ $maniere == menu ]]; then
            etape "Fichier > Quitter"
            ouvrir_menu 1
            choisir 3 3
        else
            etape "case de fermeture (WM_DELETE_WINDOW)"
            "$VERIFIER" fermer "$FENETRE" || echec "message de fermeture non envoyé"
        fi
        attendre 10 processus_fini "$PID_JEU" || echec "le jeu tourne encore après $maniere"
        statut=0
        wait "$PID_JEU" || statut=$?
        PID_JEU=""
        ((statut == 0)) || echec "le jeu finit avec le statut $statut"
        ! est_visible '^Form1$' || echec "la fenêtre reste"
        echo "   fini, statut 0"
    done
}

# Une photo transparente par endroits (tout à fait, à demi), au nom en Latin-1
# comme ceux d'une vieille archive, donnée à la ligne de commande : le plateau
# et le modèle la montrent posée sur le fond de la fenêtre, chaque pièce dans sa
# bordure unie. Puis un lien qui se désigne lui-même : le refus le dit en
# français, et la partie commence sur la photographie du jeu.
cas_photo_transparente() {
    demarrer_xvfb
    local attendue="$TRAVAIL/attendue.png" photo="$TRAVAIL/"$'\xe9t\xe9'".png"
    "$VERIFIER" transparente "$TRAVAIL/transparente.png" "$attendue" 160 120 || echec "PNG d'essai impossible à écrire"
    mv "$TRAVAIL/transparente.png" "$photo"

    etape "taquin PHOTO, au nom en Latin-1 : la photo sur le fond de la fenêtre"
    demarrer_jeu "$photo"
    ecarter_pointeur
    attendre_plateau "$attendue" 4 4 --attendu resolu
    sed 's/^/   /' "$TRAVAIL/verdict"

    etape "Fichier > Montrer modèle : la photo entière, sur le même fond"
    ouvrir_menu 1
    choisir 2 3
    ecarter_pointeur
    local px py
    modele_montre() { capturer && read -r px py < <("$VERIFIER" trouver "$CAPTURE" "$attendue"); }
    attendre 10 modele_montre || { garder modele; echec "le modèle ne montre pas la photo posée sur le fond"; }
    # Le modèle a les pixels des pièces, mais hors de la grille : aucune n'est sur le plateau.
    "$VERIFIER" plateau "$CAPTURE" "$attendue" 4 4 >"$TRAVAIL/verdict" || true
    grep -q 'disposition : -,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-$' "$TRAVAIL/verdict" ||
        { cat "$TRAVAIL/verdict" >&2; echec "des pièces restent sur le plateau"; }
    echo "   modèle en ($px, $py), aucune pièce sur le plateau"
    kill "$PID_JEU"
    wait "$PID_JEU" 2>/dev/null || true
    PID_JEU=""

    etape "taquin LIEN, un lien qui se désigne lui-même : refusé en français"
    ln -s boucle.png "$TRAVAIL/boucle.png"
    # Le message vient avant la fenêtre du jeu.
    "$TAQUIN" "$TRAVAIL/boucle.png" >"$TRAVAIL/jeu.log" 2>&1 &
    PID_JEU=$!
    # Le début de la phrase, qui commence la ligne (elle se coupe plus loin) ; espaces insécables
    # dans les guillemets et devant les deux-points.
    local insecable=$'\xc2\xa0'
    refus_puis_photo_du_jeu "Impossible d'ouvrir «${insecable}boucle.png${insecable}»${insecable}: les liens symboliques"
}

# Une même photo de 160 x 120, dont tous les pixels diffèrent, dans les variantes sans perte que
# le jeu lit par ses propres lecteurs : PNG de 16 bits et entrelacé, TIFF en tuiles et en virgule
# flottante, WebP sans perte, PPM de 16 bits. Donnée au lancement, chacune montre exactement ses
# pixels sur le plateau.
cas_formats() {
    local bmp="$TRAVAIL/photo.bmp" photo
    "$VERIFIER" fabriquer "$bmp" 160 120 || echec "BMP d'essai impossible à écrire"
    convert "$bmp" -strip -depth 16 png48:"$TRAVAIL/16bits.png" &&
        convert "$bmp" -strip -interlace PNG png24:"$TRAVAIL/entrelace.png" &&
        convert "$bmp" -strip -compress LZW -define tiff:tile-geometry=64x64 "$TRAVAIL/tuiles.tif" &&
        convert "$bmp" -strip -define webp:lossless=true "$TRAVAIL/sans-perte.webp" &&
        convert "$bmp" -strip -depth 32 -define quantum:format=floating-point -compress zip "$TRAVAIL/flottant.tif" &&
        convert "$bmp" -strip -depth 16 "$TRAVAIL/16bits.ppm" ||
        echec "photos d'essai impossibles à écrire"
    demarrer_xvfb
    for photo in 16bits.png entrelace.png tuiles.tif sans-perte.webp flottant.tif 16bits.ppm; do
        etape "taquin $photo : la photo, résolue, pixel pour pixel"
        demarrer_jeu "$TRAVAIL/$photo"
        ecarter_pointeur
        attendre_plateau "$bmp" 4 4 --attendu resolu
        jeu_sans_decodeurs
        kill "$PID_JEU"
        wait "$PID_JEU" 2>/dev/null || true
        PID_JEU=""
    done
}

# Le vérificateur lui-même, sur des captures composées ici à partir de la copie
# « tuiles » : il doit lire un plateau disposé comme le jeu le dispose, et
# refuser chaque défaut.
cas_verificateur() {
    # composer FICHIER DISPOSITION [DÉCALAGE_X_DE_LA_PIECE_N N] [BORDURE_ROMPUE_N]
    composer() {
        local fichier=$1
        local -a d args
        IFS=, read -r -a d <<<"$2"
        local decale=${3:-0} piece_decalee=${4:-0} rompue=${5:-0} c k x y
        args=(-size 1024x768 "xc:#efefef")
        for c in "${!d[@]}"; do
            k=${d[c]}
            [[ $k == - ]] && continue
            read -r x y _ < <(vue $((c / 4 + 1)) $((c % 4 + 1)) 52 43)
            x=$((x + 1)) y=$((y + 1))
            ((k == piece_decalee)) && x=$((x + decale))
            args+=(-fill black -draw "rectangle $((x - 1)),$((y - 1)) $((x + 52)),$((y + 43))")
            ((k == rompue)) && args+=(-fill red -draw "point $((x + 10)),$((y - 1))")
            args+=("(" "$TUILES" -crop "52x43+$(((k % 4) * 52))+$(((k / 4) * 43))" +repage ")"
                   -geometry "+$x+$y" -composite)
        done
        convert "${args[@]}" "$fichier"
    }
    local echange="-,2,1,3,4,5,6,7,8,9,10,11,12,13,14,15"
    # Chaque cas : la disposition, ses options pour composer, les options du
    # vérificateur, le statut qu'il doit rendre, une ligne que son rapport doit contenir.
    local -a essais=(
        "$RESOLU_4x4|||0|disposition : $RESOLU_4x4"
        "$echange|||0|disposition : $echange"
        "$echange||--attendu resolu|1|ERREUR : attendu : $RESOLU_4x4"
        "$RESOLU_4x4||--melange|1|ERREUR : le plateau est dans l'ordre"
        "$RESOLU_4x4|1 7||1|ERREUR : pièce 7 hors grille en ("
        "-,1,2,3,4,5,6,7,8,-,10,11,12,13,14,15|||1|ERREUR : pièce 9 absente"
        "4,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15|||1|ERREUR : pièce 4 montrée 2 fois"
        "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15|||1|ERREUR : la pièce 0 (case vide) est montrée"
        "$RESOLU_4x4|0 0 11||1|ERREUR : pièce 11 sans bordure d'une seule couleur"
    )
    local e disposition composition options statut_attendu ligne statut n=0
    for e in "${essais[@]}"; do
        IFS='|' read -r disposition composition options statut_attendu ligne <<<"$e"
        n=$((n + 1))
        etape "$n : $disposition ${composition:+(composer $composition)} ${options:+$options}"
        # shellcheck disable=SC2086
        composer "$TRAVAIL/essai.png" "$disposition" $composition
        statut=0
        # shellcheck disable=SC2086
        "$VERIFIER" plateau "$TRAVAIL/essai.png" "$TUILES" 4 4 $options >"$TRAVAIL/verdict" 2>&1 || statut=$?
        if ((statut != statut_attendu)) || ! grep -qF -- "$ligne" "$TRAVAIL/verdict"; then
            sed 's/^/   /' "$TRAVAIL/verdict" >&2
            echec "statut $statut (attendu $statut_attendu) ou ligne « $ligne » absente"
        fi
    done
}

# Le décodeur d'une photo tué pendant qu'il la décode : il était bien à part et verrouillé, le
# jeu continue, dit en français ce qui s'est passé et garde sa partie. Le décodeur reçoit la
# conduite « attente » (il ne rend jamais rien), pour être pris sur le fait.
cas_decodeur_tue() {
    local photo="$TRAVAIL/vue.bmp"
    "$VERIFIER" fabriquer "$photo" 160 120 || echec "BMP d'essai impossible à écrire"
    demarrer_xvfb
    TAQUIN_DECODEUR_ESSAI=attente demarrer_jeu
    ecarter_pointeur
    attendre_plateau "$TUILES" 4 4 --attendu resolu
    cliquer_case 1 4 52 43
    ecarter_pointeur
    attendre_plateau "$TUILES" 4 4 --attendu "1,2,3,-,4,5,6,7,8,9,10,11,12,13,14,15"

    etape "Options > Changer photo, chemin tapé, Entrée"
    ouvrir_menu 2
    choisir 1 2
    attendre 10 est_visible '^Ouvrir$' || echec "Changer photo n'ouvre pas le dialogue « Ouvrir »"
    donner_clavier "$(fenetre_visible '^Ouvrir$')"
    xdotool type --delay 10 "$photo"
    xdotool key Return

    etape "le décodeur, processus fils du jeu, verrouillé pendant le chargement"
    local decodeur=""
    # Le décodeur qui a reçu la photo : le seul fils du jeu qui soit verrouillé.
    decodeur_verrouille() {
        local p
        for p in $(cat /proc/"$PID_JEU"/task/*/children 2>/dev/null); do
            if grep -q $'^Seccomp:\t2' "/proc/$p/status" 2>/dev/null; then
                decodeur=$p
                return 0
            fi
        done
        return 1
    }
    attendre 20 decodeur_verrouille || echec "aucun décodeur verrouillé pendant le chargement"
    grep -q $'^NoNewPrivs:\t1' "/proc/$decodeur/status" || echec "le décodeur $decodeur garde ses privilèges"
    ! grep -E '^Max cpu time .*unlimited' "/proc/$decodeur/limits" ||
        echec "le décodeur $decodeur est sans limite"
    echo "   décodeur $decodeur : Seccomp 2, NoNewPrivs 1, limites posées"

    etape "décodeur tué : le jeu le dit et garde sa partie"
    kill -KILL "$decodeur"
    local insecable=$'\xc2\xa0' message x y l h
    attendre 20 est_visible '^Changer photo$' || echec "pas de message « Changer photo »"
    message=$(fenetre_visible '^Changer photo$')
    read -r x y l h < <(geometrie "$message")
    message_lu() {
        capturer &&
            "$VERIFIER" texte --zone "$x,$y,$l,$h" "$CAPTURE" \
                "Impossible d'ouvrir «${insecable}vue.bmp${insecable}»${insecable}: le décodage" >"$TRAVAIL/verdict" 2>&1
    }
    attendre 10 message_lu || { garder message; cat "$TRAVAIL/verdict" >&2; echec "le message ne dit pas l'échec du décodage"; }
    donner_clavier "$message"
    xdotool key Return
    message_ferme() { ! est_visible '^Changer photo$'; }
    attendre 10 message_ferme || echec "le message ne se ferme pas"
    ! processus_fini "$PID_JEU" || echec "le jeu s'est arrêté"
    ecarter_pointeur
    attendre_plateau "$TUILES" 4 4 --attendu "1,2,3,-,4,5,6,7,8,9,10,11,12,13,14,15"
}

mener_le_cas "${1:-}" "demarrage|demarrages|glissements|melange|a_propos|decoupage|changer_photo|grande_photo|ecran_double|modele|quitter|photo_transparente|formats|decodeur_tue|verificateur"
