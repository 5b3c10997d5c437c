#!/usr/bin/env bash
# La capture du README est celle que le jeu donne aujourd'hui : refaite par
# tools/faire_capture, elle doit être identique, pixel pour pixel, à docs/capture.png.
#
#   capture_a_jour.sh JEU
set -euo pipefail
RACINE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TRAVAIL=$(mktemp -d "${TMPDIR:-/tmp}/taquin-capture-test.XXXXXX")
trap 'rm -rf "$TRAVAIL"' EXIT
"$RACINE/tools/faire_capture" "${1:?chemin du jeu}" "$TRAVAIL/capture.png"
ecart=$(compare -metric AE "$RACINE/docs/capture.png" "$TRAVAIL/capture.png" null: 2>&1) || true
if [[ $ecart != 0 ]]; then
    echo "ÉCHEC : docs/capture.png n'est plus la fenêtre du jeu ($ecart pixels diffèrent) :" >&2
    echo "   la refaire par tools/faire_capture build/taquin" >&2
    exit 1
fi
echo "capture à jour"
