#include "spu/adpcm.h"

namespace {

constexpr uint32_t MaxFilter = 4;
constexpr uint32_t SampleDataOffset = 2;

} // namespace

void decodeAdpcmBlock(const uint8_t* block, int32_t* history, int16_t* out) {
    // Shift and filter values beyond the table are capped rather than wrapped.
    const uint32_t shift = std::min<uint32_t>(block[0] & 0x0F, AdpcmMaxShift);
    const AdpcmFilter f = AdpcmFilters[std::min<uint32_t>((block[0] >> 4) & 7, MaxFilter)];
    for (uint32_t j = 0; j < AdpcmBlockSamples; ++j) {
        const uint32_t nibble = (block[SampleDataOffset + j / 2] >> ((j & 1) * 4)) & 0x0F;
        out[j] = decodeAdpcmNibble(nibble, shift, f, history);
    }
}
