#!/usr/bin/env bash
# Vérifie l'installation du jeu : installe le dossier de construction donné
# dans un dossier temporaire (DESTDIR), comme le ferait un paquet, puis
# contrôle fichier par fichier ce qui y est posé.
#
#   tests/installation/verifier_installation.sh DOSSIER_DE_CONSTRUCTION
#
# Le jeu, son décodeur, l'entrée de bureau, la fiche AppStream, les neuf icônes du thème
# hicolor (taille en pixels vérifiée, le SVG rendu et comparé au PNG de
# 256 pixels) et la page de manuel doivent y être, et rien d'autre ;
# l'entrée de bureau et la fiche passent desktop-file-validate et
# appstreamcli validate, et désignent bien l'icône et l'entrée installées.
# Tous les défauts sont signalés, puis le statut est 1 s'il y en a eu.
set -uo pipefail

readonly ID=fr.vorlaine.Taquin
readonly TAILLES=(16 22 24 32 48 64 128 256)
# Écart quadratique moyen toléré entre le SVG rendu et le PNG de 256 pixels,
# sur une échelle de 0 à 1 (les deux dessins ne diffèrent que par le lissage).
readonly ECART_SVG_MAX=0.01

if (($# != 1)) || [[ ! -f $1/CMakeCache.txt ]]; then
    echo "usage : $0 DOSSIER_DE_CONSTRUCTION (un dossier configuré par CMake)" >&2
    exit 2
fi
CONSTRUCTION=$1

DEFAUTS=0
defaut() {
    echo "DÉFAUT : $*" >&2
    DEFAUTS=$((DEFAUTS + 1))
}
# sans_plainte OUTIL SORTIE : un défaut si l'outil a écrit quelque chose.
sans_plainte() {
    [[ -z $2 ]] && return
    defaut "$1 se plaint :"
    while IFS= read -r ligne; do echo "   $ligne" >&2; done <<<"$2"
}

for outil in cmake desktop-file-validate appstreamcli identify compare rsvg-convert groff; do
    command -v "$outil" >/dev/null || { echo "verifier_installation : $outil manque (voir tools/paquets-debian.txt)" >&2; exit 2; }
done

TRAVAIL=$(mktemp -d "${TMPDIR:-/tmp}/taquin-installation.XXXXXX")
trap 'rm -rf "$TRAVAIL"' EXIT
RACINE=$TRAVAIL/racine

# Un dossier de GNUInstallDirs tel que le cache de CMake le donne (relatif au
# préfixe), ou sa valeur par défaut.
dossier_gnu() {
    local v
    v=$(sed -n "s/^CMAKE_INSTALL_$1:PATH=//p" "$CONSTRUCTION/CMakeCache.txt")
    echo "${v:-$2}"
}
BIN=usr/$(dossier_gnu BINDIR bin)
DONNEES=usr/$(dossier_gnu DATADIR share)
MAN=usr/$(dossier_gnu MANDIR share/man)
LIBEXEC=usr/$(dossier_gnu LIBEXECDIR libexec)

if ! DESTDIR=$RACINE cmake --install "$CONSTRUCTION" --prefix /usr >"$TRAVAIL/installation.log" 2>&1; then
    sed 's/^/   /' "$TRAVAIL/installation.log" >&2
    echo "ÉCHEC : cmake --install ne réussit pas" >&2
    exit 1
fi

# ---- Présence, et rien de plus -------------------------------------------------

attendus=(
    "$BIN/taquin"
    "$LIBEXEC/taquin/taquin-decodeur"
    "$DONNEES/applications/$ID.desktop"
    "$DONNEES/metainfo/$ID.metainfo.xml"
    "$MAN/man6/taquin.6"
    "$DONNEES/icons/hicolor/scalable/apps/$ID.svg"
)
for t in "${TAILLES[@]}"; do attendus+=("$DONNEES/icons/hicolor/${t}x$t/apps/$ID.png"); done

for f in "${attendus[@]}"; do
    [[ -f $RACINE/$f && -s $RACINE/$f ]] || defaut "/$f n'est pas installé (ou est vide)"
done
liste_attendus=$(printf '%s\n' "${attendus[@]}")
while IFS= read -r f; do
    grep -qxF -- "$f" <<<"$liste_attendus" || defaut "/$f est installé sans être attendu"
done < <(cd "$RACINE" && find . \( -type f -o -type l \) -printf '%P\n' | sort)

# ---- Le jeu ----------------------------------------------------------------------

JEU=$RACINE/$BIN/taquin
if [[ -f $JEU ]]; then
    [[ -x $JEU ]] || defaut "/$BIN/taquin n'est pas exécutable"
    [[ $(head -c 4 "$JEU" | od -An -c | tr -d ' ') == 177ELF ]] || defaut "/$BIN/taquin n'est pas un programme ELF"
fi

DECODEUR=$RACINE/$LIBEXEC/taquin/taquin-decodeur
if [[ -f $DECODEUR ]]; then
    [[ -x $DECODEUR ]] || defaut "/$LIBEXEC/taquin/taquin-decodeur n'est pas exécutable"
    # Le jeu ne lie aucune bibliothèque de décodage : son décodeur les lie toutes. Les listes de
    # ldd sont lues en entier d'abord : « ldd | grep -q » sous pipefail échoue quand grep, qui a
    # trouvé, s'en va avant que ldd ait fini d'écrire (SIGPIPE).
    liens_jeu=$([[ -f $JEU ]] && ldd "$JEU")
    liens_decodeur=$(ldd "$DECODEUR")
    for bibliotheque in libheif libjpeg libwebp libtiff libgif liblcms2; do
        grep -qF "$bibliotheque" <<<"$liens_jeu" && defaut "le jeu lie $bibliotheque"
        grep -qF "$bibliotheque" <<<"$liens_decodeur" || defaut "le décodeur ne lie pas $bibliotheque"
    done
fi

# ---- Entrée de bureau --------------------------------------------------------------

# valeur FICHIER CLÉ : la valeur d'une clé du groupe [Desktop Entry].
valeur() { sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$2"'=//p}' "$1" | head -n1; }

BUREAU=$RACINE/$DONNEES/applications/$ID.desktop
if [[ -f $BUREAU ]]; then
    sortie=$(desktop-file-validate "$BUREAU" 2>&1) || defaut "desktop-file-validate refuse l'entrée de bureau"
    sans_plainte "desktop-file-validate, sur l'entrée de bureau," "$sortie"
    [[ $(valeur "$BUREAU" Icon) == "$ID" ]] || defaut "l'entrée de bureau désigne l'icône « $(valeur "$BUREAU" Icon) » au lieu de « $ID »"
    exec_=$(valeur "$BUREAU" Exec)
    [[ ${exec_%% *} == taquin ]] || defaut "l'entrée de bureau lance « $exec_ » au lieu du programme taquin"
    [[ $exec_ == *%[fFuU]* ]] || defaut "l'entrée de bureau ne passe pas de fichier au jeu (Exec=$exec_)"
    for type in image/bmp image/png image/jpeg image/gif; do
        [[ ";$(valeur "$BUREAU" MimeType)" == *";$type;"* ]] || defaut "l'entrée de bureau n'annonce pas le type $type"
    done
fi

# ---- Fiche AppStream ------------------------------------------------------------------

FICHE=$RACINE/$DONNEES/metainfo/$ID.metainfo.xml
if [[ -f $FICHE ]]; then
    sortie=$(appstreamcli validate --no-net "$FICHE" 2>&1) || defaut "appstreamcli refuse la fiche AppStream"
    sans_plainte "appstreamcli, sur la fiche AppStream," "$(grep -E '^[EW]:' <<<"$sortie")"
    grep -qF "<id>$ID</id>" "$FICHE" || defaut "la fiche AppStream ne porte pas l'identifiant $ID"
    grep -qF "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$FICHE" ||
        defaut "la fiche AppStream ne désigne pas l'entrée de bureau $ID.desktop"
    grep -qF '<binary>taquin</binary>' "$FICHE" || defaut "la fiche AppStream ne fournit pas le programme taquin"
fi

# ---- Icônes -----------------------------------------------------------------------------

for t in "${TAILLES[@]}"; do
    f=$RACINE/$DONNEES/icons/hicolor/${t}x$t/apps/$ID.png
    [[ -f $f ]] || continue
    lu=$(identify -format '%m %wx%h' "$f" 2>/dev/null)
    [[ $lu == "PNG ${t}x$t" ]] || defaut "l'icône ${t}x$t est « ${lu:-illisible} » au lieu d'un PNG de ${t}x$t pixels"
done

SVG=$RACINE/$DONNEES/icons/hicolor/scalable/apps/$ID.svg
PNG256=$RACINE/$DONNEES/icons/hicolor/256x256/apps/$ID.png
if [[ -f $SVG ]]; then
    if ! rsvg-convert -w 256 -h 256 -o "$TRAVAIL/svg.png" "$SVG" 2>"$TRAVAIL/rsvg.log"; then
        defaut "l'icône SVG ne se rend pas : $(cat "$TRAVAIL/rsvg.log")"
    elif [[ -f $PNG256 ]]; then
        # « compare » écrit sur sa sortie d'erreur « écart (écart normalisé) ».
        ecart=$(compare -metric RMSE "$TRAVAIL/svg.png" "$PNG256" null: 2>&1 | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p')
        if [[ -z $ecart ]] || ! awk -v e="$ecart" -v m="$ECART_SVG_MAX" 'BEGIN { exit !(e <= m) }'; then
            defaut "l'icône SVG rendue en 256 pixels s'écarte du PNG de 256 pixels (écart ${ecart:-incalculable}, au plus $ECART_SVG_MAX)"
        fi
    fi
fi

# ---- Page de manuel -----------------------------------------------------------------------

PAGE=$RACINE/$MAN/man6/taquin.6
if [[ -f $PAGE ]]; then
    sortie=$(LC_ALL=C.UTF-8 groff -man -ww -z -K utf8 "$PAGE" 2>&1)
    sans_plainte "groff, sur la page de manuel," "$sortie"
    grep -q '^\.TH TAQUIN 6 ' "$PAGE" || defaut "la page de manuel n'est pas celle de taquin en section 6"
fi

if ((DEFAUTS > 0)); then
    echo "ÉCHEC : $DEFAUTS défaut(s) dans l'installation" >&2
    exit 1
fi
echo "installation complète et valide : ${#attendus[@]} fichiers"
