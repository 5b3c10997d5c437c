// The game's two kinds of number.
//
// Entier16 is a signed 16-bit integer whose every +, - and × checks the range
// -32768..32767 and throws DepassementCapacite when a result leaves it.
// Nombre is the general number: a double whose arithmetic has no 16-bit limit
// and that converts to Entier16 by rounding to the nearest integer, ties to
// even, with the same range check.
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
    // Implicit from any integer, checked: 40000 does not fit and throws.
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

// Round to nearest, ties to even, into 16 bits. NaN is an overflow too.
inline Entier16 arrondi_entier16(double x) {
    if (!(x >= -32768.5 && x <= 32767.5))
        throw DepassementCapacite("dépassement de capacité : " + std::to_string(x));
    double r = std::round(x);                      // ties away from zero...
    if (std::fabs(x - std::trunc(x)) == 0.5)       // ...so bring ties back to even
        r = 2.0 * std::round(x / 2.0);
    return Entier16(static_cast<long long>(r));
}

class Nombre {
public:
    constexpr Nombre() = default;
    constexpr Nombre(double v) : v_(v) {}    // NOLINT: a general number takes any value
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
