#pragma once
// Lecture des octets d'un JPEG et décodage entropique (Huffman) de ses balayages progressifs :
// premiers balayages et raffinements des DC et des AC, plages de fin de bloc, intervalles de
// reprise. Chaque lecture est bornée : des données folles donnent des coefficients faux, jamais
// un accès hors des tableaux.
#include "chargeur/source.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace taquin::jpeg {

// L'ordre en zigzag des coefficients : rang → place dans le bloc (ordre naturel), avec 16 places
// de plus pour un rang qui déborde sur des données folles, comme dans libjpeg.
extern const uint8_t ordre_naturel[80];

// Les octets du fichier, lus par morceaux depuis la source.
class Flux {
public:
    explicit Flux(const SourceOctets& source) : source_(source) {}

    // L'octet suivant, ou -1 en fin de données.
    int octet();
    // Deux octets, poids fort d'abord ; -1 en fin de données.
    int mot();
    // Saute `n` octets ; faux en fin de données.
    bool sauter(qint64 n);
    // Le code du marqueur suivant (après FF) ; les octets qui ne sont pas des marqueurs sont
    // sautés, comme libjpeg le fait. 0xD9 (fin d'image) en fin de données.
    int marqueur();
    bool erreur_de_lecture() const { return erreur_; }
    bool fini() const { return fin_ && i_ == n_; }

    // Bits des données entropiques : au-delà d'un marqueur ou de la fin du fichier, des zéros.
    void remise_a_zero_des_bits();
    // Après la fin d'un intervalle de reprise : le marqueur RSTn qui suit est consommé.
    void reprise();
    // Vrai si le décodage a dû lire des bits au-delà des données (marqueur, fin du fichier).
    bool epuise() const { return nb_ < faux_; }

    inline void assurer_bits() {
        if (nb_ < 32) {
            remplir_bits();
        }
    }
    // `n` bits (0 à 16), assurés par assurer_bits().
    inline int bits(int n) {
        if (n == 0) {
            return 0;
        }
        const int v = int(bits_ >> (64 - n));
        bits_ <<= n;
        nb_ -= n;
        return v;
    }
    inline uint64_t regard() const { return bits_; }
    inline void consommer(int n) {
        bits_ <<= n;
        nb_ -= n;
    }

private:
    bool recharger(int voulus);  // au moins `voulus` octets non lus dans le tampon, si possible
    void remplir_bits();

    const SourceOctets& source_;
    uint8_t tampon_[1 << 16];
    int i_ = 0;            // prochain octet du tampon
    int n_ = 0;            // octets valides du tampon
    qint64 position_ = 0;  // position dans la source du premier octet du tampon
    bool fin_ = false;
    bool erreur_ = false;

    uint64_t bits_ = 0;  // les prochains bits, alignés à gauche
    int nb_ = 0;         // bits valides dans bits_
    int faux_ = 0;       // dont zéros ajoutés au-delà des données
    bool au_marqueur_ = false;
};

// Une table de Huffman décodée : recherche directe sur 9 bits, puis par longueur.
struct TableHuffman {
    bool definie = false;
    uint16_t rapide[512] = {};  // (longueur << 8) | symbole, 0 pour un code plus long
    int32_t code_max[18] = {};  // plus grand code de chaque longueur, -1 si aucun
    int32_t decalage[18] = {};  // rang du premier symbole d'une longueur, moins son premier code
    uint8_t symboles[256] = {};

    // Faux pour une table invalide (plus de 256 codes, codes qui débordent).
    bool construire(const uint8_t comptes[16], const uint8_t* valeurs, int nombre);

