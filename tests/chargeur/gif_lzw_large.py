#!/usr/bin/env python3
# Écrit des GIF dont le code LZW minimal dépasse 8 bits (giflib les refuse, ImageMagick et les
# navigateurs les lisent) : une image de 96 × 64 en 200 couleurs, faite de paires de pixels et de
# paires de lignes, assez variée pour que la table se remplisse (codes de 10 à 12 bits, « clear »)
# et que le codage y trouve des chaînes à mettre en table (et un code qui se suit lui-même).
#
#   gif_lzw_large.py TAILLE_MIN FICHIER [entrelace]
import struct
import sys

LARGEUR, HAUTEUR = 96, 64
PALETTE = [((i * 37) % 256, (i * 101) % 256, (255 - i) % 256) for i in range(200)]


def pixels():
    return [((x // 2) * 7 + (y // 2) * 13 + (x * y) % 5) % len(PALETTE) for y in range(HAUTEUR) for x in range(LARGEUR)]


def entrelacer(p):
    lignes = [p[y * LARGEUR:(y + 1) * LARGEUR] for y in range(HAUTEUR)]
    ordre = [y for debut, pas in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(debut, HAUTEUR, pas)]
    return [v for y in ordre for v in lignes[y]]


def lzw(indices, taille_min):
    """Le codage LZW de la norme GIF : une chaîne connue et un indice de plus font une entrée de
    table ; les codes s'allongent d'un bit quand le prochain code libre atteint une puissance de
    deux (12 bits au plus) ; table pleine, un « clear ». À 12 bits de code minimal, la table n'a
    pas de place : chaque pixel est un code littéral."""
    clear, fin = 1 << taille_min, (1 << taille_min) + 1
    codes = [(clear, taille_min + 1)]

    def vider():
        return {(i,): i for i in range(clear)}, fin + 1, taille_min + 1

    table, prochain, largeur = vider()
    chaine = ()
    for v in indices:
        if chaine + (v,) in table:
            chaine += (v,)
            continue
        codes.append((table[chaine], largeur))
        if prochain < 4096:
            table[chaine + (v,)] = prochain
            prochain += 1
            # Le décodeur n'ajoute cette entrée qu'au code suivant : il allonge ses codes alors.
            if prochain > 1 << largeur and largeur < 12:
                largeur += 1
        elif taille_min < 12:
            codes.append((clear, largeur))
            table, prochain, largeur = vider()
        chaine = (v,)
    if chaine:
        codes.append((table[chaine], largeur))
    codes.append((fin, largeur))
    sortie, reserve, bits = bytearray(), 0, 0
    for c, l in codes:
        reserve |= c << bits
        bits += l
        while bits >= 8:
            sortie.append(reserve & 0xFF)
            reserve >>= 8
            bits -= 8
    if bits:
        sortie.append(reserve & 0xFF)
    return bytes(sortie)


def gif(taille_min, entrelace):
    p = pixels()
    donnees = lzw(entrelacer(p) if entrelace else p, taille_min)
    palette = b''.join(bytes(c) for c in PALETTE) + bytes(3 * (256 - len(PALETTE)))
    sortie = bytearray(b'GIF89a') + struct.pack('<HHBBB', LARGEUR, HAUTEUR, 0xF7, 0, 0) + palette
    sortie += b',' + struct.pack('<HHHHB', 0, 0, LARGEUR, HAUTEUR, 0x40 if entrelace else 0) + bytes([taille_min])
    for i in range(0, len(donnees), 255):
        bloc = donnees[i:i + 255]
        sortie += bytes([len(bloc)]) + bloc
    return bytes(sortie + b'\0;')


if __name__ == '__main__':
    with open(sys.argv[2], 'wb') as f:
        f.write(gif(int(sys.argv[1]), len(sys.argv) > 3 and sys.argv[3] == 'entrelace'))
