#!/bin/sh
# shellcheck disable=SC2086  # $nu, plus bas, est une liste d'options
# Refait les échantillons de lecture des formats (chargeur/formats/<famille>/echantillons/) et les
# images qu'ils doivent donner. Les fichiers faits sont gardés dans le dépôt : le test
# (echantillons_test.cpp) n'a besoin d'aucun de ces outils. Chaque échantillon est fait par un
# codeur de référence et son image attendue par un décodeur de référence, jamais par notre
# chargeur ; les listes (liste.txt) disent lesquels.
#
# Paquets : imagemagick webp libheif-examples libavif-bin libjpeg-turbo-progs libtiff-tools
# netpbm gifsicle icoutils libimage-exiftool-perl libjxl-tools liblcms2-utils libgs-common
# librsvg2-bin python3.
#
# Les images de départ viennent de la photo intégrée du jeu (un recadrage de 96 × 64 réduit de
# moitié) : photo.png (48 × 32, RVB) et alpha.png (la même, d'opacité décroissante vers la gauche,
# transparente dans un coin).
set -eu
racine=$(cd "$(dirname "$0")/../.." && pwd)
photo_du_jeu=$racine/resources/photographie.bmp
convert=/usr/bin/convert
# Des PNG sans gAMA ni cHRM (qu'un lecteur qui gère les couleurs appliquerait), sans date : $nu
# est une liste d'options, laissée sans guillemets.
nu="-strip -define png:exclude-chunks=date,time"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

$convert "$photo_du_jeu" -crop 96x64+20+35 +repage -scale 50% -type truecolor $nu "$tmp/photo.png"
$convert "$tmp/photo.png" \( -size 32x48 gradient:white-black -rotate 90 -fill black -draw "rectangle 34,0 47,9" \) \
    -alpha off -compose CopyOpacity -composite $nu "$tmp/alpha.png"
pngtopam "$tmp/photo.png" >"$tmp/photo.ppm"
pngtopam -alphapam "$tmp/alpha.png" >"$tmp/alpha.pam"

# Les n premiers octets de $1 dans $2.
tronquer() { head -c "$1" "$2" >"$3"; }
# Le PNG attendu (RVB, ou RVBA) de l'image PAM ou PNM lue sur l'entrée.
attendu() { pamtopng >"$1.attendu.png"; }
# Le même, d'une image en noir et blanc ou en gris.
attendu_en_rvb() { ppmtoppm | pamdepth -quiet 255 | pamtopng >"$1.attendu.png"; }

# Des PNG de 57 octets dont un bloc annexe annonce 1 Gio ou 2 Gio - 1 : la signature, l'en-tête
# d'une image de 16 × 16 en RVB, puis l'en-tête du bloc ($1 : sa longueur, $2 : son type) et ses
# premiers octets.
bloc_geant() {
    printf '\211PNG\r\n\032\n\000\000\000\015IHDR\000\000\000\020\000\000\000\020\010\002\000\000\000\220\221\150\066'
    printf "$1"
    printf '%sComment\000abcdefgh' "$2"
}
un_gio='\100\000\000\000'
deux_gio='\177\377\377\377'

# BMP : ImageMagick écrit, netpbm (bmptopnm) lit ; le BMP à alpha, que bmptopnm ne lit pas, et
# le BMP de 16 couleurs, écrit par netpbm (ppmtobmp), sont lus par ImageMagick.
cd "$racine/chargeur/formats/bmp/echantillons"
$convert "$tmp/photo.png" -type truecolor BMP3:photo.bmp
bmptopnm -quiet photo.bmp | attendu photo.bmp
$convert "$tmp/photo.png" -colors 64 -compress None BMP3:palette.bmp
bmptopnm -quiet palette.bmp | attendu palette.bmp
$convert "$tmp/photo.png" -colors 64 -compress RLE BMP3:rle8.bmp
bmptopnm -quiet rle8.bmp | attendu rle8.bmp
pnmquant 16 "$tmp/photo.ppm" 2>/dev/null | ppmtobmp -quiet -bpp=4 >seize_couleurs.bmp
$convert seize_couleurs.bmp $nu PNG24:seize_couleurs.bmp.attendu.png
$convert "$tmp/alpha.png" -define bmp:format=bmp4 BMP:alpha.bmp
$convert alpha.bmp $nu PNG32:alpha.bmp.attendu.png
tronquer 2000 photo.bmp tronque.bmp
# Une largeur de 4 096 pixels annoncée pour les mêmes 4 662 octets.
cp photo.bmp largeur_impossible.bmp
printf '\000\020' | dd of=largeur_impossible.bmp bs=1 seek=18 conv=notrunc status=none
# Un BMP (BI_PNG) dont le flux est le PNG au bloc iCCP de 2 Gio : en-tête de fichier (pixels à
# 54), BITMAPINFOHEADER de 16 × 16, compression 5, 57 octets de données.
{
    printf 'BM\157\000\000\000\000\000\000\000\066\000\000\000'
    printf '\050\000\000\000\020\000\000\000\020\000\000\000\001\000\000\000\005\000\000\000\071\000\000\000'
    printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
    bloc_geant "$deux_gio" iCCP
} >bloc_geant.bmp

