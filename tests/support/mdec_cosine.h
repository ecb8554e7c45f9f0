#pragma once
#include <cmath>
#include <cstdint>
#include <numbers>

// The DCT basis a decoder loads into the MDEC: T[u][p] = c(u) cos((2p + 1) u pi / 16) in
// 16.16, with c(0) = sqrt(1/8) and c(u) = 1/2 otherwise (every entry fits 16 bits).
inline void mdecCosineTable(int16_t (&t)[64]) {
    for (int u = 0; u < 8; ++u)
        for (int p = 0; p < 8; ++p) {
            const double c = u == 0 ? std::sqrt(0.125) : 0.5;
            t[u * 8 + p] =
                int16_t(std::round(c * std::cos((2 * p + 1) * u * std::numbers::pi / 16) * 65536));
        }
}
