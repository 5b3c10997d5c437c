/*
 * Accumulates decoded pixels into per-block sums and writes out each row of blocks once no later
 * line can still reach it. The constructor sizes a ring of `fenetre_` block rows, each holding A,
 * R, G, B sums per block. verser and verser_rgb first call ouvrir, which clips the span and closes
 * the rows the window has left behind; parcourir then adds the pixels into the sums. terminer
 * closes the remaining rows and hands over the image, leaving the reducer empty.
 */
#include "chargeur/reducteur.h"

#include "chargeur/memoire.h"

#include <algorithm>
#include <utility>

namespace taquin {

ReducteurBlocs::ReducteurBlocs(QSize entiere, int kx, int ky, bool alpha, int lignes_en_vol)
    : entiere_(entiere), kx_(std::clamp(kx, 1, cote_bloc_max)), ky_(std::clamp(ky, 1, cote_bloc_max)), alpha_(alpha) {
    if (entiere.isEmpty()) {
        return;
    }
    largeur_ = (entiere.width() + kx_ - 1) / kx_;
    const int hauteur = (entiere.height() + ky_ - 1) / ky_;
    // The window must cover every block row a returning line can fall in: lignes_en_vol 1 and ky 4
    // give (1 + 3) / 4 + 1 = 2 rows. It is capped at the reduced height.
    fenetre_ = std::min(hauteur, (std::max(lignes_en_vol, 1) + ky_ - 1) / ky_ + 1);
    sommes_.assign(std::size_t(fenetre_) * largeur_ * 4, 0);
    image_ = image_neuve(largeur_, hauteur, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

ReducteurBlocs ReducteurBlocs::vers(QSize entiere, QSize voulue, bool alpha, int lignes_en_vol) {
    return ReducteurBlocs(entiere, cote_bloc(entiere.width(), voulue.width()),
                          cote_bloc(entiere.height(), voulue.height()), alpha, lignes_en_vol);
}

void ReducteurBlocs::fermer_jusqu_a(int rangee) {
    rangee = std::min(rangee, image_.height());
    for (; premiere_ < rangee; ++premiere_) {
        quint32* s = sommes_de(premiere_);
        auto* vers = reinterpret_cast<QRgb*>(image_.scanLine(premiere_));
        // The last row of blocks may be partial: with a height of 10 and ky 4, row 2 holds only 10
        // - 8 = 2 lines, so the average divides by the pixels actually covered.
        const quint32 lignes = quint32(std::min(ky_, entiere_.height() - premiere_ * ky_));
        for (int bx = 0; bx < largeur_; ++bx, s += 4) {
            const quint32 n = quint32(std::min(kx_, entiere_.width() - bx * kx_)) * lignes;
            // Rounds to nearest: a sum of 7 over n = 2 gives (7 + 1) / 2 = 4.
            const auto moyenne = [n](quint32 v) { return int((v + n / 2) / n); };
            vers[bx] = qRgba(moyenne(s[1]), moyenne(s[2]), moyenne(s[3]), alpha_ ? moyenne(s[0]) : 255);
            // Zeroing frees this slot of the ring for row premiere_ + fenetre_, which shares it
            // through the modulo in sommes_de.
            s[0] = s[1] = s[2] = s[3] = 0;
        }
    }
}

namespace {

// Les pixels d'une ligne, un par un, avec leur colonne, pour les deux formats versés.
template <class Pixel>
void parcourir(int x, int n, int kx, quint32* sommes, bool alpha, Pixel pixel) {
    int bx = x / kx;
    // With x = 5 and kx = 4: bx = 1 and reste = 8 - 5 = 3 pixels before the next block starts.
    int reste = (bx + 1) * kx - x;  // pixels de la ligne encore dans le bloc bx
    quint32* s = sommes + std::size_t(bx) * 4;
    for (int i = 0; i < n; ++i) {
        const QRgb p = pixel(i);
        if (alpha) {
            const quint32 a = quint32(qAlpha(p));
            s[0] += a;
            // Premultiplies with rounding: red 200 at alpha 128 adds (25600 + 127) / 255 = 100.
            s[1] += (quint32(qRed(p)) * a + 127) / 255;
            s[2] += (quint32(qGreen(p)) * a + 127) / 255;
            s[3] += (quint32(qBlue(p)) * a + 127) / 255;
        } else {
            s[1] += quint32(qRed(p));
            s[2] += quint32(qGreen(p));
            s[3] += quint32(qBlue(p));
        }
        if (--reste == 0) {
            reste = kx;
            s += 4;
        }
    }
}

}  // namespace

int ReducteurBlocs::ouvrir(int& x, int y, int& n) {
    if (!pret() || y < 0 || y >= entiere_.height() || x >= entiere_.width()) {
        n = 0;
        return 0;
    }
    int saut = 0;  // pixels à gauche de l'image, ignorés
    if (x < 0) {
        saut = -x;
        n += x;
        x = 0;
    }
    n = std::min(n, entiere_.width() - x);
    const int rangee = y / ky_;
    // Rows before premiere_ are already written out, so a line that goes back further than
    // lignes_en_vol allowed is dropped.
    if (n <= 0 || rangee < premiere_) {
        n = 0;
        return 0;
    }
    // Keeps this row and the fenetre_ - 1 rows above it open: with a window of 2, a line in row 5
    // closes rows up to 3 and leaves 4 and 5 open.
    fermer_jusqu_a(rangee - fenetre_ + 1);
    return saut;
}

void ReducteurBlocs::verser(int x, int y, int n, const QRgb* pixels) {
    pixels += ouvrir(x, y, n);
    if (n > 0) {
        parcourir(x, n, kx_, sommes_de(y / ky_), alpha_, [pixels](int i) { return pixels[i]; });
    }
}

void ReducteurBlocs::verser_rgb(int x, int y, int n, const uchar* rgb) {
    rgb += 3 * ouvrir(x, y, n);
    if (n > 0) {
        parcourir(x, n, kx_, sommes_de(y / ky_), false,
                  [rgb](int i) { return qRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]); });
    }
}

QImage ReducteurBlocs::terminer() {
    if (!pret()) {
        return {};
    }
    fermer_jusqu_a(image_.height());
    sommes_ = {};
    return std::exchange(image_, QImage());
}

}  // namespace taquin
