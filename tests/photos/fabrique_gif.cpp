/*
 * Builds GIF files in memory with giflib for tests. Gif::octets first writes the screen descriptor
 * with the optional global palette. Then, for each ImageGif, it writes an optional graphics
 * control block, the image descriptor with its local palette, and the index rows in the file's own
 * order. giflib's output is collected in a QByteArray, and any failing step or a failing close
 * yields an empty array.
 */
#include "fabrique_gif.h"

#include <gif_lib.h>

#include <vector>

namespace taquin::essai {
namespace {

// Une palette de giflib : sa taille complétée à une puissance de 2, comme le format l'exige.
ColorMapObject* palette_giflib(const QList<QRgb>& palette) {
    // The smallest power of two, at least 2, that holds the palette: 5 colours give 8, and the
    // last three are padded with black.
    int n = 2;
    while (n < palette.size()) {
        n *= 2;
    }
    std::vector<GifColorType> couleurs(std::size_t(n), GifColorType{0, 0, 0});
    for (qsizetype i = 0; i < palette.size(); ++i) {
        couleurs[std::size_t(i)] = {GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])),
                                    GifByteType(qBlue(palette[i]))};
    }
    return GifMakeMapObject(n, couleurs.data());
}

// Les lignes de l'image dans l'ordre où le fichier les range.
std::vector<int> ordre_des_lignes(int hauteur, bool entrelacee) {
    std::vector<int> ordre;
    if (!entrelacee) {
        for (int y = 0; y < hauteur; ++y)
            ordre.push_back(y);
        return ordre;
    }
    // These are the four interlace passes; for a height of 5 the order is 0, 4, 2, 1, 3.
    for (const auto& [debut, pas] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
        for (int y = debut; y < hauteur; y += pas)
            ordre.push_back(y);
    }
    return ordre;
}

}  // namespace

QByteArray Gif::octets() const {
    QByteArray sortie;
    int erreur = 0;
    GifFileType* gif = EGifOpen(
        &sortie,
        [](GifFileType* g, const GifByteType* octets, int n) {
            // giflib's output callback: UserData is the QByteArray given to EGifOpen, and
            // returning n reports every byte as written.
            static_cast<QByteArray*>(g->UserData)->append(reinterpret_cast<const char*>(octets), n);
            return n;
        },
        &erreur);
    if (gif == nullptr) {
        return {};
    }
    // true selects the 89a version, which graphics control extensions require.
    EGifSetGifVersion(gif, true);
    bool ok = true;
    ColorMapObject* globale = palette.isEmpty() ? nullptr : palette_giflib(palette);
    ok = EGifPutScreenDesc(gif, canevas.width(), canevas.height(), 8, fond, globale) == GIF_OK;
    GifFreeMapObject(globale);
    for (const ImageGif& image : images) {
        if (!ok) break;
        if (image.transparent >= 0) {
            GraphicsControlBlock controle{};
            controle.DisposalMode = DISPOSAL_UNSPECIFIED;
            // The delay is in hundredths of a second; disposal is left unspecified.
            controle.DelayTime = 10;
            controle.TransparentColor = image.transparent;
            GifByteType bloc[4];
            EGifGCBToExtension(&controle, bloc);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, bloc) == GIF_OK;
        }
        ColorMapObject* locale = image.palette_locale.isEmpty() ? nullptr : palette_giflib(image.palette_locale);
        // ok && keeps a failed extension from being followed by further writes.
        ok = ok && EGifPutImageDesc(gif, image.gauche, image.haut, image.largeur, image.hauteur, image.entrelacee,
                                    locale) == GIF_OK;
        GifFreeMapObject(locale);
        std::vector<GifPixelType> ligne(std::size_t(image.largeur));
        for (const int y : ordre_des_lignes(image.hauteur, image.entrelacee)) {
            if (!ok) break;
            for (int x = 0; x < image.largeur; ++x) {
                // value() gives index 0 for a pixel missing from a short indices list.
                ligne[std::size_t(x)] = image.indices.value(qsizetype(y) * image.largeur + x);
            }
            ok = EGifPutLine(gif, ligne.data(), image.largeur) == GIF_OK;
        }
    }
    // EGifCloseFile runs even after a failure, so the handle is always released.
    if (EGifCloseFile(gif, &erreur) != GIF_OK || !ok) {
        return {};
    }
    return sortie;
}

QList<quint8> indices_varies(int largeur, int hauteur, int couleurs) {
    QList<quint8> indices(qsizetype(largeur) * hauteur);
    for (int y = 0; y < hauteur; ++y) {
        for (int x = 0; x < largeur; ++x) {
            // For couleurs = 4, pixel (1, 0) gets 7 % 4 = 3 and pixel (0, 1) gets 13 % 4 = 1.
            indices[qsizetype(y) * largeur + x] = quint8((x * 7 + y * 13 + (x * y) % 5) % couleurs);
        }
    }
    return indices;
}

QList<QRgb> palette_variee(int n, int graine) {
    QList<QRgb> palette;
    for (int i = 0; i < n; ++i) {
        // Each step of graine shifts the index fed to the formulas by 37.
        const int k = i + graine * 37;
        palette.append(qRgb((k * 53 + 17) % 256, (k * 101 + 80) % 256, (k * 29 + 200) % 256));
    }
    return palette;
}

}  // namespace taquin::essai
