/*
 * Exercises the SPU through the same bus accesses the CPU makes: ADPCM block decoding against
 * hand-worked samples, what each register reads back, how writes reach voice and control state,
 * key-on and key-off, FIFO transfers into sound RAM and DMA channel 4 both ways. Fixture tests
 * start from resetMachine, and the table-driven register test resets again per case. Several cases
 * check sound RAM addresses wrapping past 0x7FFFF back to 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cpu/bus.h"
#include "cpu/machine.h"
#include "disc/boot.h"
#include "spu/adpcm.h"
#include "spu/spu.h"
#include "system/dma.h"

namespace {

// The DMA channel index the SPU transfers use, passed to madrAddress, bcrAddress and chcrAddress.
constexpr uint32_t SpuChannel = 4;

// The CPU's halfword accesses to the register at `offset` from SpuBase.
uint16_t load16(uint32_t offset) {
    return static_cast<uint16_t>(busRead(SpuBase + offset, 2));
}
void store16(uint32_t offset, uint16_t value) {
    busWrite(SpuBase + offset, value, 2);
}

class SpuTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }
};

// In each header the low nibble is the shift and bits 4-6 the filter. The expected values follow
// from that, e.g. filter 1 from history 1000 with zero nibbles: (1000 x 60 + 32) >> 6 = 938, then
// (938 x 60 + 32) >> 6 = 879.
TEST(AdpcmDecoding, HandComputedSamples) {
    struct Case {
        const char* name;
        uint8_t header;
        uint8_t data[2];  // bytes 2-3: samples 0-3, the even sample in the low nibble
        int32_t s1, s2;   // history before the block
        int16_t first[3]; // samples 0-2
    } cases[] = {
        {"nibble 8, shift 0 is the lowest value", 0x00, {0x78}, 0, 0, {-32'768, 28'672, 0}},
        {"shift 12 is the nibble itself", 0x0C, {0x21, 0x0F}, 0, 0, {1, 2, -1}},
        {"shift 13 decodes as 12", 0x0D, {0x87}, 0, 0, {7, -8, 0}},
        {"shift 15 decodes as 12", 0x0F, {0x87}, 0, 0, {7, -8, 0}},
        {"filter 1", 0x1C, {}, 1000, 0, {938, 879, 824}},
        {"filter 2 shifts the prediction down, not toward zero",
         0x2C,
         {},
         0,
         100,
         {-81, -146, -197}},
        {"filter 3", 0x3C, {}, 1000, 500, {1102, 828, 321}},
        {"filter 4", 0x4C, {}, 1000, 500, {1438, 1804, 2091}},
        {"filter 5 decodes as 4", 0x5C, {}, 1000, 500, {1438, 1804, 2091}},
        {"filter 7 decodes as 4", 0x7C, {}, 1000, 500, {1438, 1804, 2091}},
        {"bit 7 of the header is ignored", 0xCC, {}, 1000, 500, {1438, 1804, 2091}},
        {"the sum clamps high", 0x10, {0x07}, 32'767, 0, {32'767, 30'719, 28'799}},
        {"the sum clamps low", 0x10, {0x08}, -32'768, 0, {-32'768, -30'720, -28'800}},
    };
    for (const Case& c : cases) {
        // Only the header and the first two data bytes are set, so every later nibble is 0 and
        // samples 4-27 come from the filter alone.
        uint8_t block[AdpcmBlockSize] = {c.header, 0, c.data[0], c.data[1]};
        int32_t history[2] = {c.s1, c.s2};
        int16_t out[AdpcmBlockSamples];
        decodeAdpcmBlock(block, history, out);
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(out[j], c.first[j]) << c.name << ", sample " << j;
        // The decoder updates history in place, newest first, so the next block predicts from
        // samples 27 and 26.
        EXPECT_EQ(history[0], out[27]) << c.name << ": history is the last sample";
        EXPECT_EQ(history[1], out[26]) << c.name << ": and the one before";
    }
}

// Each case writes one halfword and reads an offset that may differ, checking which registers read
// back the value, a masked or mirrored one, or 0; e.g. SPUSTAT shows 0xC0FF & 0x3F = 0x003F.
TEST_F(SpuTest, RegisterReadRules) {
    struct Case {
        const char* name;
        uint32_t write_offset;
        uint16_t value;
        uint32_t read_offset;
        uint16_t expected;
    } cases[] = {
        {"voice volume", spuVoiceRegister(3, SpuVoiceVolumeLeft), 0x8123,
         spuVoiceRegister(3, SpuVoiceVolumeLeft), 0x8123},
        {"voice pitch", spuVoiceRegister(3, SpuVoicePitch), 0xFFFF,
         spuVoiceRegister(3, SpuVoicePitch), 0xFFFF},
        {"start address in 8-byte units", spuVoiceRegister(5, SpuVoiceStartAddress), 0xABCD,
         spuVoiceRegister(5, SpuVoiceStartAddress), 0xABCD},
        {"adsr2", spuVoiceRegister(23, SpuVoiceAdsr2), 0x1234, spuVoiceRegister(23, SpuVoiceAdsr2),
         0x1234},
        {"positive envelope level", spuVoiceRegister(1, SpuVoiceEnvelopeLevel), 0x1234,
         spuVoiceRegister(1, SpuVoiceEnvelopeLevel), 0x1234},
        {"negative envelope level reads 0", spuVoiceRegister(1, SpuVoiceEnvelopeLevel), 0x8000,
         spuVoiceRegister(1, SpuVoiceEnvelopeLevel), 0},
        {"repeat address", spuVoiceRegister(2, SpuVoiceRepeatAddress), 0x0101,
         spuVoiceRegister(2, SpuVoiceRepeatAddress), 0x0101},
        {"odd voice offset reads 0", spuVoiceRegister(2, 0x1), 0xFFFF, spuVoiceRegister(2, 0x1), 0},
        {"main volume reads the shadow", SpuMainVolumeLeft, 0x1111, SpuMainVolumeLeft, 0x1111},
        {"ENDX write is shadow only", SpuEndxLow, 0xFFFF, SpuEndxLow, 0},
        {"transfer address", SpuTransferAddress, 0x1234, SpuTransferAddress, 0x1234},
        {"SPUCNT", SpucntRegister, 0xC0FF, SpucntRegister, 0xC0FF},
        {"SPUSTAT mirrors SPUCNT bits 0-5", SpucntRegister, 0xC0FF, SpustatRegister, 0x003F},
        {"SPUSTAT write is not read back", SpustatRegister, 0xFFFF, SpustatRegister, 0},
        {"CD volume reads the shadow", SpuCdVolumeRight, 0x8001, SpuCdVolumeRight, 0x8001},
        {"reverb register keeps its value", 0x1C4, 0x5555, 0x1C4, 0x5555},
        {"upper window keeps its value", 0x3FE, 0xBEEF, 0x3FE, 0xBEEF},
        {"odd control offset shares its register", 0x1C7, 0x00AB, 0x1C6, 0x00AB},
    };
    for (const Case& c : cases) {
        // Resets per case so an earlier write, such as SPUCNT, cannot change a later read.
        resetMachine();
        store16(c.write_offset, c.value);
        EXPECT_EQ(load16(c.read_offset), c.expected) << c.name;
    }
}

TEST_F(SpuTest, RegisterWritesReachTheVoiceAndControlState) {
    // The low half 0x1234 goes to pitch and the high half 0xABCD to the next register, stored as
    // the byte address 0xABCD x 8.
    busWrite(SpuBase + spuVoiceRegister(7, SpuVoicePitch), 0xABCD1234,
             4); // a word store: pitch, then start address
    // Low half 0x8000 reaches envelope_level as -32,768 although a read of it gives 0; high half
    // 0x0010 sets the repeat address to 0x80 and locks it.
    busWrite(SpuBase + spuVoiceRegister(7, SpuVoiceEnvelopeLevel), 0x0010'8000, 4);
    store16(SpuCdVolumeLeft, 0x8000);
    const SpuVoice& v = machine.spu.voices[7];
    EXPECT_EQ(v.pitch, 0x1234);
    EXPECT_EQ(v.start_address, 0xABCDu * 8);
    EXPECT_EQ(v.envelope_level, -32'768);
    EXPECT_EQ(v.repeat_address, 0x10u * 8);
    EXPECT_TRUE(v.repeat_locked);
    EXPECT_EQ(machine.spu.cd_volume_left, -32'768);
    EXPECT_EQ(busRead(SpuBase + spuVoiceRegister(7, SpuVoicePitch), 4), 0xABCD1234u);
}

// The volumes start at 0x3FFF while a halfword read of each register gives 0, so reads come from a
// separate shadow that reset leaves at 0.
TEST_F(SpuTest, ResetVolumesAreSetWhileTheirShadowsReadZero) {
    EXPECT_EQ(machine.spu.main_volume_left, 0x3FFF);
    EXPECT_EQ(machine.spu.main_volume_right, 0x3FFF);
    EXPECT_EQ(machine.spu.cd_volume_left, 0x3FFF);
    EXPECT_EQ(machine.spu.cd_volume_right, 0x3FFF);
    for (uint32_t offset :
         {SpuMainVolumeLeft, SpuMainVolumeRight, SpuCdVolumeLeft, SpuCdVolumeRight})
        EXPECT_EQ(load16(offset), 0) << std::hex << offset;
}

TEST_F(SpuTest, KeyOnLoadsTheStartBlock) {
    // Header 0x0C is filter 0, shift 12, so samples equal the nibbles: bytes 0x21, 0x03 give 1, 2,
    // 3, 0.
    const uint8_t block[AdpcmBlockSize] = {0x0C, BlockLoopStart, 0x21, 0x03};
    std::memcpy(machine.spu.sound_ram + 0x1000, block, sizeof block);
    SpuVoice& v = machine.spu.voices[16];
    v.previous_sample = 1234;
    v.history[0] = 999;
    v.pitch_counter = 0x5000;
    machine.spu.endx = 0x00FF'FFFF;
    store16(spuVoiceRegister(16, SpuVoiceStartAddress), 0x1000 / 8);
    store16(spuVoiceRegister(16, SpuVoiceRepeatAddress),
            0x0800 / 8);           // replaced: the key-on unlocks it
    store16(SpuKeyOnHigh, 0x0001); // bit 0 of the high register is voice 16
    EXPECT_EQ(v.envelope_phase, PhaseAttack);
    EXPECT_EQ(v.current_address, 0x1000u);
    EXPECT_EQ(v.pitch_counter, 0u);
    EXPECT_EQ(v.block_flags, BlockLoopStart);
    EXPECT_EQ(v.repeat_address, 0x1000u);
    EXPECT_FALSE(v.repeat_locked);
    EXPECT_EQ(v.samples[0], 1);
    EXPECT_EQ(v.samples[2], 3);
    EXPECT_EQ(v.history[0], 0);
    EXPECT_EQ(v.previous_sample, 1234) << "key-on keeps the interpolation start point";
    // Key-on clears only voice 16's ENDX bit: 0x00FFFFFF becomes 0x00FEFFFF.
    EXPECT_EQ(machine.spu.endx, 0x00FE'FFFFu);
    for (uint32_t n = 0; n < SpuVoiceCount; ++n) {
        const uint8_t expected = n == 16 ? PhaseAttack : PhaseOff;
        EXPECT_EQ(machine.spu.voices[n].envelope_phase, expected) << "voice " << n;
    }
}

TEST_F(SpuTest, KeyOffReleasesOnlyPlayingVoices) {
    // Voice 0 is keyed on first; 0x0003 then keys off voices 0 and 1, and voice 1 was never
    // playing.
    store16(SpuKeyOnLow, 0x0001);
    SpuVoice& playing = machine.spu.voices[0];
    playing.envelope_level = 0x4000;
    playing.envelope_wait = 5;
    store16(SpuKeyOffLow, 0x0003);
    EXPECT_EQ(playing.envelope_phase, PhaseRelease);
    // Release starts from the level and wait the voice already had.
    EXPECT_EQ(playing.envelope_level, 0x4000);
    EXPECT_EQ(playing.envelope_wait, 5);
    EXPECT_EQ(machine.spu.voices[1].envelope_phase, PhaseOff);
}

TEST_F(SpuTest, ManualTransferThroughTheFifo) {
    // The register counts 8-byte units: 0x1234 x 8 = 0x91A0.
    store16(SpuTransferAddress, 0x1234);
    EXPECT_EQ(machine.spu.transfer_address, 0x91A0u);
    store16(SpuTransferFifo, 0xBEEF);
    store16(SpuTransferFifo, 0x1234);
    const uint8_t expected[] = {0xEF, 0xBE, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(machine.spu.sound_ram + 0x91A0, expected, 4), 0);
    EXPECT_EQ(machine.spu.transfer_address, 0x91A4u);

    // The last halfword of sound RAM, then the first.
    store16(SpuTransferAddress, 0xFFFF);
    // The address starts at 0xFFFF x 8 = 0x7FFF8; halfwords 0x1100 to 0x1103 fill 0x7FFF8 to
    // 0x7FFFE, and 0x1104 wraps to 0, leaving the address at 2.
    for (uint16_t k = 0; k < 5; ++k)
        store16(SpuTransferFifo, static_cast<uint16_t>(0x1100 + k));
    EXPECT_EQ(machine.spu.sound_ram[0x7FFFE], 0x03);
    EXPECT_EQ(machine.spu.sound_ram[0x0000], 0x04);
    EXPECT_EQ(machine.spu.sound_ram[0x0001], 0x11);
    EXPECT_EQ(machine.spu.transfer_address, 2u);
}

TEST_F(SpuTest, DmaChannel4MovesWordsBothWays) {
    constexpr uint32_t Words = 4;
    constexpr uint32_t RamSource = 0x1000, RamTarget = 0x2000;
    // The source words are 0x11223344, 0x22446688, 0x336699CC and 0x4488CD10.
    for (uint32_t k = 0; k < Words; ++k)
        busWrite(RamSource + 4 * k, 0x11223344u * (k + 1), 4);
    // Starts two bytes into a word and three words before the end: the address wraps.
    machine.spu.transfer_address = 0x7FFF6;
    busWrite(madrAddress(SpuChannel), RamSource, 4);
    busWrite(bcrAddress(SpuChannel), Words, 4);
    // ChcrFromRam sends main RAM to sound RAM; the transfer is complete once this store returns,
    // so the checks follow at once.
    busWrite(chcrAddress(SpuChannel), ChcrBusy | ChcrTrigger | ChcrFromRam, 4);
    // Writes land word-aligned: the start 0x7FFF6 puts word 1 at 0x7FFF4, word 3 at 0x7FFFC and
    // word 4, wrapped, at 0.
    EXPECT_EQ(loadLittle(machine.spu.sound_ram + 0x7FFF4, 4), 0x11223344u);
    EXPECT_EQ(loadLittle(machine.spu.sound_ram + 0x7FFFC, 4), 0x336699CCu);
    EXPECT_EQ(loadLittle(machine.spu.sound_ram + 0x0000, 4), 0x4488CD10u);
    // The address keeps its low bits: 0x7FFF6 + 16 = 0x80006, wrapped to 0x6.
    EXPECT_EQ(machine.spu.transfer_address, 0x00006u);

    machine.spu.transfer_address = 0x7FFF4;
    busWrite(madrAddress(SpuChannel), RamTarget, 4);
    busWrite(bcrAddress(SpuChannel), Words, 4);
    // Without ChcrFromRam the channel copies sound RAM into main RAM, here the same four words
    // back, leaving the address at 0x7FFF4 + 16 wrapped to 4.
    busWrite(chcrAddress(SpuChannel), ChcrBusy | ChcrTrigger, 4);
    for (uint32_t k = 0; k < Words; ++k)
        EXPECT_EQ(busRead(RamTarget + 4 * k, 4), 0x11223344u * (k + 1)) << "word " << k;
    EXPECT_EQ(machine.spu.transfer_address, 0x00004u);
}

} // namespace
