#include "chargeur/formats/gif/gif.h"

#include "chargeur/limites.h"
#include "chargeur/preparation.h"
#include "chargeur/reducteur.h"

#include <QRect>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace taquin {
namespace {

// La couleur que les lecteurs de Qt donnent aux indices hors de la palette : un blanc
// transparent (blanc quand l'image est opaque).
constexpr QRgb hors_palette = 0x00ffffff;
constexpr QRgb noir = 0xff000000;

// giflib lit octet par octet, ou par blocs de 255 au plus : la source lui est servie par
// morceaux de 64 Kio, pour ne pas faire un appel au système à chaque bloc.
class Lecture {
public:
    explicit Lecture(const SourceOctets& source) : source_(source), tampon_(std::size_t(64) << 10) {}

    int lire(GifByteType* vers, int n) {
        int copies = 0;
        while (copies < n) {
            if (debut_ == fin_) {
                const qint64 lus = source_.lire(position_, qint64(tampon_.size()), tampon_.data());
                if (lus <= 0) {
                    erreur_ = erreur_ || lus < 0;
                    au_bout_ = au_bout_ || lus == 0;
                    break;
                }
                position_ += lus;
                debut_ = 0;
                fin_ = int(lus);
            }
            const int k = std::min(n - copies, fin_ - debut_);
            std::memcpy(vers + copies, tampon_.data() + debut_, std::size_t(k));
            raccourcir_le_dernier_bloc(vers + copies, k);
            debut_ += k;
            copies += k;
        }
        if (copies > 0) {
            dernier_ = vers[copies - 1];
        }
        return copies;
    }

    // Le dernier octet rendu.
    int dernier_octet() const { return dernier_; }

    // Les données de l'image commencent ici, à la longueur de leur premier bloc.
    void donnees_de_l_image() { longueur_ = position_ - (fin_ - debut_); }

    // Vrai si le système n'a pas pu lire le fichier (et non s'il s'arrête).
    bool erreur() const { return erreur_; }
    // Vrai si giflib a demandé plus que le fichier n'a.
    bool au_bout() const { return au_bout_; }

private:
    // giflib ne décode rien d'un bloc de données que le fichier coupe : la longueur du dernier
    // bloc est ramenée à ce qui en reste, comme le lecteur de Qt décodait jusqu'au dernier octet.
    // `k` octets vont être rendus depuis debut_.
    void raccourcir_le_dernier_bloc(GifByteType* vers, int k) {
        const qint64 ici = position_ - (fin_ - debut_);
        while (longueur_ >= 0 && longueur_ < ici + k) {
            if (longueur_ >= ici) {
                GifByteType& longueur = vers[longueur_ - ici];
                const qint64 reste = source_.taille() - longueur_ - 1;
                if (longueur > reste) {
                    longueur = GifByteType(reste);
                }
                if (longueur == 0) {
                    longueur_ = -1;  // fin des données de l'image
                    break;
                }
                longueur_ += 1 + longueur;
            } else {
                longueur_ = -1;
            }
        }
    }

    const SourceOctets& source_;
    std::vector<char> tampon_;
    qint64 longueur_ = -1;  // position de la longueur du prochain bloc de données de l'image
    qint64 position_ = 0;
    int debut_ = 0;
    int fin_ = 0;
    bool erreur_ = false;
    bool au_bout_ = false;
    int dernier_ = -1;
};

// Le décodage LZW des données d'une image dont le code minimal dépasse 8 bits (jusqu'à 12) :
// giflib les refuse, les autres lecteurs les lisent. Le code suit la norme GIF : « clear »,
// « fin », des codes qui s'allongent d'un bit à chaque puissance de deux jusqu'à 12 bits, une
// table de 4 096 entrées qui, pleine, ne grandit plus jusqu'au prochain « clear ».
class Lzw {
public:
    static constexpr int taille_min_max = 12;

    Lzw(Lecture& lecture, int taille_min)
        : lecture_(lecture), taille_min_(taille_min), clear_(1 << taille_min), fin_(clear_ + 1) {
        pile_.reserve(table_);
        recommencer();
    }