# JPEG : cjpeg écrit, djpeg lit ; l'orientation EXIF est posée par exiftool, l'image attendue
# tournée par pamflip.
cd "$racine/chargeur/formats/jpeg/echantillons"
cjpeg -quality 90 "$tmp/photo.ppm" >photo.jpg
djpeg photo.jpg | attendu photo.jpg
cjpeg -quality 90 -progressive "$tmp/photo.ppm" >progressif.jpg
djpeg progressif.jpg | attendu progressif.jpg
ppmtopgm "$tmp/photo.ppm" | cjpeg -quality 90 >gris.jpeg
djpeg gris.jpeg | attendu_en_rvb gris.jpeg
cjpeg -quality 90 "$tmp/photo.ppm" >tourne.jpg
exiftool -q -overwrite_original -n -Orientation=6 tourne.jpg
djpeg tourne.jpg | pamflip -cw | attendu tourne.jpg
cjpeg -quality 90 "$tmp/photo.ppm" >miroir.jpg
exiftool -q -overwrite_original -n -Orientation=2 miroir.jpg
djpeg miroir.jpg | pamflip -lr | attendu miroir.jpg
# Coupé dans ses données : libjpeg montre ce qui est lu, et du gris à la place du reste.
tronquer 1000 photo.jpg tronque.jpg
djpeg tronque.jpg 2>/dev/null | attendu tronque.jpg
tronquer 150 photo.jpg entete_tronque.jpg

# PNG : ImageMagick et pnmtopng écrivent, netpbm (pngtopam) lit.
cd "$racine/chargeur/formats/png/echantillons"
cp "$tmp/photo.png" photo.png
pngtopam photo.png | attendu photo.png
$convert "$tmp/alpha.png" $nu PNG32:alpha.png
pngtopam -alphapam alpha.png | attendu alpha.png
$convert "$tmp/photo.png" -colors 32 $nu PNG8:palette.png
pngtopam palette.png | attendu palette.png
pnmtopng -interlace "$tmp/photo.ppm" >entrelace.png
pngtopam entrelace.png | attendu entrelace.png
$convert "$tmp/photo.png" -depth 16 $nu PNG48:seize_bits.png
pngtopam seize_bits.png | pamdepth 255 | attendu seize_bits.png
tronquer 1500 photo.png tronque.png
# Un octet changé dans les données compressées : leur CRC ne va plus.
cp photo.png crc_faux.png
printf 'X' | dd of=crc_faux.png bs=1 seek=200 conv=notrunc status=none
# Les PNG de 57 octets aux blocs annexes géants (bloc_geant, plus haut).
bloc_geant "$un_gio" tEXt >bloc_geant_tEXt.png
bloc_geant "$deux_gio" zTXt >bloc_geant_zTXt.png
bloc_geant "$un_gio" iTXt >bloc_geant_iTXt.png
bloc_geant "$deux_gio" iCCP >bloc_geant_iCCP.png
bloc_geant "$un_gio" eXIf >bloc_geant_eXIf.png
bloc_geant "$deux_gio" sPLT >bloc_geant_sPLT.png
bloc_geant "$un_gio" pCAL >bloc_geant_pCAL.png
bloc_geant "$deux_gio" sCAL >bloc_geant_sCAL.png

