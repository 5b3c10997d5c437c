#!/usr/bin/env bash
# Le jeu tel qu'il est installé (DESTDIR temporaire) : sa ligne de commande, puis,
# dans un serveur X à lui, une photo donnée en argument et un fichier illisible.
#
#   VERIFIER=... TUILES=... binaire_installe.sh DOSSIER_DE_CONSTRUCTION
#
# shellcheck disable=SC2317
set -euo pipefail

CONSTRUCTION=${1:?dossier de construction}
RACINE=$(mktemp -d "${TMPDIR:-/tmp}/taquin-installe.XXXXXX")
DESTDIR=$RACINE cmake --install "$CONSTRUCTION" --prefix /usr >/dev/null
TAQUIN=$(find "$RACINE/usr" -type f -name taquin -perm -u+x | head -n1)
[[ -n $TAQUIN ]] || { echo "ÉCHEC : pas de jeu installé sous $RACINE/usr" >&2; exit 1; }
export TAQUIN

ICI=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../e2e/commun.sh
source "$ICI/../e2e/commun.sh"
trap 'nettoyer; rm -rf "$RACINE"' EXIT

# options ARGUMENTS STATUT SORTIE TEXTE : le jeu lancé avec ces arguments, sans écran,
# finit avec ce statut et écrit ce texte sur cette sortie (1 ou 2).
options() {
    local statut=0 sortie erreur
    sortie=$(env -u DISPLAY "$TAQUIN" $1 2>"$TRAVAIL/erreur") || statut=$?
    erreur=$(cat "$TRAVAIL/erreur")
    ((statut == $2)) || echec "« taquin $1 » finit avec le statut $statut au lieu de $2"
    local texte=$sortie
    (($3 == 2)) && texte=$erreur
    grep -qF -- "$4" <<<"$texte" || echec "« taquin $1 » n'écrit pas « $4 » (sortie : $sortie ; erreurs : $erreur)"
}

etape "ligne de commande : --help, -h, --version, options inconnues, deux fichiers"
options "--help" 0 1 "Utilisation : taquin [OPTIONS] [FICHIER]"
options "-h" 0 1 "Affiche la version et quitte."
options "--version" 0 1 "taquin 1.0"
options "--melanger" 2 2 "option inconnue « --melanger »"
options "-z" 2 2 "option inconnue « -z »"
options "a.bmp b.bmp" 2 2 "un seul fichier à la fois"

demarrer_xvfb

etape "taquin PHOTO : la partie commence sur cette photo"
photo="$TRAVAIL/ma photo.bmp"
"$VERIFIER" fabriquer "$photo" 160 120 || echec "BMP d'essai impossible à écrire"
demarrer_jeu "$photo"
ecarter_pointeur
attendre_plateau "$photo" 4 4 --attendu resolu
kill "$PID_JEU"
wait "$PID_JEU" 2>/dev/null || true
PID_JEU=""

etape "taquin FICHIER-ILLISIBLE : le message, puis la photographie du jeu"
"$TAQUIN" "$TRAVAIL/absente.bmp" >"$TRAVAIL/jeu.log" 2>&1 &
PID_JEU=$!
insecable=$'\xc2\xa0'
refus_puis_photo_du_jeu "Impossible d'ouvrir «${insecable}absente.bmp${insecable}»${insecable}: le fichier n'existe pas."
etape "réussi"