    // Les `n` indices suivants ; faux si les données s'arrêtent ou se brouillent avant.
    bool lire(GifPixelType* vers, int n) {
        for (int i = 0; i < n; ++i) {
            const int p = pixel();
            if (p < 0 || p > 255) {
                return false;  // un indice qu'aucune palette n'a
            }
            vers[i] = GifPixelType(p);
        }
        return true;
    }

private:
    static constexpr int table_ = 4096;

    void recommencer() {
        largeur_ = taille_min_ + 1;
        prochain_ = fin_ + 1;
        precedent_ = -1;
    }

    // L'octet suivant des blocs de données ; -1 à leur bloc de fin ou au bout du fichier.
    int octet() {
        if (position_ == longueur_) {
            GifByteType n = 0;
            if (fini_ || lecture_.lire(&n, 1) != 1 || n == 0 || lecture_.lire(bloc_.data(), n) != n) {
                fini_ = true;
                return -1;
            }
            longueur_ = n;
            position_ = 0;
        }
        return bloc_[std::size_t(position_++)];
    }

    int code() {
        while (bits_ < largeur_) {
            const int o = octet();
            if (o < 0) {
                return -1;
            }
            reserve_ |= quint32(o) << bits_;
            bits_ += 8;
        }
        const int c = int(reserve_ & ((1u << largeur_) - 1));
        reserve_ >>= largeur_;
        bits_ -= largeur_;
        return c;
    }

    // L'indice suivant, -1 s'il n'y en a plus.
    int pixel() {
        while (pile_.empty()) {
            const int c = code();
            if (c < 0 || c == fin_) {
                return -1;
            }
            if (c == clear_) {
                recommencer();
                continue;
            }
            if (precedent_ < 0) {
                if (c > clear_) {
                    return -1;  // après « clear », un indice seul
                }
                premier_ = c;
                precedent_ = c;
                return c;
            }
            if (c > prochain_ || (c == prochain_ && prochain_ >= table_)) {
                return -1;  // un code que la table n'a pas encore
            }
            int entree = c;
            if (c == prochain_) {
                pile_.push_back(quint16(premier_));  // la chaîne d'avant, suivie de son premier indice
                entree = precedent_;
            }
            while (entree > fin_) {
                pile_.push_back(suffixe_[std::size_t(entree)]);
                entree = prefixe_[std::size_t(entree)];
            }
            pile_.push_back(quint16(entree));
            premier_ = entree;
            if (prochain_ < table_) {
                prefixe_[std::size_t(prochain_)] = quint16(precedent_);
                suffixe_[std::size_t(prochain_)] = quint16(premier_);
                ++prochain_;
                if (prochain_ == 1 << largeur_ && largeur_ < taille_min_max) {
                    ++largeur_;
                }
            }
            precedent_ = c;
        }
        const int p = pile_.back();
        pile_.pop_back();
        return p;
    }