# GIF : ImageMagick et gifsicle écrivent, netpbm (giftopnm) lit.
cd "$racine/chargeur/formats/gif/echantillons"
$convert "$tmp/photo.png" -colors 128 photo.gif
giftopnm photo.gif | attendu photo.gif
$convert "$tmp/alpha.png" -channel A -threshold 50% +channel -colors 64 transparent.gif
giftopnm -alphaout="$tmp/masque.pgm" transparent.gif >"$tmp/transparent.ppm"
pamdepth -quiet 255 "$tmp/masque.pgm" >"$tmp/masque255.pgm"
pamstack -quiet -tupletype=RGB_ALPHA "$tmp/transparent.ppm" "$tmp/masque255.pgm" | attendu transparent.gif
gifsicle --interlace photo.gif >entrelace.gif
giftopnm entrelace.gif | attendu entrelace.gif
$convert "$tmp/photo.png" -flop -colors 128 "$tmp/miroir.gif"
gifsicle --delay 20 --loop photo.gif "$tmp/miroir.gif" >anime.gif
giftopnm --image=1 anime.gif | attendu anime.gif
tronquer 200 photo.gif tronque.gif
# Un code LZW minimal de 9, 11 et 12 bits (giflib les refuse) : écrits par gif_lzw_large.py, lus par
# ImageMagick ; à 13 bits, refusé par tous.
for t in 9 11 12; do
    python3 "$racine/tests/chargeur/gif_lzw_large.py" $t lzw$t.gif
    $convert lzw$t.gif $nu PNG24:lzw$t.gif.attendu.png
done
python3 "$racine/tests/chargeur/gif_lzw_large.py" 12 lzw12_entrelace.gif entrelace
$convert lzw12_entrelace.gif $nu PNG24:lzw12_entrelace.gif.attendu.png
python3 "$racine/tests/chargeur/gif_lzw_large.py" 13 lzw13.gif

# WebP : cwebp et img2webp écrivent, dwebp lit.
cd "$racine/chargeur/formats/webp/echantillons"
cwebp -quiet -q 90 "$tmp/photo.png" -o photo.webp
dwebp photo.webp -quiet -o photo.webp.attendu.png
cwebp -quiet -q 90 -exact "$tmp/alpha.png" -o alpha.webp
dwebp alpha.webp -quiet -o alpha.webp.attendu.png
cwebp -quiet -lossless "$tmp/photo.png" -o sans_pertes.webp
dwebp sans_pertes.webp -quiet -o sans_pertes.webp.attendu.png
cwebp -quiet -lossless -exact "$tmp/alpha.png" -o sans_pertes_alpha.webp
dwebp sans_pertes_alpha.webp -quiet -o sans_pertes_alpha.webp.attendu.png
$convert "$tmp/photo.png" -flop $nu "$tmp/miroir.png"
img2webp -q 90 -lossy "$tmp/photo.png" -d 200 "$tmp/miroir.png" -o anime.webp >/dev/null 2>&1
webpmux -get frame 1 anime.webp -o "$tmp/image1.webp" >/dev/null
dwebp "$tmp/image1.webp" -quiet -o anime.webp.attendu.png
tronquer 600 photo.webp tronque.webp
tronquer 600 sans_pertes.webp tronque_sans_pertes.webp

# TIFF : ImageMagick et tiffcp écrivent, netpbm (tifftopnm) lit ; l'orientation est posée par
# tiffset, l'image attendue tournée par pamflip. tifftopnm pose l'alpha sur du noir : les TIFF à
# alpha sont lus par tiff2rgba (libtiff), dont ImageMagick fait un PNG ; ceux que tiff2rgba ne lit
# pas, par ImageMagick.
cd "$racine/chargeur/formats/tiff/echantillons"
$convert "$tmp/photo.png" -compress None photo.tif
tifftopnm -quiet photo.tif | attendu photo.tif
$convert "$tmp/photo.png" -compress LZW "$tmp/lzw.tif"
tiffcp -t -w 16 -l 16 "$tmp/lzw.tif" tuiles.tiff
tifftopnm -quiet tuiles.tiff | attendu tuiles.tiff
$convert "$tmp/alpha.png" -compress Zip -define tiff:alpha=unassociated alpha.tif
$convert "$tmp/alpha.png" -compress Zip -define tiff:alpha=associated alpha_associe.tif
for f in alpha.tif alpha_associe.tif; do
    tiff2rgba "$f" "$tmp/rgba.tif"
    $convert "$tmp/rgba.tif" $nu PNG32:"$f.attendu.png"
