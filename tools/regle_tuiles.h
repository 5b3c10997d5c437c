// Règle de la copie « tuiles » de la photographie : chaque octet de couleur
// garde ses quatre bits de poids fort, et ses quatre bits de poids faible
// prennent tous la valeur de son bit 3 (0x87 -> 0x80, 0x8C -> 0x8F).
#pragma once

#include <cstdint>

namespace taquin {

constexpr std::uint8_t octet_tuile(std::uint8_t octet) noexcept {
    const std::uint8_t haut = octet & 0xF0u;
    return static_cast<std::uint8_t>((octet & 0x08u) ? (haut | 0x0Fu) : haut);
}

}  // namespace taquin
