/*
 * Tests the sound processor's mixer the way the CPU drives it: halfword register writes over the
 * bus, ADPCM blocks placed straight into sound RAM, then mixSamples or mixFrame, with the results
 * read from the interleaved output ring. Each fixture case resets the machine and sets the enable
 * bit in SPUCNT first, and cases in one test call SetUp again so no voice, ring index or register
 * carries over. Expected values are worked through the mixer's truncating scale steps: envelope
 * level, voice volume, main volume and CD volume.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cdrom/cdrom.h"
#include "cpu/bus.h"
#include "cpu/machine.h"
#include "disc/boot.h"
#include "spu/adpcm.h"
#include "spu/spu.h"

namespace {

// End, repeat and loop start on one block, so when the block ends the voice jumps back to its own
// start and plays it forever.
constexpr uint8_t LoopForever = BlockEnd | BlockRepeat | BlockLoopStart;
// Attack rate 31 waits 2^20 samples after its first step, and sustain level 15 ends the
// decay at once: a level written after key-on holds for the whole test.
constexpr uint16_t HoldLevel = 0x7C0F;
// Decodes to 16,383, just under unity, so each pass through it loses a little: a sample of 3,072
// comes out as 3,069 after envelope, voice and main scaling.
constexpr uint16_t FullVolume = 0x3FFF;
constexpr uint16_t Inverted = 0x4000; // -16,384: exact unity gain with the sign flipped

// The CPU's halfword accesses to the register at `offset` from SpuBase.
uint32_t load16(uint32_t offset) {
    // busRead returns a 32-bit value, so only the low half is kept.
    return busRead(SpuBase + offset, 2) & 0xFFFF;
}
void store16(uint32_t offset, uint16_t value) {
    busWrite(SpuBase + offset, value, 2);
}

// Fills a 16-byte block in sound RAM: header (shift, filter), flags, then the nibbles of
// samples 0-27 (even sample in the low nibble); missing nibbles are 0.
void putBlock(uint32_t address, uint8_t header, uint8_t flags, std::vector<uint8_t> nibbles) {
    uint8_t* b = machine.spu.sound_ram + address;
    std::memset(b, 0, AdpcmBlockSize);
    b[0] = header;
    b[1] = flags;
    // j / 2 picks the data byte and odd j shifts into the high nibble, so nibbles {1, 2} make b[2]
    // = 0x21; anything past sample 27 is dropped.
    for (size_t j = 0; j < nibbles.size() && j < AdpcmBlockSamples; ++j)
        b[2 + j / 2] |= static_cast<uint8_t>((nibbles[j] & 0xF) << ((j & 1) * 4));
}
// One nibble for all 28 samples, so with filter 0 every decoded sample of the block is the same.
std::vector<uint8_t> repeated(uint8_t nibble) {
    return std::vector<uint8_t>(AdpcmBlockSamples, nibble);
}

// Pitch 0x1000 plays one source sample per output sample; address has no default, so every caller
// names it.
struct VoiceSetup {
    uint32_t address;
    uint16_t pitch = 0x1000;
    uint16_t adsr1 = HoldLevel;
    uint16_t adsr2 = 0;
    uint16_t volume_left = FullVolume;
    uint16_t volume_right = FullVolume;
    int32_t level = 0x7FFF; // written after key-on; -1 leaves the key-on level
};

void startVoice(uint32_t n, const VoiceSetup& s) {
    store16(spuVoiceRegister(n, SpuVoiceVolumeLeft), s.volume_left);
    store16(spuVoiceRegister(n, SpuVoiceVolumeRight), s.volume_right);
    store16(spuVoiceRegister(n, SpuVoicePitch), s.pitch);
    // The start address register counts 8-byte units: 0x1000 is written as 0x200.
    store16(spuVoiceRegister(n, SpuVoiceStartAddress), static_cast<uint16_t>(s.address / 8));
    store16(spuVoiceRegister(n, SpuVoiceAdsr1), s.adsr1);
    store16(spuVoiceRegister(n, SpuVoiceAdsr2), s.adsr2);
    const uint32_t mask = 1u << n;
    // Voices 0–15 are keyed on through the low register and 16–23 through the one 2 bytes above;
    // voice 19 writes 1 << 3 to the high half.
    store16(SpuKeyOnLow + 2 * (n / 16), static_cast<uint16_t>(mask >> (16 * (n / 16))));
    // Writing the level only after the key-on keeps the key-on from replacing it.
    if (s.level >= 0)
        store16(spuVoiceRegister(n, SpuVoiceEnvelopeLevel), static_cast<uint16_t>(s.level));
}

int16_t left(uint32_t k) {
    // Left samples sit at even entries and right at odd; the mask wraps the ring at 16,384
    // entries, so k and k + 8,192 share a slot.
    return machine.spu.output_ring.samples[(2 * k) & 0x3FFF];
}
int16_t right(uint32_t k) {
    return machine.spu.output_ring.samples[(2 * k + 1) & 0x3FFF];
}

class SpuMixerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetMachine();
        store16(SpucntRegister, SpucntEnable);
    }
};

// Bit 15 clear gives a 15-bit signed volume (0x4000 is -16,384, 0x7FFF is -1); with bit 15 set, as
// for a sweep, the value plays at 16,383.
TEST(VolumeDecoding, RegisterValues) {
    const struct {
        uint16_t value;
        int32_t expected;
    } cases[] = {{0x0000, 0},  {0x1000, 4'096},  {0x3FFF, 16'383}, {0x4000, -16'384},
                 {0x7FFF, -1}, {0x8000, 16'383}, {0xC000, 16'383}, {0xFFFF, 16'383}};
    for (const auto& c : cases)
        EXPECT_EQ(decodeVolume(c.value), c.expected) << std::hex << c.value;
}

TEST_F(SpuMixerTest, ConstantSampleThroughVoiceAndMainVolumes) {
    struct Case {
        const char* name;
        uint8_t nibble, shift;
        uint16_t voice_left, voice_right, main_left, main_right;
        int16_t expected_left, expected_right;
    } cases[] = {
        {"3072 at full volumes", 3, 2, FullVolume, FullVolume, FullVolume, FullVolume, 3069, 3069},
        {"-3072 truncates toward zero", 0xD, 2, FullVolume, FullVolume, FullVolume, FullVolume,
         -3069, -3069},
        {"lowest sample", 8, 0, FullVolume, FullVolume, FullVolume, FullVolume, -32'763, -32'763},
        {"voice 0x4000 inverts, a sweep plays at 0x3FFF", 3, 2, Inverted, 0x8000, FullVolume,
         FullVolume, -3070, 3069},
        {"main 0x4000 inverts, a sweep plays at 0x3FFF", 3, 2, FullVolume, FullVolume, Inverted,
         0xFFFF, -3070, 3069},
    };
    for (const Case& c : cases) {
        SetUp();
        putBlock(0x1000, c.shift, LoopForever, repeated(c.nibble));
        store16(SpuMainVolumeLeft, c.main_left);
        store16(SpuMainVolumeRight, c.main_right);
        startVoice(5,
                   {.address = 0x1000, .volume_left = c.voice_left, .volume_right = c.voice_right});
        // One frame is 735 stereo samples, as the write index check below shows.
        mixFrame();
        // The first sample interpolates from the previous sample, 0.
        EXPECT_EQ(left(0), 0) << c.name;
        // 27 and 28 sit on either side of the block boundary; 500 and 734 lie many loops later.
        for (uint32_t k : {1u, 27u, 28u, 500u, 734u}) {
            EXPECT_EQ(left(k), c.expected_left) << c.name << ", sample " << k;
            EXPECT_EQ(right(k), c.expected_right) << c.name << ", sample " << k;
        }
        EXPECT_EQ(machine.spu.output_ring.write_index, 2u * 735);
    }
}

// Phases as the cases show them: 1 attack, 2 decay, 3 sustain, 4 release, 0 off. The level is read
// back through the CPU register after each single mixed sample.
TEST_F(SpuMixerTest, EnvelopePhases) {
    struct Case {
        const char* name;
        uint16_t adsr1, adsr2;
        int32_t level; // written after key-on, or -1
        bool key_off;
        std::vector<int32_t> levels;
        std::vector<uint8_t> phases; // after each sample; the last entry repeats
    } cases[] = {
        {"linear attack rate 0, then decay ends at sustain level 15 at once",
         0x00FF,
         0x1FC0,
         -1,
         false,
         {14'336, 28'672, 32'767, 32'760, 32'760},
         {1, 1, 2, 3}},
        {"exponential attack from 0x6000 waits the base wait",
         0xB300,
         0,
         0x6000,
         false,
         {0x6004, 0x6004, 0x6008, 0x6008, 0x6008, 0x6008, 0x6008, 0x6008, 0x6008, 0x6008, 0x600C},
         {1}},
        {"exponential attack from 0x6001 waits four times as long",
         0xB300,
         0,
         0x6001,
         false,
         {0x6005, 0x6005, 0x6005, 0x6005, 0x6005, 0x6005, 0x6005, 0x6005, 0x6009},
         {1}},
        {"decay halves at rate 0 down to sustain level 3",
         0x0003,
         0x1FC0,
         0x7FFF,
         false,
         {32'767, 16'384, 8'192, 8'196},
         {2, 2, 3}},
        {"linear sustain decrease",
         0x0003,
         0x4B00,
         0x7FFF,
         false,
         {32'767, 16'384, 8'192, 8'184, 8'176},
         {2, 2, 3}},
        {"exponential sustain decrease",
         0x0003,
         0xC380,
         0x7FFF,
         false,
         {32'767, 16'384, 8'192, 7'808, 7'442},
         {2, 2, 3}},
        {"linear release reaches off", 0x0003, 0x0000, 0x7FFF, true, {16'383, 0, 0}, {4, 0}},
        {"exponential release", 0x0003, 0x0020, 0x7FFF, true, {16'384, 8'192, 4'096}, {4}},
    };
    for (const Case& c : cases) {
        SetUp();
        putBlock(0x1000, 0, LoopForever, {});
        startVoice(0, {.address = 0x1000, .adsr1 = c.adsr1, .adsr2 = c.adsr2, .level = c.level});
        // Key-off right after key-on, so the release starts from the level written by startVoice.
        if (c.key_off) store16(SpuKeyOffLow, 1);
        for (size_t k = 0; k < c.levels.size(); ++k) {
            mixSamples(1);
            EXPECT_EQ(load16(spuVoiceRegister(0, SpuVoiceEnvelopeLevel)), uint32_t(c.levels[k]))
                << c.name << ", sample " << k;
            // A phase list shorter than the level list holds its last entry for the remaining
            // samples.
            const uint8_t phase = c.phases[std::min(k, c.phases.size() - 1)];
            EXPECT_EQ(machine.spu.voices[0].envelope_phase, phase) << c.name << ", sample " << k;
        }
    }
}

TEST_F(SpuMixerTest, PitchAndInterpolation) {
    struct Case {
        const char* name;
        uint8_t shift;
        std::vector<uint8_t> nibbles;
        uint16_t pitch;
        // E.g. nibble 1 at shift 0 is 4,096, and 4,096 × 32,767 ÷ 32,768 truncates to 4,095.
        std::vector<int16_t> expected; // x × 0x7FFF ÷ 32,768 at unity gain
    } cases[] = {
        {"0x1000 plays one source sample per output, one behind",
         0,
         {1, 2, 3, 4},
         0x1000,
         {0, 4'095, 8'191, 12'287}},
        {"0x800 interpolates halfway", 0, {1, 2, 3, 4}, 0x800, {0, 2'047, 4'095, 6'143, 8'191}},
        {"fractions truncate toward zero",
         1,
         repeated(9),
         0x555,
         {0, -4'776, -9'554, -14'331, -14'335}},
        {"0x4000 skips four samples", 0, {1, 2, 3, 4, 5, 6, 7, 1, 2}, 0x4000, {0, 4'095, 20'479}},
        {"above 0x4000 plays at 0x4000",
         0,
         {1, 2, 3, 4, 5, 6, 7, 1, 2},
         0xFFFF,
         {0, 4'095, 20'479}},
    };
    for (const Case& c : cases) {
        SetUp();
        // Main and voice left are both -16,384, which flips the sign twice at exact unity, leaving
        // only the envelope's 0x7FFF scale.
        store16(SpuMainVolumeLeft, Inverted);
        putBlock(0x1000, c.shift, LoopForever, c.nibbles);
        startVoice(0, {.address = 0x1000, .pitch = c.pitch, .volume_left = Inverted});
        mixSamples(static_cast<uint32_t>(c.expected.size()));
        for (uint32_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(left(k), c.expected[k]) << c.name << ", sample " << k;
    }
}

// At pitch 0x1000 a block lasts 28 output samples, so 28 samples reach 0x1010 with the pitch
// counter back at 0, and 56 more run through 0x1020's end-and-repeat back to the loop start that
// the first block's flag recorded.
TEST_F(SpuMixerTest, BlockAdvanceLoopsAndEnds) {
    const SpuVoice& v = machine.spu.voices[2];
    putBlock(0x1000, 0, BlockLoopStart, {});
    putBlock(0x1010, 0, 0, {});
    putBlock(0x1020, 0, BlockEnd | BlockRepeat, {});
    startVoice(2, {.address = 0x1000});
    mixSamples(28);
    EXPECT_EQ(v.current_address, 0x1010u);
    EXPECT_EQ(v.pitch_counter, 0u);
    mixSamples(56);
    EXPECT_EQ(v.current_address, 0x1000u) << "end and repeat jump to the loop start";
    EXPECT_EQ(v.block_flags, BlockLoopStart);
    EXPECT_EQ(machine.spu.endx, 1u << 2);
    EXPECT_EQ(load16(SpuEndxLow), 1u << 2);
    EXPECT_EQ(v.envelope_phase, PhaseSustain);

    // A key-on clears the bit.
    startVoice(2, {.address = 0x1000});
    EXPECT_EQ(machine.spu.endx, 0u);

    // End without repeat: the 28th sample is still mixed, then the voice stops.
    putBlock(0x2000, 0, BlockEnd, repeated(3));
    startVoice(19, {.address = 0x2000});
    mixSamples(28);
    EXPECT_EQ(machine.spu.voices[19].envelope_phase, PhaseOff);
    EXPECT_EQ(machine.spu.voices[19].envelope_level, 0);
    EXPECT_EQ(machine.spu.endx, 1u << 19);
    EXPECT_EQ(load16(SpuEndxHigh), 1u << 3);
    mixSamples(1);
    // 12,288 truncated three times by just-under-unity gains: 12,287, 12,286, 12,285.
    EXPECT_EQ(left(28 + 56 + 27), 12'285) << "the end block's last sample is heard";
    EXPECT_EQ(left(28 + 56 + 28), 0);
}

// After 3 × 28 samples the voice has left the end block at 0x1020 and jumped to the repeat
// address. A write before key-on is replaced by the loop-start block's address; one after key-on
// keeps 0x3000.
TEST_F(SpuMixerTest, RepeatAddressWrittenAfterKeyOnStaysInForce) {
    struct Case {
        const char* name;
        bool written_after_key_on;
        uint32_t expected;
    } cases[] = {{"loop-start flag replaces", false, 0x1010}, {"CPU write locks", true, 0x3000}};
    for (const Case& c : cases) {
        SetUp();
        putBlock(0x1000, 0, 0, {});
        putBlock(0x1010, 0, BlockLoopStart, {});
        putBlock(0x1020, 0, BlockEnd | BlockRepeat, {});
        store16(spuVoiceRegister(0, SpuVoiceRepeatAddress),
                0x5000 / 8); // before the key-on: replaced
        startVoice(0, {.address = 0x1000});
        if (c.written_after_key_on) store16(spuVoiceRegister(0, SpuVoiceRepeatAddress), 0x3000 / 8);
        mixSamples(3 * 28);
        EXPECT_EQ(machine.spu.voices[0].current_address, c.expected) << c.name;
    }
}

// Clearing SPUCNT pauses the voices without advancing them, while pending CD audio still reaches
// the output; once re-enabled, the next frame matches a frame mixed with no pause at all.
TEST_F(SpuMixerTest, DisabledSpuStillPlaysXaAndVoicesResume) {
    constexpr uint32_t XaFrames = 10;
    putBlock(0x1000, 0, 0, {1, 2, 3, 4, 5, 6, 7});
    putBlock(0x1010, 0, LoopForever, {7, 6, 5, 4, 3, 2, 1});
    startVoice(0, {.address = 0x1000, .pitch = 0x1800});
    // The same voice mixed without the pause, as the reference.
    mixFrame();
    std::vector<int16_t> reference(machine.spu.output_ring.samples,
                                   machine.spu.output_ring.samples + 2 * 735);

    SetUp();
    putBlock(0x1000, 0, 0, {1, 2, 3, 4, 5, 6, 7});
    putBlock(0x1010, 0, LoopForever, {7, 6, 5, 4, 3, 2, 1});
    startVoice(0, {.address = 0x1000, .pitch = 0x1800});
    for (uint32_t k = 0; k < XaFrames; ++k) {
        machine.xa_ring.samples[2 * k] = static_cast<int16_t>(1000 * (k + 1));
        machine.xa_ring.samples[2 * k + 1] = static_cast<int16_t>(-1000 * int32_t(k + 1));
    }
    // 20 ring entries, that is 10 stereo frames, are pending for the mixer.
    machine.xa_decoder.write_index = 2 * XaFrames;
    store16(SpucntRegister, 0);
    const SpuVoice before = machine.spu.voices[0];
    mixFrame();
    for (uint32_t k = 0; k < XaFrames; ++k) {
        // At the reset CD volume 0x3FFF: just under half scale, truncated toward zero.
        EXPECT_EQ(left(k), int16_t(500 * (k + 1) - 1)) << "sample " << k;
        EXPECT_EQ(right(k), -int16_t(500 * (k + 1) - 1)) << "sample " << k;
    }
    EXPECT_EQ(left(XaFrames), 0) << "nothing pending adds nothing";
    EXPECT_EQ(machine.spu.xa_read, 2 * XaFrames);
    const SpuVoice& after = machine.spu.voices[0];
    EXPECT_EQ(after.pitch_counter, before.pitch_counter);
    EXPECT_EQ(after.current_address, before.current_address);
    EXPECT_EQ(after.envelope_level, before.envelope_level);
    EXPECT_EQ(after.envelope_wait, before.envelope_wait);
    EXPECT_EQ(after.envelope_phase, before.envelope_phase);
    EXPECT_EQ(after.previous_sample, before.previous_sample);

    store16(SpucntRegister, SpucntEnable);
    mixFrame();
    // The paused frame filled the first 1,470 entries, so the resumed frame starts at 2 × 735.
    for (uint32_t k = 0; k < 2 * 735; ++k)
        ASSERT_EQ(machine.spu.output_ring.samples[(2 * 735 + k) & 0x3FFF], reference[k])
            << "entry " << k;
}

// Both ring indices wrap. The read index starts at 0x0FFF'FFFE (slot 0x3FFE) and ends at 2 after
// four entries; the output index wraps in 32 bits to 0xFFFF'FFFE + 1,470 = 1,468.
TEST_F(SpuMixerTest, CdAudioWrapsItsRingIndex) {
    machine.spu.xa_read = 0x0FFF'FFFE;
    machine.xa_decoder.write_index = 2;
    machine.xa_ring.samples[0x3FFE] = 2;
    machine.xa_ring.samples[0x3FFF] = 4;
    machine.xa_ring.samples[0] = 6;
    machine.xa_ring.samples[1] = 8;
    // Left: 2 → -2, 6 → -6. Right keeps the reset 0x3FFF, so 4 × 16,383 ÷ 32,768 gives 1 and 8
    // gives 3.
    store16(SpuCdVolumeLeft, 0x8000); // -32,768: the CD volumes are plain signed numbers
    machine.spu.output_ring.write_index = 0xFFFF'FFFE;
    mixFrame();
    const int16_t* out = machine.spu.output_ring.samples;
    EXPECT_EQ(out[0x3FFE], -2);
    EXPECT_EQ(out[0x3FFF], 1);
    EXPECT_EQ(out[0], -6);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(machine.spu.xa_read, 2u);
    EXPECT_EQ(machine.spu.output_ring.write_index, 2u * 735 - 2);
}

// The clamp to 16 bits comes after the CD audio is added, not after the voice sum.
TEST_F(SpuMixerTest, LoudMixesClampAfterTheCdAudio) {
    struct Case {
        const char* name;
        uint32_t voices;
        uint8_t nibble;
        uint16_t main_volume;
        int16_t xa;
        int16_t expected;
    } cases[] = {
        // 24 voices sum to -786,360; times the main volume that needs more than 32 bits.
        {"24 voices at full level and volume", 24, 8, FullVolume, 0, -32'768},
        {"24 voices under an inverting main volume", 24, 8, Inverted, 0, 32'767},
        {"CD audio pulls a voice sum back into range", 2, 7, FullVolume, 32'767, 24'567},
    };
    for (const Case& c : cases) {
        SetUp();
        store16(SpuMainVolumeLeft, c.main_volume);
        store16(SpuMainVolumeRight, c.main_volume);
        store16(SpuCdVolumeLeft, 0x8000);
        store16(SpuCdVolumeRight, 0x8000);
        putBlock(0x1000, 0, LoopForever, repeated(c.nibble));
        for (uint32_t n = 0; n < c.voices; ++n)
            startVoice(n, {.address = 0x1000});
        // One stereo frame of CD audio, mixed with the second output sample.
        machine.xa_ring.samples[0] = machine.xa_ring.samples[1] = 0;
        // Entries 2 and 3 are the second stereo frame; the zeros before them are mixed with output
        // sample 0.
        machine.xa_ring.samples[2] = machine.xa_ring.samples[3] = c.xa;
        machine.xa_decoder.write_index = 4;
        mixSamples(3);
        EXPECT_EQ(left(1), c.expected) << c.name;
        EXPECT_EQ(right(1), c.expected) << c.name;
    }
}

} // namespace
