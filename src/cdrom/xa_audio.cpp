#include "cdrom/xa_audio.h"

#include <algorithm>

#include "cdrom/cdrom.h"
#include "cpu/machine.h"
#include "spu/adpcm.h"

namespace {

constexpr uint8_t CodingStereo = 1u << 0;
constexpr uint8_t CodingHalfRate = 1u << 2;
constexpr uint8_t CodingEightBit = 1u << 4;

constexpr uint32_t OutputRate = 44'100;
constexpr uint32_t FullRate = 37'800;
constexpr uint32_t HalfRate = 18'900;

// 18 sound groups of 128 bytes in the data: 16 header bytes, then 112 data bytes holding
// 8 units of 28 four-bit samples, interleaved four bytes per sample row.
constexpr uint32_t GroupSize = 128;
constexpr uint32_t GroupsPerSector = 18;
constexpr uint32_t UnitParameterOffset = 4;
constexpr uint32_t GroupDataOffset = 16;
constexpr uint32_t UnitsPerGroup = 8;
constexpr uint32_t SamplesPerUnit = 28;
constexpr uint32_t SamplesPerGroup = UnitsPerGroup * SamplesPerUnit;

constexpr uint32_t WriteIndexMask = 0x0FFF'FFFF;
constexpr uint32_t RingPositionMask = XaRingEntries - 1;

// One sound unit into out[0..27], predicting from and updating history h (h[0] = last).
void decodeUnit(const uint8_t* group, uint32_t unit, int32_t* h, int16_t* out) {
    const uint8_t parameter = group[UnitParameterOffset + unit];
    const uint32_t shift = std::min<uint32_t>(parameter & 0x0F, AdpcmMaxShift);
    // Two filter bits: the fifth table row is out of reach of XA sound units.
    const AdpcmFilter f = AdpcmFilters[(parameter >> 4) & 3];
    const uint8_t* data = group + GroupDataOffset + unit / 2;
    const uint32_t nibble_shift = (unit & 1) ? 4 : 0;
    for (uint32_t j = 0; j < SamplesPerUnit; ++j) {
        const uint32_t nibble = (data[4 * j] >> nibble_shift) & 0x0F;
        out[j] = decodeAdpcmNibble(nibble, shift, f, h);
    }
}

// Sample-and-hold: each input frame is written until the phase passes the output rate.
void writeResampled(int16_t left, int16_t right, uint32_t rate) {
    XaDecoder& d = machine.xa_decoder;
    int16_t* ring = machine.xa_ring.samples;
    for (;;) {
        ring[d.write_index & RingPositionMask] = left;
        ring[(d.write_index + 1) & RingPositionMask] = right;
        d.write_index = (d.write_index + 2) & WriteIndexMask;
        d.phase += rate;
        if (d.phase >= OutputRate) {
            d.phase -= OutputRate;
            return;
        }
    }
}

// Units alternate left and right in stereo (each pair gives 28 frames); in mono every unit
// is channel 0 and every sample a frame.
void decodeGroup(const uint8_t* group, bool stereo, uint32_t rate) {
    XaDecoder& d = machine.xa_decoder;
    int16_t samples[SamplesPerGroup];
    for (uint32_t u = 0; u < UnitsPerGroup; ++u)
        decodeUnit(group, u, d.history[stereo ? (u & 1) : 0], samples + SamplesPerUnit * u);
    if (stereo) {
        for (uint32_t pair = 0; pair < UnitsPerGroup / 2; ++pair) {
            const int16_t* left = samples + 2 * SamplesPerUnit * pair;
            for (uint32_t j = 0; j < SamplesPerUnit; ++j)
                writeResampled(left[j], left[SamplesPerUnit + j], rate);
        }
    } else {
        for (const int16_t s : samples)
            writeResampled(s, s, rate);
    }
}

} // namespace

void decodeXaSector(const uint8_t* sector) {
    const uint8_t coding = sector[SubheaderCoding];
    if (coding & CodingEightBit) return;
    const uint32_t rate = (coding & CodingHalfRate) ? HalfRate : FullRate;
    const bool stereo = (coding & CodingStereo) != 0;
    for (uint32_t g = 0; g < GroupsPerSector; ++g)
        decodeGroup(sector + SectorDataOffset + GroupSize * g, stereo, rate);
}