done
$convert "$tmp/photo.png" -compress LZW tourne.tif
tiffset -s 274 6 tourne.tif
tifftopnm -quiet -orientraw tourne.tif | pamflip -cw | attendu tourne.tif
tronquer 2000 photo.tif tronque.tif
# Ce que libtiff décode sans le convertir, écrit et lu par ImageMagick : gris de 12 bits, entiers
# de 32 bits, virgule flottante de 64 bits (prédicteur 3), en tuiles de 32 bits, CMJN de 16 bits,
# gris avec alpha.
$convert "$tmp/photo.png" -colorspace gray -depth 12 -compress zip gris_12_bits.tif
$convert "$tmp/photo.png" -depth 32 -compress zip entiers_32_bits.tif
$convert "$tmp/photo.png" -depth 64 -define quantum:format=floating-point -define tiff:predictor=3 -compress zip \
    flottants_64_bits.tif
$convert "$tmp/photo.png" -depth 32 -define quantum:format=floating-point -define tiff:tile-geometry=16x16 \
    -compress zip flottants_en_tuiles.tif
$convert "$tmp/photo.png" -colorspace cmyk -depth 16 -compress lzw cmjn_16_bits.tif
$convert "$tmp/alpha.png" -colorspace gray -compress zip -define tiff:alpha=unassociated gris_alpha.tif
for f in gris_12_bits.tif entiers_32_bits.tif flottants_64_bits.tif flottants_en_tuiles.tif cmjn_16_bits.tif; do
    $convert "$f" -depth 8 $nu PNG24:"$f.attendu.png"
done
$convert gris_alpha.tif -depth 8 $nu PNG32:gris_alpha.tif.attendu.png