    Lecture& lecture_;
    const int taille_min_;
    const int clear_;
    const int fin_;
    int largeur_ = 0;
    int prochain_ = 0;
    int precedent_ = -1;
    int premier_ = 0;
    std::array<quint16, table_> prefixe_{};
    std::array<quint16, table_> suffixe_{};
    std::vector<quint16> pile_;
    std::array<GifByteType, 255> bloc_{};
    int longueur_ = 0;
    int position_ = 0;
    bool fini_ = false;
    quint32 reserve_ = 0;
    int bits_ = 0;
};

int lire_pour_giflib(GifFileType* gif, GifByteType* vers, int n) {
    return static_cast<Lecture*>(gif->UserData)->lire(vers, n);
}

struct FermerGif {
    void operator()(GifFileType* gif) const {
        int erreur = 0;
        DGifCloseFile(gif, &erreur);
    }
};
using Fichier = std::unique_ptr<GifFileType, FermerGif>;

Decodage refus_giflib(int erreur, const Lecture& lecture) {
    if (lecture.erreur()) {
        return Decodage::refus(Echec::lecture);
    }
    if (erreur == D_GIF_ERR_NOT_ENOUGH_MEM) {
        return Decodage::refus(Echec::memoire);
    }
    // Un GIF qui s'arrête avant sa première image (dans sa palette, ses extensions) est coupé.
    if (lecture.au_bout()) {
        return Decodage::refus(Echec::tronquee);
    }
    return Decodage::refus(Echec::endommagee, QStringLiteral("données illisibles"));
}

// Avance jusqu'au descripteur de la première image et le lit. `transparent` : l'indice
// transparent que déclare le dernier bloc de contrôle d'avant elle, -1 sans ; `taille_lzw` : le
// code minimal de ses données quand giflib ne les décode pas (au-delà de 8 bits), 0 sinon.
bool aller_a_la_premiere_image(GifFileType* gif, int& transparent, int& taille_lzw) {
    transparent = -1;
    taille_lzw = 0;
    auto& lecture = *static_cast<Lecture*>(gif->UserData);
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            return false;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                // giflib lit le descripteur et la palette, puis le code minimal, qu'il refuse
                // au-delà de 8 bits : l'image est décrite, ses données commencent ici.
                const int taille = lecture.dernier_octet();
                if (gif->Error != D_GIF_ERR_READ_FAILED || lecture.erreur() || lecture.au_bout() || taille <= 8 ||
                    taille > Lzw::taille_min_max) {
                    return false;
                }
                taille_lzw = taille;
            }
            lecture.donnees_de_l_image();
            return true;
        }
        if (type != EXTENSION_RECORD_TYPE) {
            gif->Error = D_GIF_ERR_NO_IMAG_DSCR;  // fin du fichier sans image
            return false;
        }
        int code = 0;
        GifByteType* bloc = nullptr;  // bloc[0] : sa longueur
        if (DGifGetExtension(gif, &code, &bloc) == GIF_ERROR) {
            return false;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && bloc != nullptr) {
            transparent = bloc[0] >= 4 && (bloc[1] & 1) != 0 ? bloc[4] : -1;
        }
        while (bloc != nullptr) {
            if (DGifGetExtensionNext(gif, &bloc) == GIF_ERROR) {
                return false;
            }
        }
    }
}

// Le fichier ouvert jusqu'aux données de sa première image, et ce qui en décode les lignes :
// giflib, ou Lzw quand giflib ne sait pas.
struct Ouvert {
    Fichier gif;
    std::unique_ptr<Lzw> lzw;

    explicit operator bool() const { return bool(gif); }

    // Lit la ligne suivante de l'image ; faux si les données s'arrêtent ou se brouillent avant.
    bool lire_ligne(GifPixelType* ligne, int largeur, bool derniere) {
        if (lzw) {
            return lzw->lire(ligne, largeur);
        }
        if (!derniere || largeur < 2) {
            return DGifGetLine(gif.get(), ligne, largeur) == GIF_OK;
        }
        // Après le dernier pixel, giflib lit les données jusqu'à leur bloc de fin, et rend une
        // erreur si le fichier s'arrête avant : les pixels de la ligne, eux, sont lus.
        if (DGifGetLine(gif.get(), ligne, largeur - 1) == GIF_ERROR) {
            return false;
        }
        DGifGetLine(gif.get(), ligne + largeur - 1, 1);
        return true;
    }
};

// Ouvre le fichier et lit jusqu'au descripteur de sa première image ; nul (et `erreur` dit
// pourquoi) s'il ne va pas jusque-là.
Ouvert ouvrir_premiere_image(Lecture& lecture, int& transparent, int& erreur) {
    Ouvert o;
    o.gif.reset(DGifOpen(&lecture, lire_pour_giflib, &erreur));
    if (!o.gif) {
        return {};
    }
    int taille_lzw = 0;
    if (!aller_a_la_premiere_image(o.gif.get(), transparent, taille_lzw)) {
        erreur = o.gif->Error;
        return {};
    }
    if (taille_lzw > 0) {
        o.lzw = std::make_unique<Lzw>(lecture, taille_lzw);
    }
    return o;
}

