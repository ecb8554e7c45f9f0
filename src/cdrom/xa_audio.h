#pragma once
#include <cstdint>

// ADPCM prediction filters 0-3 as (K0, K1), in 1/64 units. The SPU's sample decoder uses the
// same rows plus a fifth (122, -60) that XA sound units cannot select.
struct AdpcmFilter {
    int32_t k0;
    int32_t k1;
};
constexpr AdpcmFilter XaAdpcmFilters[4] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}};

// Decodes the CD-XA audio in a raw 2,352-byte sector into XaRing, resampled to 44,100 Hz
// with the decoder's carried history and phase. 8-bit sectors are dropped.
void decodeXaSector(const uint8_t* sector);
