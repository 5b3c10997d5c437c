#pragma once
// Entiers petit-boutistes : lecture bornée dans un tampon d'octets, écriture dans un tampon.
// C++ standard seul, pour que les outils de construction s'en servent aussi.
#include <cstdint>
#include <iterator>

namespace taquin {

class Octets {
public:
    // Tout tampon contigu d'octets (QByteArray, std::vector<std::uint8_t>…), qui doit vivre plus longtemps.
    template <typename Tampon>
    explicit Octets(const Tampon& tampon)
        : debut_(reinterpret_cast<const std::uint8_t*>(std::data(tampon))),
          taille_(static_cast<std::int64_t>(std::size(tampon))) {}

    std::int64_t taille() const { return taille_; }

    // Vrai si [position, position + longueur) est entièrement dans le tampon.
    bool contient(std::int64_t position, std::int64_t longueur) const {
        return position >= 0 && longueur >= 0 && position <= taille_ && longueur <= taille_ - position;
    }

    // Les lectures suivantes supposent contient(position, n) vérifié par l'appelant.
    const std::uint8_t* a(std::int64_t position) const { return debut_ + position; }
    std::uint8_t u8(std::int64_t position) const { return debut_[position]; }
    std::uint16_t u16(std::int64_t position) const {
        return static_cast<std::uint16_t>(debut_[position] | (debut_[position + 1] << 8));
    }
    std::uint32_t u32(std::int64_t position) const {
        return std::uint32_t{debut_[position]} | (std::uint32_t{debut_[position + 1]} << 8) |
               (std::uint32_t{debut_[position + 2]} << 16) | (std::uint32_t{debut_[position + 3]} << 24);
    }
    std::int32_t i32(std::int64_t position) const { return static_cast<std::int32_t>(u32(position)); }

private:
    const std::uint8_t* debut_;
    std::int64_t taille_;
};

// Écrit `valeur`, poids faible d'abord, à `position` d'un tampon assez grand.
template <typename Tampon>
void ecrire_u32(Tampon& tampon, std::int64_t position, std::uint32_t valeur) {
    for (int i = 0; i < 4; ++i)
        tampon[static_cast<std::size_t>(position + i)] = static_cast<typename Tampon::value_type>(valeur >> (8 * i));
}

// Ajoute `valeur` en fin de tampon, poids faible d'abord.
template <typename Tampon>
void ajouter_u16(Tampon& tampon, std::uint32_t valeur) {
    for (int i = 0; i < 2; ++i)
        tampon.push_back(static_cast<typename Tampon::value_type>(valeur >> (8 * i)));
}
template <typename Tampon>
void ajouter_u32(Tampon& tampon, std::uint32_t valeur) {
    for (int i = 0; i < 4; ++i)
        tampon.push_back(static_cast<typename Tampon::value_type>(valeur >> (8 * i)));
}

}  // namespace taquin