// L'ordre des lignes d'une image entrelacée (les lignes 0, 8, 16…, puis 4, 12…, puis 2, 6…,
// puis les impaires), et de combien de lignes suivantes chacune tient lieu tant qu'elles ne sont
// pas lues : le lecteur de Qt montre ainsi une image coupée en cours de route, sans trous.
struct Entrelacement {
    std::vector<int> ligne;     // de la n-ième ligne du fichier
    std::vector<int> recopies;  // 7, 3, 1 ou 0 selon sa passe
};

Entrelacement entrelacement(int hauteur) {
    Entrelacement e;
    e.ligne.reserve(std::size_t(hauteur));
    e.recopies.reserve(std::size_t(hauteur));
    const int debut[4] = {0, 4, 2, 1};
    const int pas[4] = {8, 8, 4, 2};
    const int recopies[4] = {7, 3, 1, 0};
    for (int p = 0; p < 4; ++p) {
        for (int y = debut[p]; y < hauteur; y += pas[p]) {
            e.ligne.push_back(y);
            e.recopies.push_back(recopies[p]);
        }
    }
    return e;
}

// La première image sur son canevas, et les couleurs de ses indices, comme le lecteur de Qt les
// montrait.
struct Trame {
    QSize canevas;
    QRect image;    // la place de l'image, qui peut déborder du canevas
    QRect visible;  // sa part sur le canevas
    bool entrelacee = false;
    bool alpha = false;  // un indice transparent est déclaré
    std::array<QRgb, 256> couleurs{};
    QRgb fond = noir;  // le canevas hors de l'image, et les lignes que le fichier n'a pas données
    // Le fond doit être versé : une couleur autre que le noir opaque ou le transparent, que le
    // réducteur donne aux pixels qu'il ne reçoit pas.
    bool fond_a_verser() const { return !alpha && fond != noir; }
};

Trame trame_de(const GifFileType* gif, QSize canevas, int transparent, int couleurs_globales) {
    Trame t;
    t.canevas = canevas;
    const GifImageDesc& d = gif->Image;
    t.image = QRect(d.Left, d.Top, d.Width, d.Height);
    t.visible = t.image & QRect(QPoint(0, 0), canevas);
    t.entrelacee = d.Interlace;
    t.alpha = transparent >= 0;

    // Indices au-delà de la palette : blanc transparent ; sans palette du tout : noir transparent.
    // `p` : les couleurs de la palette, nulles si elles valent toutes zéro ; `existe` : Qt en a
    // une (elle a une case de plus, blanc transparent).
    const ColorMapObject* palette = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    const int n = d.ColorMap != nullptr ? d.ColorMap->ColorCount : couleurs_globales;
    const auto couleur = [n](int i, const ColorMapObject* p, bool existe) -> QRgb {
        if (i > n || (i == n && existe)) {
            return hors_palette;
        }
        if (p == nullptr || i >= p->ColorCount) {
            return 0;
        }
        const GifColorType& c = p->Colors[i];
        return qRgb(c.Red, c.Green, c.Blue);
    };
    const QRgb opacite = t.alpha ? 0 : noir;  // sans transparence, l'alpha ne compte pas
    for (int i = 0; i < 256; ++i) {
        t.couleurs[std::size_t(i)] = (i == transparent ? 0 : couleur(i, palette, palette != nullptr)) | opacite;
    }

    // Qt remplit le canevas d'une image qui ne le couvre pas : transparent, ou de la couleur de
    // fond de la palette globale. Il la lit alors dans la palette locale pas encore remplie (des
    // zéros) quand l'image en a une. Ailleurs, des zéros : du noir, ou du transparent.
    const bool couvre = d.Left == 0 && d.Top == 0 && d.Width >= canevas.width() && d.Height >= canevas.height();
    if (t.alpha) {
        t.fond = 0;
    } else if (!couvre && gif->SColorMap != nullptr) {
        t.fond = couleur(gif->SBackGroundColor, d.ColorMap != nullptr ? nullptr : gif->SColorMap, true) | noir;
    }
    return t;
}

