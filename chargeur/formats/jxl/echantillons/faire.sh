#!/bin/bash
# Refait les échantillons JPEG XL et leurs images de référence : des recadrages de la
# photographie intégrée, comprimés par cjxl, puis décodés par djxl (libjxl-tools), qui donne
# l'image que le lecteur doit rendre. adobe-rgb.icc est le profil Adobe RGB (1998) que Qt écrit
# (QColorSpace::AdobeRgb). Lancé dans ce dossier : ./faire.sh [photographie.bmp]
set -euo pipefail
cd "$(dirname "$0")"
photo=${1:-../../../../resources/photographie.bmp}
im=/usr/bin/convert-im6.q16
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT

recadrer() {  # largeur hauteur x y sortie [options de convert…]
    local l=$1 h=$2 x=$3 y=$4 sortie=$5
    shift 5
    "$im" "$photo" -crop "${l}x${h}+${x}+${y}" +repage -strip "$@" "$sortie"
}
jxl() {  # source nom [options de cjxl…]
    local source=$1 nom=$2
    shift 2
    cjxl "$source" "$nom.jxl" "$@" --quiet
}
reference() {  # nom [options de djxl…]
    local nom=$1
    shift
    djxl "$nom.jxl" "$nom.png" "$@" --quiet
}

recadrer 96 64 60 50 "$travail/photo.png"
jxl "$travail/photo.png" avec-pertes -d 2
reference avec-pertes

recadrer 64 48 70 60 "$travail/petit.png"
jxl "$travail/petit.png" sans-pertes -d 0
reference sans-pertes

# Un voile qui va de l'opaque au transparent, un coin tout transparent ; sans pertes, avec le
# gamma de 2,2 (gAMA) que convert écrit, gardé par cjxl comme espace codé.
"$im" "$travail/petit.png" \( -size 48x64 gradient:white-black -rotate 90 -fill black \
    -draw "rectangle 0,0 15,11" \) -alpha off -compose CopyOpacity -composite "$travail/gamma.png"
"$im" "$travail/gamma.png" -strip "$travail/alpha.png"
jxl "$travail/alpha.png" alpha -d 1
reference alpha
jxl "$travail/gamma.png" alpha-gamma -d 0
reference alpha-gamma

recadrer 64 48 20 30 "$travail/seize.png" -depth 16 -evaluate multiply 0.7
jxl "$travail/seize.png" seize-bits -d 0
reference seize-bits --bits_per_sample=16

# Des flottants en lumière linéaire.
recadrer 32 24 100 40 "$travail/flottant.pfm" -blur 0x1 -colorspace RGB -depth 32 \
    -define quantum:format=floating-point
jxl "$travail/flottant.pfm" flottant -d 0 -x color_space=RGB_D65_SRG_Rel_Lin
reference flottant --bits_per_sample=16

recadrer 64 48 70 60 "$travail/gris.png" -colorspace Gray
jxl "$travail/gris.png" gris -d 1.5
reference gris

# Orientation 6 (un quart de tour horaire), par l'EXIF d'un PNG que cjxl reporte dans le flux.
recadrer 64 40 60 50 "$travail/oriente.png"
python3 - "$travail/oriente.png" <<'PY'
import struct, sys, zlib
chemin = sys.argv[1]
png = open(chemin, 'rb').read()
exif = b'MM\x00\x2a\x00\x00\x00\x08' + struct.pack('>H', 1) + struct.pack('>HHIHH', 0x0112, 3, 1, 6, 0) + b'\0' * 4
bloc = struct.pack('>I', len(exif)) + b'eXIf' + exif + struct.pack('>I', zlib.crc32(b'eXIf' + exif))
i = png.index(b'IDAT') - 4
open(chemin, 'wb').write(png[:i] + bloc + png[i:])
PY
jxl "$travail/oriente.png" oriente -d 1
reference oriente

# Trois images de 200 ms ; la première est montrée.
"$im" -delay 20 \( "$photo" -crop 48x32+60+50 +repage \) \( "$photo" -crop 48x32+90+70 +repage \) \
    \( "$photo" -crop 48x32+20+20 +repage \) -strip -loop 0 "$travail/anime.gif"
jxl "$travail/anime.gif" anime -d 2
djxl anime.jxl "$travail/anime.apng" --quiet
"$im" "$travail/anime.apng[0]" anime.png 2>/dev/null || "$im" "apng:$travail/anime.apng[0]" anime.png

recadrer 64 48 40 40 "$travail/photo.jpg" -quality 85 -sampling-factor 2x2
jxl "$travail/photo.jpg" jpeg-recomprime
# djxl referait le JPEG d'origine : ses pixels, décodés par libjxl, sont dans le PNG.
reference jpeg-recomprime

"$im" "$photo" -crop 48x32+70+60 +repage -profile adobe-rgb.icc "$travail/adobe.png"
jxl "$travail/adobe.png" adobe-sans-pertes -d 0
reference adobe-sans-pertes
jxl "$travail/adobe.png" adobe-avec-pertes -d 1.5
# Sans gestionnaire de couleurs qui aille au profil, djxl 0.7 rendrait ces pixels XYB en sRGB
# linéaire sur 8 bits : on lui demande le sRGB, comme le fait le lecteur.
reference adobe-avec-pertes --color_space=RGB_D65_SRG_Rel_SRG
