#pragma once
#include <algorithm>
#include <cstdint>

// ADPCM prediction filters as (K0, K1), in 1/64 units. Sound RAM blocks select all five rows;
// CD-XA sound units select only the first four.
struct AdpcmFilter {
    int32_t k0;
    int32_t k1;
};
constexpr AdpcmFilter AdpcmFilters[5] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
constexpr uint32_t AdpcmMaxShift = 12;
constexpr uint32_t AdpcmBlockSize = 16;
constexpr uint32_t AdpcmBlockSamples = 28;

// One sample: the nibble goes to bits 12-15 of a signed 16-bit value, is shifted right by
// `shift` and gets the prediction from history h (h[0] = last sample), which moves on.
inline int16_t decodeAdpcmNibble(uint32_t nibble, uint32_t shift, AdpcmFilter f, int32_t* h) {
    const int32_t t = static_cast<int16_t>(nibble << 12) >> shift;
    const int32_t s = std::clamp(t + ((h[0] * f.k0 + h[1] * f.k1 + 32) >> 6), -32'768, 32'767);
    h[1] = h[0];
    h[0] = s;
    return static_cast<int16_t>(s);
}

// Decodes one 16-byte sound RAM block into out[0..27], continuing history (h[0] = last).
void decodeAdpcmBlock(const uint8_t* block, int32_t* history, int16_t* out);