// Les lignes du canevas, faites de lignes d'indices de l'image et du fond, versées au réducteur.
class Peintre {
public:
    Peintre(const Trame& t, ReducteurBlocs& reducteur)
        : t_(t), reducteur_(reducteur), ligne_(std::size_t(t.canevas.width()), t.fond) {}

    // La ligne `y` du canevas, qui montre les indices `indices` de l'image (sa part visible).
    void peindre(int y, const GifPixelType* indices) {
        QRgb* l = ligne_.data();
        QRgb et = 0xffffffff;
        for (int x = 0; x < t_.visible.width(); ++x) {
            const QRgb c = t_.couleurs[indices[x]];
            et &= c;
            l[t_.visible.left() + x] = c;
        }
        transparence_vue_ = transparence_vue_ || qAlpha(et) != 255;
        if (t_.fond_a_verser()) {
            reducteur_.verser(0, y, t_.canevas.width(), l);
        } else {
            reducteur_.verser(t_.visible.left(), y, t_.visible.width(), l + t_.visible.left());
        }
    }

    // La ligne `y` du canevas, du fond seul : hors de l'image, ou que le fichier n'a pas donnée.
    void peindre_fond(int y) {
        transparence_vue_ = transparence_vue_ || t_.alpha;
        if (t_.fond_a_verser()) {
            if (fond_.empty()) {
                fond_.assign(ligne_.size(), t_.fond);
            }
            reducteur_.verser(0, y, t_.canevas.width(), fond_.data());
        }
    }

    // Le fond se voit à côté de l'image.
    void fond_vu() { transparence_vue_ = transparence_vue_ || t_.alpha; }

    bool transparence_vue() const { return transparence_vue_; }

private:
    const Trame& t_;
    ReducteurBlocs& reducteur_;
    std::vector<QRgb> ligne_;  // le fond, sauf la part de l'image
    std::vector<QRgb> fond_;   // le fond seul
    bool transparence_vue_ = false;
};

// Lit les lignes de l'image dans l'ordre du fichier et les passe à `recevoir(ligne, indices)`
// (ligne de l'image, indices de sa part visible), jusqu'à la dernière utile. Rend le nombre de
// lignes du fichier lues sans erreur.
template <class Recevoir>
int lire_lignes(Ouvert& gif, const Trame& t, const Entrelacement* e, int utiles, Recevoir recevoir) {
    const int largeur = t.image.width();
    const int hauteur = t.image.height();
    const int decalage = t.visible.left() - t.image.left();
    std::vector<GifPixelType> ligne(static_cast<std::size_t>(largeur));
    int lues = 0;
    for (; lues < utiles; ++lues) {
        if (!gif.lire_ligne(ligne.data(), largeur, lues == hauteur - 1)) {
            break;
        }
        const int r = (e != nullptr ? e->ligne[std::size_t(lues)] : lues) + t.image.top() - t.visible.top();
        if (r >= 0 && r < t.visible.height()) {
            recevoir(r, ligne.data() + decalage);
        }
    }
    return lues;
}

// Pour une image entrelacée coupée et sans transparence, la ligne lue qui tient lieu de chaque
// ligne visible non lue (-1 : aucune), comme le lecteur de Qt les recopiait.
std::vector<int> remplacantes(const Trame& t, const Entrelacement& e, int lues, const std::vector<char>& lue) {
    std::vector<int> r(std::size_t(t.visible.height()), -1);
    const int decalage = t.image.top() - t.visible.top();
    for (int i = 0; i < lues; ++i) {
        const int y = e.ligne[std::size_t(i)] + decalage;
        for (int k = 1; k <= e.recopies[std::size_t(i)]; ++k) {
            if (y + k >= 0 && y + k < t.visible.height() && !lue[std::size_t(y + k)] && y >= 0) {
                r[std::size_t(y + k)] = y;
            }
        }
    }
    return r;
}