# HEIF : heif-enc (HEIC) et avifenc (AVIF) écrivent, heif-convert lit (libheif, orientation
# comprise) ; l'AVIF tourné l'est par avifenc (irot, imir).
cd "$racine/chargeur/formats/heif/echantillons"
heif-enc -q 90 "$tmp/photo.png" -o photo.heic >/dev/null
heif-convert --quiet photo.heic photo.heic.attendu.png
heif-enc -q 90 "$tmp/alpha.png" -o alpha.heif >/dev/null
heif-convert --quiet alpha.heif alpha.heif.attendu.png
avifenc -s 6 --min 8 --max 12 -y 420 "$tmp/photo.png" photo.avif >/dev/null
heif-convert --quiet photo.avif photo.avif.attendu.png
avifenc -s 6 --min 8 --max 12 -y 444 "$tmp/alpha.png" alpha.avif >/dev/null
heif-convert --quiet alpha.avif alpha.avif.attendu.png
avifenc -s 6 --min 8 --max 12 -y 444 --irot 1 "$tmp/photo.png" tourne.avif >/dev/null
heif-convert --quiet tourne.avif tourne.avif.attendu.png
avifenc -s 6 --min 8 --max 12 -y 444 --irot 3 --imir 0 "$tmp/photo.png" tourne_miroir.avif >/dev/null
heif-convert --quiet tourne_miroir.avif tourne_miroir.avif.attendu.png
tronquer 1200 photo.heic tronque.heic
tronquer 600 photo.avif tronque.avif
# La marque principale générale « mif1 » (celle de bien des codeurs) à la place de heic et avif.
marque_mif1() { cp "$1" "$2" && printf 'mif1' | dd of="$2" bs=1 seek=8 conv=notrunc status=none; }
marque_mif1 photo.heic mif1.heic
heif-convert --quiet mif1.heic mif1.heic.attendu.png
marque_mif1 photo.avif mif1.avif
heif-convert --quiet mif1.avif mif1.avif.attendu.png
# Une grille de 3 × 2 tuiles de 64 pixels dont avifenc répète l'irot sur chaque tuile : avifdec lit
# la grille sans l'orientation, que netpbm applique une fois (irot 1 : un quart de tour antihoraire).
$convert "$photo_du_jeu" -crop 192x128+8+35 +repage -type truecolor $nu "$tmp/grande.png"
avifenc -s 6 --min 8 --max 12 -y 444 -g 3x2 --irot 1 "$tmp/grande.png" grille_tournee.avif >/dev/null
avifdec grille_tournee.avif "$tmp/grille.png" >/dev/null
pngtopam "$tmp/grille.png" | pamflip -ccw | attendu grille_tournee.avif
# Une suite de deux images (avis) : la première est montrée, telle qu'avifdec la lit.
$convert "$tmp/photo.png" -flop $nu "$tmp/miroir.png"
avifenc -s 6 --min 8 --max 12 -y 444 "$tmp/photo.png" "$tmp/miroir.png" suite.avif >/dev/null
avifdec --index 0 suite.avif "$tmp/premiere.png" >/dev/null
pngtopam "$tmp/premiere.png" | attendu suite.avif
# Des tailles annoncées hors d'ispe : la description de la grille (32767 × 32767 au lieu de
# 192 × 128 ; puis 256 × 128), et des flux codés de 512 × 512 sous un ispe de 64 × 64.
perl -0777 -pe 's/\0\0\x01\x02\0\xc0\0\x80/\0\0\x01\x02\x7f\xff\x7f\xff/' grille_tournee.avif >grille_geante.avif
perl -0777 -pe 's/\0\0\x01\x02\0\xc0\0\x80/\0\0\x01\x02\x01\x00\0\x80/' grille_tournee.avif >grille_autre_taille.avif
$convert -size 512x512 gradient:white-black -type truecolor $nu "$tmp/grand.png"
ispe_64() { perl -0777 -pe 's/ispe\0\0\0\0\0\0\x02\0\0\0\x02\0/ispe\0\0\0\0\0\0\0\x40\0\0\0\x40/g' "$1" >"$2"; }
heif-enc -q 50 "$tmp/grand.png" -o "$tmp/grand.heic" >/dev/null
ispe_64 "$tmp/grand.heic" flux_plus_grand.heic
avifenc -s 8 "$tmp/grand.png" "$tmp/grand.avif" >/dev/null
ispe_64 "$tmp/grand.avif" flux_plus_grand.avif

# PNM : netpbm écrit (ImageMagick, le PBM en texte), ImageMagick lit (netpbm, le PPM de maximum 1 000).
cd "$racine/chargeur/formats/pnm/echantillons"
ppmtopgm "$tmp/photo.ppm" | pamthreshold -simple -threshold 0.5 | pamtopnm >noir_et_blanc.pbm
# Le PBM en texte d'ImageMagick sépare ses chiffres ; celui de netpbm (pnmtoplainpnm), non.
$convert noir_et_blanc.pbm -compress none texte.pbm
pnmtoplainpnm noir_et_blanc.pbm >chiffres_colles.pbm
ppmtopgm "$tmp/photo.ppm" >gris.pgm
ppmtopgm "$tmp/photo.ppm" | pamdepth 65535 >seize_bits.pgm
pamcut -width 24 -height 16 gris.pgm | pnmtoplainpnm >texte.pgm
cp "$tmp/photo.ppm" photo.ppm
pamcut -width 24 -height 16 photo.ppm | pamdepth 1000 >mille.pnm
pamcut -width 24 -height 16 photo.ppm | pnmtoplainpnm >texte.ppm
pnmtopng chiffres_colles.pbm | pngtopam | attendu_en_rvb chiffres_colles.pbm
for f in noir_et_blanc.pbm texte.pbm gris.pgm seize_bits.pgm texte.pgm photo.ppm texte.ppm; do
    $convert "$f" -depth 8 $nu PNG24:"$f.attendu.png"
done
# D'un maximum de 1 000 à 255, ImageMagick se trompe d'un niveau sur la moitié des valeurs ;
# pamdepth arrondit juste.
pamdepth 255 mille.pnm | attendu mille.pnm
tronquer 2000 photo.ppm tronque.ppm

