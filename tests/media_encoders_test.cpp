/*
 * Round-trip tests for the XA and SPU ADPCM encoders: synthetic tones and sweeps are encoded, then
 * decoded by the console's own decoders, and the result is compared with the source as a
 * signal-to-error ratio in dB. For XA, decodeWithConsole feeds each sector through decodeXaSector
 * and reads the 44,100 Hz ring back at the frame positions the resampling implies. The tests also
 * check sector framing, silence after the end of the input, independence from the decoder's
 * starting history, and the end flag on the last SPU block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "adpcm_encoder.h"
#include "cdrom/cdrom.h"
#include "cdrom/xa_audio.h"
#include "cpu/machine.h"
#include "disc/boot.h"
#include "spu/adpcm.h"
#include "spu/spu.h"

namespace {

// Rate of the console's XA ring, which decodeWithConsole resamples from.
constexpr uint32_t OutputRate = 44'100;

// left and right (equal in mono), sample by sample.
struct Channels {
    std::vector<int16_t> left, right;
};

// A sine of each channel's frequency, or an exponential sweep from 100 Hz to 0.4 of the
// rate over the whole length: what the prediction filters must follow.
Channels makeSignal(bool sweep, uint32_t rate, size_t frames) {
    Channels c;
    double phase_left = 0, phase_right = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / frames;
        const double left_hz = sweep ? 100 * std::pow(0.4 * rate / 100, t) : 440;
        const double right_hz = sweep ? 0.4 * rate * std::pow(100 / (0.4 * rate), t) : 1'000;
        phase_left += 2 * std::numbers::pi * left_hz / rate;
        phase_right += 2 * std::numbers::pi * right_hz / rate;
        c.left.push_back(static_cast<int16_t>(std::lround(16'000 * std::sin(phase_left))));
        c.right.push_back(static_cast<int16_t>(std::lround(9'000 * std::sin(phase_right))));
    }
    return c;
}

// Signal to error ratio in dB over both channels.
double snr(const Channels& source, const Channels& decoded) {
    double signal = 0, error = 0;
    for (size_t i = 0; i < source.left.size(); ++i)
        for (auto [s, d] : {std::pair{source.left[i], decoded.left[i]},
                            std::pair{source.right[i], decoded.right[i]}}) {
            signal += double(s) * s;
            error += double(s - d) * (s - d);
        }
    return 10 * std::log10(signal / error);
}

// The samples as the encoder takes them: left and right interleaved, or left alone in mono.
std::vector<int16_t> interleave(const Channels& c, bool stereo) {
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < c.left.size(); ++i) {
        pcm.push_back(c.left[i]);
        if (stereo) pcm.push_back(c.right[i]);
    }
    return pcm;
}

// The sectors through the console's XA decoder, from its state after a reset but for the
// history given, read back from its 44,100 Hz ring after each sector: input frame i is first
// written at output frame ceil(i x 44,100 / rate).
Channels decodeWithConsole(const std::vector<XaAudioSector>& sectors, uint32_t rate,
                           int32_t history = 0) {
    resetMachine();
    // Only two history entries are seeded, with opposite signs: [0][0] with history and [1][1]
    // with -history.
    machine.xa_decoder.history[0][0] = history;
    machine.xa_decoder.history[1][1] = -history;
    Channels out;
    std::vector<uint8_t> raw(RawSectorSize);
    for (uint32_t lba = 0; lba < sectors.size(); ++lba) {
        putXaAudioSector(raw.data(), lba, sectors[lba]);
        decodeXaSector(raw.data());
        // Frames per sector: the number of samples in a sector, halved in stereo because each
        // frame there takes one sample per channel.
        const size_t frames = XaSoundGroupsPerSector * XaSoundUnitsPerGroup * XaSamplesPerUnit /
                              (sectors[lba].stereo ? 2 : 1);
        for (size_t i = out.left.size(), end = i + frames; i < end; ++i) {
            // at is twice ceil(i x 44,100 / rate), since each ring position holds a left and right
            // pair. At 37,800 Hz frame 1 maps to position 2 and frame 6 to position 7. The index
            // wraps modulo the ring size.
            const uint64_t at = 2 * ((i * OutputRate + rate - 1) / rate);
            out.left.push_back(machine.xa_ring.samples[at % XaRingEntries]);
            out.right.push_back(machine.xa_ring.samples[(at + 1) % XaRingEntries]);
        }
    }
    return out;
}

TEST(XaAdpcmEncoder, ToneAndSweepSurviveTheConsoleDecoder) {
    struct Case {
        const char* name;
        bool sweep;
        bool stereo;
        bool half_rate;
        double min_snr;
    } cases[] = {
        // Measured: 45.0, 30.8, 31.4 and 44.0 dB.
        {"stereo tone 37,800 Hz", false, true, false, 42},
        {"stereo sweep 37,800 Hz", true, true, false, 28},
        {"mono sweep 37,800 Hz", true, false, false, 28},
        {"stereo tone 18,900 Hz", false, true, true, 42},
    };
    for (const Case& c : cases) {
        const uint32_t rate = c.half_rate ? 18'900 : 37'800;
        // Four sectors' worth of frames in either mode, since mono fits twice as many frames per
        // sector.
        const size_t frames = 4 * 2'016 * (c.stereo ? 1 : 2) - 100; // the last sector part silent
        Channels source = makeSignal(c.sweep, rate, frames);
        const std::vector<int16_t> pcm = interleave(source, c.stereo);
        // In mono the ring's right entry is compared with the left signal.
        if (!c.stereo) source.right = source.left;
        XaAudioSector format;
        format.file_number = 1;
        format.channel_number = 3;
        format.stereo = c.stereo;
        format.half_rate = c.half_rate;

        const std::vector<XaAudioSector> sectors = encodeXaAudio(pcm, format);
        ASSERT_EQ(sectors.size(), 4u) << c.name;
        for (const XaAudioSector& s : sectors) {
            // Every sector carries the full sound group payload, even the last, partly silent one.
            EXPECT_EQ(s.sound_groups.size(), XaSoundGroupsPerSector * XaSoundGroupSize) << c.name;
            EXPECT_EQ(s.channel_number, 3u) << c.name;
            EXPECT_EQ(s.half_rate, c.half_rate) << c.name;
        }
        Channels decoded = decodeWithConsole(sectors, rate);
        // Silence from the first unit after the end of the samples.
        const size_t silent_from =
            (frames + XaSamplesPerUnit - 1) / XaSamplesPerUnit * XaSamplesPerUnit;
        for (size_t i = silent_from; i < decoded.left.size(); ++i)
            ASSERT_EQ(decoded.left[i] | decoded.right[i], 0) << c.name << ": frame " << i;
        // Decoded output past the source length is dropped before the ratio is taken.
        decoded.left.resize(frames);
        decoded.right.resize(frames);
        const double ratio = snr(source, decoded);
        EXPECT_GE(ratio, c.min_snr) << c.name;
    }
}

// The two decodes can match only if no decoded sample depends on the history the decoder starts
// from, here 0 against +-20,000.
TEST(XaAdpcmEncoder, FirstUnitDecodesAlikeFromAnyHistory) {
    const std::vector<int16_t> pcm = interleave(makeSignal(false, 37'800, 2'016), true);
    const std::vector<XaAudioSector> sectors = encodeXaAudio(pcm, XaAudioSector{});
    const Channels clean = decodeWithConsole(sectors, 37'800);
    const Channels stale = decodeWithConsole(sectors, 37'800, 20'000);
    EXPECT_EQ(stale.left, clean.left);
    EXPECT_EQ(stale.right, clean.right);
}

TEST(SpuAdpcmEncoder, ToneAndSweepSurviveTheVoiceDecoderAndEndOnTheLastBlock) {
    struct Case {
        const char* name;
        bool sweep;
        size_t samples;
        double min_snr;
    } cases[] = {
        // Measured: 55.9 and 30.8 dB.
        {"tone", false, 28 * 300, 52},
        {"sweep, the last block part filled", true, 28 * 300 + 5, 28},
    };
    for (const Case& c : cases) {
        // Only the left channel is encoded, at 22,050 Hz.
        const std::vector<int16_t> source = makeSignal(c.sweep, 22'050, c.samples).left;
        const std::vector<uint8_t> blocks = encodeSpuAdpcm(source);
        // The block count rounds up, so a partial last block is padded by the encoder.
        const size_t count = (c.samples + AdpcmBlockSamples - 1) / AdpcmBlockSamples;
        ASSERT_EQ(blocks.size(), count * AdpcmBlockSize) << c.name;
        int32_t history[2] = {};
        Channels decoded;
        for (size_t b = 0; b < count; ++b) {
            const uint8_t* block = blocks.data() + b * AdpcmBlockSize;
            // Byte 1 of each block must hold BlockEnd on the last block and 0 on every other.
            EXPECT_EQ(block[1], b + 1 == count ? BlockEnd : 0) << c.name << ": block " << b;
            int16_t out[AdpcmBlockSamples];
            // history carries the two previous samples across blocks, as the voice decoder would.
            decodeAdpcmBlock(block, history, out);
            decoded.left.insert(decoded.left.end(), out, out + AdpcmBlockSamples);
        }
        // Drops the padding samples of the last block before comparing.
        decoded.left.resize(c.samples);
        decoded.right = decoded.left;
        const double ratio = snr({source, source}, decoded);
        EXPECT_GE(ratio, c.min_snr) << c.name;
    }
}

} // namespace
