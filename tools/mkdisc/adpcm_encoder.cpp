/*
 * Encodes 16-bit PCM as ADPCM, either as SPU sample blocks or as XA audio sectors. encodeAdpcmUnit
 * codes each unit by trying every allowed filter with every shift up to AdpcmMaxShift through
 * tryUnit, keeping the least squared error. It then replays the chosen nibbles through
 * decodeAdpcmNibble so the caller's two-sample history matches what a decoder will hold, which is
 * why units must be encoded in order with one history per channel.
 */
#include "adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "spu/adpcm.h"
#include "spu/spu.h"

namespace {

constexpr uint32_t XaFilters = 4;
constexpr uint32_t SpuFilters = 5;
constexpr uint32_t SpuDataOffset = 2;
constexpr size_t XaSamplesPerSector =
    size_t{XaSoundGroupsPerSector} * XaSoundUnitsPerGroup * XaSamplesPerUnit;

// The nibble whose decoded step, 2^(12 - shift) per count, comes nearest to residual.
uint8_t nearestNibble(int32_t residual, uint32_t shift) {
    // Example: shift 12 gives a step of 1, so residual 5 becomes count 5; shift 0 gives 4096, so
    // residual -40000 rounds to -10, is clamped to -8 and stored as 0x8.
    const long count = std::lround(std::ldexp(residual, static_cast<int>(shift) - 12));
    return static_cast<uint8_t>(std::clamp(count, -8L, 7L) & 0x0F);
}

// Codes the unit with one shift and filter; returns its squared error, or stops early with
// a result above limit.
int64_t tryUnit(const int16_t* samples, uint32_t shift, uint32_t filter, const int32_t* history,
                int64_t limit, XaSoundUnit& unit) {
    const AdpcmFilter f = AdpcmFilters[filter];
    // A copy, so a rejected trial leaves the caller's history untouched.
    int32_t h[2] = {history[0], history[1]};
    unit.shift = static_cast<uint8_t>(shift);
    unit.filter = static_cast<uint8_t>(filter);
    int64_t error = 0;
    // Once error passes limit the loop stops with later nibbles unset; the result is then above
    // limit and the caller discards it.
    for (uint32_t j = 0; j < XaSamplesPerUnit && error <= limit; ++j) {
        // The decoder's output for a zero nibble is its prediction.
        int32_t peek[2] = {h[0], h[1]};
        // Decoding into peek, a copy, yields the prediction without advancing h.
        const int32_t prediction = decodeAdpcmNibble(0, shift, f, peek);
        unit.nibbles[j] = nearestNibble(samples[j] - prediction, shift);
        const int32_t difference = samples[j] - decodeAdpcmNibble(unit.nibbles[j], shift, f, h);
        error += int64_t{difference} * difference;
    }
    return error;
}

} // namespace

XaSoundUnit encodeAdpcmUnit(const int16_t* samples, uint32_t filters, int32_t* history) {
    XaSoundUnit best, trial;
    int64_t best_error = std::numeric_limits<int64_t>::max();
    for (uint32_t filter = 0; filter < filters; ++filter)
        for (uint32_t shift = 0; shift <= AdpcmMaxShift; ++shift) {
            const int64_t error = tryUnit(samples, shift, filter, history, best_error, trial);
            // Only a strictly smaller error replaces best, so ties keep the earlier filter and
            // smaller shift.
            if (error < best_error) {
                best_error = error;
                best = trial;
            }
        }
    for (const uint8_t nibble : best.nibbles)
        decodeAdpcmNibble(nibble, best.shift, AdpcmFilters[best.filter], history);
    return best;
}

std::vector<uint8_t> encodeSpuAdpcm(std::span<const int16_t> pcm) {
    // Empty input still yields one all-zero block; a partial last block is padded with zero
    // samples.
    const size_t blocks =
        std::max<size_t>(1, (pcm.size() + AdpcmBlockSamples - 1) / AdpcmBlockSamples);
    std::vector<uint8_t> out(blocks * AdpcmBlockSize, 0);
    int32_t history[2] = {};
    for (size_t b = 0; b < blocks; ++b) {
        std::array<int16_t, AdpcmBlockSamples> samples{};
        const size_t first = b * AdpcmBlockSamples;
        std::copy(pcm.begin() + first,
                  pcm.begin() + std::min(pcm.size(), first + AdpcmBlockSamples), samples.begin());
        const XaSoundUnit unit = encodeAdpcmUnit(samples.data(), SpuFilters, history);
        uint8_t* block = out.data() + b * AdpcmBlockSize;
        // Filter in the high nibble, shift in the low; only the last block carries BlockEnd.
        block[0] = static_cast<uint8_t>(unit.filter << 4 | unit.shift);
        block[1] = b + 1 == blocks ? BlockEnd : 0;
        for (uint32_t j = 0; j < AdpcmBlockSamples; ++j)
            block[SpuDataOffset + j / 2] |= static_cast<uint8_t>(unit.nibbles[j] << 4 * (j & 1));
    }
    return out;
}

std::vector<XaAudioSector> encodeXaAudio(std::span<const int16_t> pcm,
                                         const XaAudioSector& format) {
    const size_t channels = format.stereo ? 2 : 1;
    // Empty input gives no sectors; sampleAt pads with zeros past the end.
    const size_t sectors = (pcm.size() + XaSamplesPerSector - 1) / XaSamplesPerSector;
    auto sampleAt = [&](size_t i) { return i < pcm.size() ? pcm[i] : int16_t{0}; };
    int32_t history[2][2] = {};
    bool first_unit[2] = {true, true};
    std::vector<XaAudioSector> out;
    for (size_t s = 0; s < sectors; ++s) {
        XaAudioSector sector = format;
        sector.sound_groups.clear();
        for (uint32_t g = 0; g < XaSoundGroupsPerSector; ++g) {
            const size_t base =
                (s * XaSoundGroupsPerSector + g) * XaSoundUnitsPerGroup * XaSamplesPerUnit;
            std::array<XaSoundUnit, XaSoundUnitsPerGroup> units;
            for (uint32_t u = 0; u < XaSoundUnitsPerGroup; ++u) {
                // Stereo units alternate left and right, each pair covering 28 frames.
                const size_t channel = u % channels;
                // Example in stereo: u = 3 is channel 1 of pair 1, so start = base + 2 ×
                // XaSamplesPerUnit + 1, then every second sample.
                const size_t start = base + (u / channels) * XaSamplesPerUnit * channels + channel;
                int16_t samples[XaSamplesPerUnit];
                for (uint32_t j = 0; j < XaSamplesPerUnit; ++j)
                    samples[j] = sampleAt(start + j * channels);
                units[u] =
                    encodeAdpcmUnit(samples, first_unit[channel] ? 1 : XaFilters, history[channel]);
                first_unit[channel] = false;
            }
            const XaSoundGroup group = makeXaSoundGroup(units);
            sector.sound_groups.insert(sector.sound_groups.end(), group.begin(), group.end());
        }
        out.push_back(std::move(sector));
    }
    return out;
}