// L'image réduite, opaque si rien de transparent ne s'y voit.
Decodage livrable(ReducteurBlocs& reducteur, const Peintre& peintre, const Trame& t, const Cible& cible) {
    QImage image = reducteur.terminer();
    if (t.alpha && !peintre.transparence_vue() && !image.isNull()) {
        image = std::move(image).convertToFormat(QImage::Format_RGB32);
    }
    return cible.rendre(std::move(image));
}

}  // namespace

bool est_gif(const QByteArray& debut) { return debut.startsWith("GIF87a") || debut.startsWith("GIF89a"); }

Decodage decoder_gif(const SourceOctets& source, const Politique& politique) {
    // L'écran logique, tel que l'en-tête l'annonce, vérifié avant que giflib ne lise plus loin.
    uchar entete[13] = {};
    const qint64 lus = source.lire(0, sizeof entete, reinterpret_cast<char*>(entete));
    if (lus < 0) {
        return Decodage::refus(Echec::lecture);
    }
    QSize canevas(entete[6] | entete[7] << 8, entete[8] | entete[9] << 8);
    if (lus >= 10 && !canevas.isEmpty()) {
        if (Decodage refus = verifier_annonce(canevas, source.taille()); refus.echec != Echec::aucun) {
            return refus;
        }
    }
    const int couleurs_globales = 2 << (entete[10] & 7);

    Lecture lecture(source);
    int transparent = -1;
    int erreur = 0;
    Ouvert gif = ouvrir_premiere_image(lecture, transparent, erreur);
    if (!gif) {
        return refus_giflib(erreur, lecture);
    }
    // Un écran logique sans largeur ou sans hauteur prend celle de la première image.
    const GifImageDesc& d = gif.gif->Image;
    if (canevas.width() == 0) {
        canevas.setWidth(d.Left + d.Width);
    }
    if (canevas.height() == 0) {
        canevas.setHeight(d.Top + d.Height);
    }
    const Cible cible(source.taille(), politique, canevas);
    if (!cible.prete()) {
        return cible.refus();
    }
    // L'image elle-même, même débordant du canevas, est lue en entier : ses données doivent
    // pouvoir la contenir.
    if (qint64(d.Width) * d.Height > limites::pixels_par_octet_compresse * source.taille()) {
        return Decodage::refus_dimensions(Echec::impossible, d.Width, d.Height);
    }

    const Trame t = trame_de(gif.gif.get(), canevas, transparent, couleurs_globales);
    if (t.visible.isEmpty()) {
        // Rien de l'image ne tombe sur le canevas : il se montre seul.
        ReducteurBlocs reducteur = cible.reducteur(t.alpha);
        if (!reducteur.pret()) {
            return Decodage::refus(Echec::memoire);
        }
        Peintre peintre(t, reducteur);
        for (int y = 0; y < canevas.height(); ++y) {
            peintre.peindre_fond(y);
        }
        return livrable(reducteur, peintre, t, cible);
    }

    const int largeur = t.visible.width();
    const int hauteur = t.visible.height();
    const std::size_t visibles = std::size_t(largeur) * std::size_t(hauteur);
    const Entrelacement e = entrelacement(t.entrelacee ? t.image.height() : 0);
    // Lignes à lire : dans l'ordre, jusqu'à la dernière visible ; entrelacées, toutes.
    const int utiles = t.entrelacee ? t.image.height() : t.visible.bottom() + 1 - t.image.top();

    // Une image entrelacée donne ses lignes dans le désordre : soit toutes les rangées de blocs
    // du réducteur restent ouvertes (16 octets par pixel réduit), soit ses indices sont gardés
    // (un octet par pixel visible) puis versés dans l'ordre. Le moins coûteux des deux.
    const int kx = cible.kx();
    const int ky = cible.ky();
    const qint64 reduits = qint64((canevas.width() + kx - 1) / kx) * ((canevas.height() + ky - 1) / ky);
    const bool garder_indices = t.entrelacee && qint64(visibles) <= 16 * reduits;
    const bool desordre = t.entrelacee && !garder_indices;

    ReducteurBlocs reducteur = cible.reducteur(t.alpha, desordre ? canevas.height() : 1);
    if (!reducteur.pret()) {
        return Decodage::refus(Echec::memoire);
    }
    Peintre peintre(t, reducteur);
    if (largeur < canevas.width()) {
        peintre.fond_vu();
    }
    for (int y = 0; y < t.visible.top(); ++y) {
        peintre.peindre_fond(y);
    }
    std::vector<char> peinte(std::size_t(hauteur), 0);  // lignes visibles de l'image versées
    int lues = 0;
    if (garder_indices) {
        std::vector<GifPixelType> indices(visibles);
        const auto ligne_de = [&](int r) { return &indices[std::size_t(r) * std::size_t(largeur)]; };
        lues = lire_lignes(gif, t, &e, utiles, [&](int r, const GifPixelType* l) {
            std::memcpy(ligne_de(r), l, std::size_t(largeur));
            peinte[std::size_t(r)] = 1;
        });
        const std::vector<int> tient_lieu =
            lues < utiles && !t.alpha ? remplacantes(t, e, lues, peinte) : std::vector<int>(peinte.size(), -1);
        for (int r = 0; r < hauteur; ++r) {
            const int montree = peinte[std::size_t(r)] ? r : tient_lieu[std::size_t(r)];
            if (montree >= 0) {
                peintre.peindre(r + t.visible.top(), ligne_de(montree));
                peinte[std::size_t(r)] = 1;
            } else {
                peintre.peindre_fond(r + t.visible.top());
            }
        }
        std::fill(peinte.begin(), peinte.end(), 1);
    } else {
        lues = lire_lignes(gif, t, t.entrelacee ? &e : nullptr, utiles, [&](int r, const GifPixelType* l) {
            peintre.peindre(r + t.visible.top(), l);
            peinte[std::size_t(r)] = 1;
        });
    }
    if (lecture.erreur()) {
        return Decodage::refus(Echec::lecture);
    }
    // Coupé avant la première ligne : rien de l'image à montrer.
    if (lues == 0) {
        return refus_giflib(gif.gif->Error, lecture);
    }
    if (desordre && lues < utiles && !t.alpha) {
        // Coupée, elle se montre avec des lignes lues à la place de celles qui manquent : elles
        // sont relues du début et versées aussi à ces places, dans un second réducteur.
        const std::vector<int> tient_lieu = remplacantes(t, e, lues, peinte);
        gif = {};
        Lecture relecture(source);
        gif = ouvrir_premiere_image(relecture, transparent, erreur);
        if (!gif) {
            return refus_giflib(erreur, relecture);
        }
        reducteur = cible.reducteur(false, canevas.height());
        if (!reducteur.pret()) {
            return Decodage::refus(Echec::memoire);
        }
        lire_lignes(gif, t, &e, lues, [&](int r, const GifPixelType* l) {
            peintre.peindre(r + t.visible.top(), l);
            for (int k = r + 1; k <= std::min(r + 7, hauteur - 1); ++k) {
                if (tient_lieu[std::size_t(k)] == r) {
                    peintre.peindre(k + t.visible.top(), l);
                    peinte[std::size_t(k)] = 1;
                }
            }
        });
        for (int y = 0; y < t.visible.top(); ++y) {
            peintre.peindre_fond(y);
        }
    }
    for (int y = t.visible.top(); y < canevas.height(); ++y) {
        const int r = y - t.visible.top();
        if (r >= hauteur || !peinte[std::size_t(r)]) {
            peintre.peindre_fond(y);
        }
    }
    return livrable(reducteur, peintre, t, cible);
}

Decodage decoder_gif(const Entree& entree) { return decoder_gif(entree.source, entree.politique); }

}  // namespace taquin