    inline int decoder(Flux& f) const {
        f.assurer_bits();
        const uint64_t r = f.regard();
        const int e = rapide[r >> (64 - 9)];
        if (e != 0) {
            f.consommer(e >> 8);
            return e & 0xFF;
        }
        for (int l = 10; l <= 16; ++l) {
            const int32_t code = int32_t(r >> (64 - l));
            if (code <= code_max[l]) {
                f.consommer(l);
                return symboles[(decalage[l] + code) & 0xFF];
            }
        }
        f.consommer(16);  // code invalide : libjpeg rend 0 après ses 16 bits
        return 0;
    }
};

// Un grand tableau à zéro pris directement au système (mmap) : ses pages ne comptent qu'une fois
// écrites, et il est rendu au système dès qu'il est libéré. Pris au tas, les coefficients d'une
// grande photo y restaient une fois libérés, sous l'image que l'on bâtit ensuite. Lève
// std::bad_alloc si la mémoire manque.
template <class T>
class Tableau {
public:
    Tableau() = default;
    explicit Tableau(std::size_t n);
    ~Tableau() { liberer(); }
    Tableau(Tableau&& t) noexcept : p_(std::exchange(t.p_, nullptr)), n_(std::exchange(t.n_, 0)) {}
    Tableau& operator=(Tableau&& t) noexcept {
        if (this != &t) {
            liberer();
            p_ = std::exchange(t.p_, nullptr);
            n_ = std::exchange(t.n_, 0);
        }
        return *this;
    }
    T& operator[](std::size_t i) { return p_[i]; }
    const T& operator[](std::size_t i) const { return p_[i]; }
    void liberer();

private:
    T* p_ = nullptr;
    std::size_t n_ = 0;
};

extern template class Tableau<int16_t>;
extern template class Tableau<uint64_t>;

// Ce qui est gardé d'une composante, pour chaque bloc, selon le côté `cote` de ses blocs décodés :
// - 8 : ses 64 coefficients (ordre naturel) ;
// - 1 : son seul coefficient continu (la sortie de libjpeg à 1/8 n'en dépend pas d'autre) ;
// - 2 ou 4 : directement les `cote` × `cote` échantillons de la transformée réduite de libjpeg
//   (jidctred), qui tire chacun de presque tous les coefficients du bloc : chaque coefficient reçu
//   ou raffiné y ajoute sa part (avec 4 bits après la virgule) ; on ne garde de lui que s'il est
//   non nul et son signe.
// Sauf à 8, un masque des coefficients non nuls (par rang en zigzag) : il faut le connaître pour
// lire les raffinements des AC.
struct Coefficients {
    int cote = 8;
    int places = 64;
    bool avec_masque = false;
    bool verrouillee = false;  // table de quantification prise, au premier balayage (comme libjpeg)
    uint16_t quant[64] = {};
    std::vector<int64_t> poids;  // rang en zigzag × échantillon : part d'un coefficient de 1
    Tableau<int16_t> valeurs;
    Tableau<uint64_t> non_nuls;
    Tableau<uint64_t> negatifs;

    // Prépare le rangement de `blocs` blocs au côté `cote`.
    void preparer(int cote, std::size_t blocs);
    // Prend la table de quantification (au premier balayage de la composante).
    void verrouiller(const uint16_t table[64]);
};

// Ce qu'un balayage dit de chaque composante qu'il couvre.
struct PartBalayage {
    Coefficients* coefs;
    const TableHuffman* dc;
    const TableHuffman* ac;
    int h, v;         // blocs par MCU dans un balayage entrelacé
    int blocs_ligne;  // largeur de la grille de blocs rangée
    int utiles_l;     // blocs d'un balayage non entrelacé
    int utiles_h;
    int predicteur = 0;
};

struct Balayage {
    std::vector<PartBalayage> parts;
    int ss, se, ah, al;
    int mcu_l, mcu_h;        // MCU de l'image (balayage entrelacé)
    int intervalle_reprise;  // en MCU, 0 sans reprises
};

// Décode les données entropiques d'un balayage.
void decoder_balayage(Flux& flux, Balayage& b);

}  // namespace taquin::jpeg
