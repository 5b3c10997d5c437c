// Les deux sortes de nombres du jeu.
//
// Entier16 est un entier signé sur 16 bits dont chaque +, - et × vérifie la
// plage -32768..32767 et lève DepassementCapacite quand un résultat en sort.
// Nombre est le nombre général : un double dont l'arithmétique n'a pas de
// limite 16 bits et qui se convertit en Entier16 par arrondi à l'entier le plus
// proche, au pair en cas d'égalité, avec la même vérification de plage.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace taquin {

class DepassementCapacite : public std::overflow_error {
public:
    explicit DepassementCapacite(const std::string& quoi) : std::overflow_error(quoi) {}
};

class Entier16 {
public:
    constexpr Entier16() = default;
    // Implicite depuis tout entier, vérifié : 40000 ne tient pas et lève.
    template <std::integral I>
    constexpr Entier16(I v) : v_(verifier(static_cast<long long>(v))) {}  // NOLINT

    constexpr std::int16_t valeur() const { return v_; }

    friend constexpr Entier16 operator+(Entier16 a, Entier16 b) { return Entier16(a.v_ + b.v_); }
    friend constexpr Entier16 operator-(Entier16 a, Entier16 b) { return Entier16(a.v_ - b.v_); }
    friend constexpr Entier16 operator*(Entier16 a, Entier16 b) { return Entier16(a.v_ * b.v_); }
    constexpr Entier16 operator-() const { return Entier16(-v_); }
    friend constexpr bool operator==(Entier16, Entier16) = default;
    friend constexpr auto operator<=>(Entier16, Entier16) = default;

private:
    static constexpr std::int16_t verifier(long long v) {
        if (v < INT16_MIN || v > INT16_MAX)
            throw DepassementCapacite("dépassement de capacité sur 16 bits : " + std::to_string(v));
        return static_cast<std::int16_t>(v);
    }
    std::int16_t v_ = 0;
};

// Arrondi au plus proche, au pair en cas d'égalité, sur 16 bits. NaN est aussi un dépassement.
inline Entier16 arrondi_entier16(double x) {
    if (!(x >= -32768.5 && x <= 32767.5)) throw DepassementCapacite("dépassement de capacité : " + std::to_string(x));
    double r = std::round(x);                 // égalités arrondies loin de zéro…
    if (std::fabs(x - std::trunc(x)) == 0.5)  // …donc les ramener au pair
        r = 2.0 * std::round(x / 2.0);
    return Entier16(static_cast<long long>(r));
}

class Nombre {
public:
    constexpr Nombre() = default;
    constexpr Nombre(double v) : v_(v) {}             // NOLINT : un nombre général prend toute valeur
    constexpr Nombre(Entier16 v) : v_(v.valeur()) {}  // NOLINT

    constexpr double valeur() const { return v_; }
    Entier16 entier16() const { return arrondi_entier16(v_); }

    friend constexpr Nombre operator+(Nombre a, Nombre b) { return a.v_ + b.v_; }
    friend constexpr Nombre operator-(Nombre a, Nombre b) { return a.v_ - b.v_; }
    friend constexpr Nombre operator*(Nombre a, Nombre b) { return a.v_ * b.v_; }
    constexpr Nombre operator-() const { return -v_; }
    friend constexpr bool operator==(Nombre a, Nombre b) { return a.v_ == b.v_; }
    friend constexpr auto operator<=>(Nombre a, Nombre b) { return a.v_ <=> b.v_; }

private:
    double v_ = 0.0;
};

}  // namespace taquin