# ICO, CUR : icotool écrit et lit (icotool -x rend la première image en PNG).
cd "$racine/chargeur/formats/ico/echantillons"
$convert "$tmp/alpha.png" -crop 32x32+16+0 +repage $nu PNG32:"$tmp/icone32.png"
$convert "$tmp/icone32.png" -resize 16x16 $nu PNG32:"$tmp/icone16.png"
icotool -c -o icone.ico "$tmp/icone32.png" "$tmp/icone16.png"
icotool -c -r "$tmp/icone32.png" -o icone_png.ico
icotool -c --cursor --hotspot-x=3 --hotspot-y=5 -o curseur.cur "$tmp/icone32.png"
for f in icone.ico icone_png.ico curseur.cur; do
    icotool -x -i 1 -o "$tmp/x.png" "$f"
    $convert "$tmp/x.png" $nu PNG32:"$f.attendu.png"
done
# La plus grande image, quand elle n'est pas la première : BMP de 16 puis de 32 pixels ; BMP de
# 16 pixels puis PNG de 48 (icotool -x -i 2, la seconde).
$convert "$tmp/alpha.png" -crop 32x32+16+0 +repage -resize 48x48 $nu PNG32:"$tmp/icone48.png"
icotool -c -o petite_d_abord.ico "$tmp/icone16.png" "$tmp/icone32.png"
icotool -c -o png_en_second.ico "$tmp/icone16.png" -r "$tmp/icone48.png"
for f in petite_d_abord.ico png_en_second.ico; do
    icotool -x -i 2 -o "$tmp/x.png" "$f"
    $convert "$tmp/x.png" $nu PNG32:"$f.attendu.png"
done
tronquer 1000 icone.ico tronque.ico
tronquer 1000 icone_png.ico tronque_png.ico
# Une icône dont la seule image est le PNG au bloc de texte de 1 Gio (répertoire : une image de
# 16 × 16, 32 bits, 57 octets à la position 22).
{
    printf '\000\000\001\000\001\000\020\020\000\000\001\000\040\000\071\000\000\000\026\000\000\000'
    bloc_geant "$un_gio" tEXt
} >bloc_geant.ico
# Une icône dont le PNG annonce 4 294 967 295 × 4 294 967 295 pixels (son en-tête IHDR seul).
{
    printf '\000\000\001\000\001\000\020\020\000\000\001\000\040\000\041\000\000\000\026\000\000\000'
    printf '\211PNG\r\n\032\n\000\000\000\015IHDR\377\377\377\377\377\377\377\377\010\006\000\000\000\000\000\000\000'
} >dimensions_geantes.ico

# JPEG XL : cjxl écrit, djxl lit (libjxl-tools), des recadrages de la photo du jeu. djxl rend
# l'image dans l'espace du fichier ; celles dont l'espace n'est pas le sRGB (gamma de 2,2, lumière
# linéaire, Adobe RGB) sont converties en sRGB par lcms2 (tificc, rendu perceptif), à moins que
# djxl ne sache les rendre lui-même en sRGB (--color_space, pour les pixels XYB seulement).
cd "$racine/chargeur/formats/jxl/echantillons"
recadrer() { # largeur hauteur x y sortie [options de convert…]
    l=$1 h=$2 x=$3 y=$4 sortie=$5
    shift 5
    $convert "$photo_du_jeu" -crop "${l}x${h}+${x}+${y}" +repage -strip "$@" "$sortie"
}
jxl() { # source nom [options de cjxl…]
    source=$1 nom=$2
    shift 2
    cjxl "$source" "$nom.jxl" "$@" --quiet
}
djxl_attendu() { # nom [options de djxl…]
    nom=$1
    shift
    djxl "$nom.jxl" "$tmp/djxl.png" "$@" --quiet
    $convert "$tmp/djxl.png" $nu "$nom.jxl.attendu.png"
}
# L'image de djxl (son profil en iCCP) convertie en sRGB par lcms2 : un PNG de 8 bits sans profil.
djxl_en_srgb() { # nom [options de djxl…]
    nom=$1
    shift
    djxl "$nom.jxl" "$tmp/djxl.png" "$@" --quiet
    $convert "$tmp/djxl.png" -compress none "$tmp/profil.tif"
    tificc -t0 -w8 "$tmp/profil.tif" "$tmp/srgb.tif" 2>/dev/null
    $convert "$tmp/srgb.tif" $nu "$nom.jxl.attendu.png"
}

recadrer 96 64 60 50 "$tmp/jxl_photo.png"
jxl "$tmp/jxl_photo.png" avec_pertes -d 2
djxl_attendu avec_pertes

recadrer 64 48 70 60 "$tmp/jxl_petit.png"
jxl "$tmp/jxl_petit.png" sans_pertes -d 0
djxl_attendu sans_pertes

# Un voile qui va de l'opaque au transparent, un coin tout transparent ; sans pertes, avec le
# gamma de 2,2 (gAMA) que convert écrit, gardé par cjxl comme espace codé.
$convert "$tmp/jxl_petit.png" \( -size 48x64 gradient:white-black -rotate 90 -fill black \
    -draw "rectangle 0,0 15,11" \) -alpha off -compose CopyOpacity -composite "$tmp/jxl_gamma.png"
$convert "$tmp/jxl_gamma.png" -strip "$tmp/jxl_alpha.png"
jxl "$tmp/jxl_alpha.png" alpha -d 1
djxl_attendu alpha
jxl "$tmp/jxl_gamma.png" alpha_gamma -d 0
djxl_en_srgb alpha_gamma

recadrer 64 48 20 30 "$tmp/jxl_seize.png" -depth 16 -evaluate multiply 0.7
jxl "$tmp/jxl_seize.png" seize_bits -d 0
djxl_attendu seize_bits --bits_per_sample=16

# Des flottants en lumière linéaire, rendus par djxl sur 16 bits avant leur conversion.
recadrer 32 24 100 40 "$tmp/jxl_flottant.pfm" -blur 0x1 -colorspace RGB -depth 32 \
    -define quantum:format=floating-point
jxl "$tmp/jxl_flottant.pfm" flottant -d 0 -x color_space=RGB_D65_SRG_Rel_Lin
djxl_en_srgb flottant --bits_per_sample=16

recadrer 64 48 70 60 "$tmp/jxl_gris.png" -colorspace Gray
jxl "$tmp/jxl_gris.png" gris -d 1.5
djxl_attendu gris

# Orientation 6 (un quart de tour horaire), par l'EXIF d'un PNG que cjxl reporte dans le flux ;
# djxl rend l'image tournée.
recadrer 64 40 60 50 "$tmp/jxl_oriente.png"
python3 - "$tmp/jxl_oriente.png" <<'PY'
import struct, sys, zlib
chemin = sys.argv[1]
png = open(chemin, 'rb').read()
exif = b'MM\x00\x2a\x00\x00\x00\x08' + struct.pack('>H', 1) + struct.pack('>HHIHH', 0x0112, 3, 1, 6, 0) + b'\0' * 4
bloc = struct.pack('>I', len(exif)) + b'eXIf' + exif + struct.pack('>I', zlib.crc32(b'eXIf' + exif))
i = png.index(b'IDAT') - 4
open(chemin, 'wb').write(png[:i] + bloc + png[i:])
PY
jxl "$tmp/jxl_oriente.png" oriente -d 1
djxl_attendu oriente

# Trois images de 200 ms ; la première est montrée.
$convert -delay 20 \( "$photo_du_jeu" -crop 48x32+60+50 +repage \) \( "$photo_du_jeu" -crop 48x32+90+70 +repage \) \
    \( "$photo_du_jeu" -crop 48x32+20+20 +repage \) -strip -loop 0 "$tmp/jxl_anime.gif"
jxl "$tmp/jxl_anime.gif" anime -d 2
djxl anime.jxl "$tmp/anime.apng" --quiet
# Lu comme un PNG, l'APNG de djxl donne sa première image.
$convert "png:$tmp/anime.apng" $nu anime.jxl.attendu.png

recadrer 64 48 40 40 "$tmp/jxl_photo.jpg" -quality 85 -sampling-factor 2x2
jxl "$tmp/jxl_photo.jpg" jpeg_recomprime --lossless_jpeg=1
# djxl referait le JPEG d'origine : ses pixels, décodés par libjxl, sont dans le PNG.
djxl_attendu jpeg_recomprime

# Adobe RGB (1998) : le profil a98.icc de Ghostscript, gardé tel quel sans pertes ; avec pertes,
# les pixels sont en XYB, que djxl rend lui-même en sRGB.
$convert "$photo_du_jeu" -crop 48x32+70+60 +repage -strip -profile /usr/share/color/icc/ghostscript/a98.icc \
    "$tmp/jxl_adobe.png"
jxl "$tmp/jxl_adobe.png" adobe_sans_pertes -d 0
djxl_en_srgb adobe_sans_pertes
jxl "$tmp/jxl_adobe.png" adobe_avec_pertes -d 1.5
djxl_attendu adobe_avec_pertes --color_space=RGB_D65_SRG_Per_SRG
tronquer 40 sans_pertes.jxl tronque.jxl

# SVG, SVGZ : des dessins écrits ici, compressés par gzip, dessinés par rsvg-convert (librsvg). Sans
# texte, dont les pixels dépendraient des polices installées. Le dessin réduit est aligné sur une
# grille de deux pixels : dessiné à mi-taille, il ne s'écarte de la moyenne de ses pixels entiers
# qu'à ses bords obliques et courbes.
cd "$racine/chargeur/formats/svg/echantillons"
cat >dessin.svg <<'FIN'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="96" height="64">
  <defs>
    <linearGradient id="ciel" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#204a87"/>
      <stop offset="1" stop-color="#729fcf"/>
    </linearGradient>
  </defs>
  <rect width="96" height="40" fill="url(#ciel)"/>
  <rect y="40" width="96" height="24" fill="#4e9a06"/>
  <rect x="10" y="24" width="24" height="26" fill="#c17d11"/>
  <path d="M8 24 L22 12 L36 24 Z" fill="#a40000"/>
  <circle cx="74" cy="14" r="8" fill="#fce94f"/>
  <rect x="50" y="30" width="36" height="16" rx="4" fill="#ffffff" fill-opacity="0.5"/>
</svg>
FIN
rsvg-convert -f png -o dessin.svg.attendu.png dessin.svg
# Une viewBox seule, des formes à demi transparentes sur du vide, un trait.
cat >"$tmp/transparent.svg" <<'FIN'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 60 40">
  <circle cx="20" cy="20" r="16" fill="#3465a4" fill-opacity="0.5"/>
  <rect x="30" y="8" width="24" height="24" rx="5" fill="#f57900" stroke="#2e3436" stroke-width="2"/>
  <path d="M4 36 Q30 24 56 36" fill="none" stroke="#75507b" stroke-width="3" stroke-opacity="0.7"/>
</svg>
FIN
gzip -9nc "$tmp/transparent.svg" >transparent.svgz
rsvg-convert -f png -o transparent.svgz.attendu.png transparent.svgz
cat >sans_taille.svg <<'FIN'
<svg xmlns="http://www.w3.org/2000/svg"><rect width="40" height="20" fill="#cc0000"/></svg>
FIN
tronquer 300 dessin.svg tronque.svg
tronquer 100 transparent.svgz tronque.svgz

# Des formats que la table ne nomme pas, que les greffons de Qt liraient : XPM et MNG écrits par
# ImageMagick, XBM par netpbm (pbmtoxbm) ; un fichier de texte n'est pas une image.
cd "$racine/chargeur/formats/qt/echantillons"
$convert "$tmp/photo.png" -colors 32 photo.xpm
pamcut -width 32 -height 32 "$tmp/photo.ppm" | ppmtopgm | pamthreshold -simple -threshold 0.5 | pamtopnm | pbmtoxbm >photo.xbm
$convert "$tmp/photo.png" "$tmp/miroir.png" $nu anime.mng
printf 'Ceci est un texte, pas une image.\n' >inconnu.img

# TGA : ImageMagick écrit (sans le pied de la version 2.0, ajouté ensuite par printf), netpbm lit
# (tgatoppm).
cd "$racine/chargeur/formats/tga/echantillons"
$convert "$tmp/photo.png" photo.tga
$convert "$tmp/photo.png" -compress RLE rle.tga
for f in photo rle; do
    {
        cat "$f.tga"
        printf '\000\000\000\000\000\000\000\000TRUEVISION-XFILE.\000'
    } >"${f}_pied.tga"
done
tgatoppm photo.tga | attendu photo.tga
tronquer 2000 photo_pied.tga tronque.tga
