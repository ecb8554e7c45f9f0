#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "cdrom/cdrom.h"
#include "cdrom/xa_audio.h"
#include "cpu/bus.h"
#include "disc/boot.h"

namespace {

// Coding information bits of the subheader.
constexpr uint8_t Stereo = 0x01;
constexpr uint8_t HalfRate = 0x04;
constexpr uint8_t EightBit = 0x10;
constexpr uint8_t SubmodeAudio = 0x04;
constexpr uint8_t SubmodeData = 0x08;

constexpr uint32_t FullRateHz = 37'800;
constexpr uint32_t HalfRateHz = 18'900;

// The sectors the test drive reads, LBA 0 upwards; every one of them reads successfully.
constexpr uint32_t MaxSectors = 4;
uint8_t sectors[MaxSectors][RawSectorSize];

bool readXaSector(uint32_t lba, uint8_t* buffer) {
    if (lba >= MaxSectors) return false;
    std::memcpy(buffer, sectors[lba], RawSectorSize);
    return true;
}

// A silent sector: every unit filter 0, shift 0, all nibbles 0.
void makeSector(uint32_t lba, uint8_t coding, uint8_t file = 1, uint8_t channel = 0,
                uint8_t submode = SubmodeAudio) {
    uint8_t* s = sectors[lba];
    std::memset(s, 0, RawSectorSize);
    const uint8_t subheader[4] = {file, channel, submode, coding};
    std::memcpy(s + 16, subheader, 4);
    std::memcpy(s + 20, subheader, 4);
}

uint8_t* group(uint32_t lba, uint32_t g) {
    return sectors[lba] + 24 + 128 * g;
}

// Sound unit u takes header byte 4 + u of its group; its sample j is a nibble of data byte
// 4j + u/2, the high one for odd units.
void setParameter(uint32_t lba, uint32_t g, uint32_t unit, uint8_t parameter) {
    group(lba, g)[4 + unit] = parameter;
}

void setNibble(uint32_t lba, uint32_t g, uint32_t unit, uint32_t j, uint8_t nibble) {
    uint8_t& b = group(lba, g)[16 + 4 * j + unit / 2];
    b = (unit & 1) ? static_cast<uint8_t>((b & 0x0F) | nibble << 4)
                   : static_cast<uint8_t>((b & 0xF0) | nibble);
}

class XaAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (uint32_t lba = 0; lba < MaxSectors; ++lba)
            makeSector(lba, 0);
        resetMachine();
        machine.cdrom.sector_reader = readXaSector;
    }

    static void command(uint8_t code, std::vector<uint8_t> params = {}) {
        busWrite(CdStatusRegister, 0, 1);
        for (uint8_t p : params)
            busWrite(CdParameterRegister, p, 1);
        busWrite(CdCommandRegister, code, 1);
        busWrite(CdStatusRegister, 1, 1);
        busWrite(CdInterruptRegister, 0x07, 1);
    }
    static void startStream(uint8_t mode) {
        command(0x0E, {mode});
        command(0x06);
    }
    // One sector period on, at the batch end where the stream takes the next sector.
    static void tick() {
        machine.CycleCounter = machine.cdrom.next_sector_time;
        stepSectorStream();
    }
    static uint32_t interruptType() { return machine.cdrom.irq_flags & IrqTypeMask; }
    static uint32_t framesWritten(uint32_t since) {
        return ((machine.xa_decoder.write_index - since) & 0x0FFFFFFF) / 2;
    }
    // Input frame i of a stream that began at ring entry 0 with phase 0: it is first written
    // once i phase overflows have happened, at output frame ceil(i x 44,100 / rate).
    static std::pair<int16_t, int16_t> frame(uint32_t i, uint32_t rate) {
        const uint64_t output = (uint64_t{i} * 44'100 + rate - 1) / rate;
        const int16_t* ring = machine.xa_ring.samples;
        return {ring[(2 * output) & 0x3FFF], ring[(2 * output + 1) & 0x3FFF]};
    }
    static std::vector<int16_t> leftRun(uint32_t first, uint32_t count, uint32_t rate) {
        std::vector<int16_t> run;
        for (uint32_t i = first; i < first + count; ++i)
            run.push_back(frame(i, rate).first);
        return run;
    }
};

// The first three samples of a unit from a given history, worked out by hand:
// s = (nibble << 12 as int16) >> shift, plus (s1 K0 + s2 K1 + 32) >> 6, clamped.
TEST_F(XaAudioTest, SoundUnitSamplesByHand) {
    struct Case {
        const char* name;
        uint8_t parameter;
        int32_t s1, s2;
        uint8_t nibbles[3];
        std::vector<int16_t> expected;
    } cases[] = {
        {"filter 0 ignores history", 0x00, 5000, 5000, {0x1, 0x8, 0x7}, {4096, -32768, 28672}},
        // 768 + 15360, -256 + 15120, 0 + 13935
        {"filter 1, shift 4", 0x14, 16384, 8192, {0x3, 0xF, 0x0}, {16128, 14864, 13935}},
        // 80 + 3422, -112 + 5480, 0 + 6800
        {"filter 2, shift 8", 0x28, 1000, -2000, {0x5, 0x9, 0x0}, {3502, 5368, 6800}},
        // -97968 >> 6 = -1531 rounds down, not toward zero
        {"filter 3 rounds down", 0x30, -1000, 0, {0x0, 0x0, 0x0}, {-1531, -1485, -958}},
        // 28672 + 57500 clamps; the clamped 32767 predicts 32878 for the next
        {"clamped high, history keeps the clamped value",
         0x20,
         32000,
         0,
         {0x7, 0x8, 0x0},
         {32767, 110, -26426}},
        {"clamped low", 0x20, -32000, 0, {0x8, 0x0, 0x0}, {-32768, -32768, -32256}},
        {"shift 13 acts as 12", 0x0D, 0, 0, {0x7, 0x8, 0x1}, {7, -8, 1}},
        {"shift 15 acts as 12", 0x0F, 0, 0, {0x7, 0x8, 0x1}, {7, -8, 1}},
        {"parameter bits 6-7 do not reach the filter",
         0xD4,
         16384,
         8192,
         {0x3, 0xF, 0x0},
         {16128, 14864, 13935}},
    };
    for (const Case& c : cases) {
        SetUp();
        setParameter(0, 0, 0, c.parameter);
        for (uint32_t j = 0; j < 3; ++j)
            setNibble(0, 0, 0, j, c.nibbles[j]);
        machine.xa_decoder.history[0][0] = c.s1;
        machine.xa_decoder.history[0][1] = c.s2;
        startStream(ModeXaAdpcm);
        tick();
        EXPECT_EQ(leftRun(0, 3, FullRateHz), c.expected) << c.name;
        EXPECT_EQ(frame(0, FullRateHz).second, c.expected[0]) << c.name << ": mono on both sides";
    }
}

TEST_F(XaAudioTest, UnitLayoutInGroupsAndChannels) {
    // Mono: group 1 units 4 and 5 share their data bytes; group 17 unit 7 is the very last.
    makeSector(0, 0);
    setParameter(0, 1, 5, 0x04);
    setNibble(0, 1, 4, 10, 0xC);
    setNibble(0, 1, 5, 10, 0x3);
    setParameter(0, 17, 7, 0x0C);
    setNibble(0, 17, 7, 27, 0x7);
    // Stereo: units alternate left and right, each pair giving 28 frames.
    makeSector(1, Stereo);
    setNibble(1, 0, 0, 0, 0x1);
    setNibble(1, 0, 1, 0, 0x2);
    setNibble(1, 0, 2, 0, 0x3);
    setNibble(1, 0, 3, 0, 0xF);
    setNibble(1, 1, 6, 5, 0x4);
    startStream(ModeXaAdpcm);
    tick();
    const uint32_t unit = 28;
    EXPECT_EQ(leftRun(224 + 4 * unit + 9, 3, FullRateHz), (std::vector<int16_t>{0, -16384, 0}));
    EXPECT_EQ(leftRun(224 + 5 * unit + 9, 3, FullRateHz), (std::vector<int16_t>{0, 768, 0}))
        << "unit 5: high nibbles, header byte 9";
    EXPECT_EQ(leftRun(4030, 2, FullRateHz), (std::vector<int16_t>{0, 7}));

    tick();
    const uint32_t first = 4032; // frames of the mono sector before
    using Frame = std::pair<int16_t, int16_t>;
    EXPECT_EQ(frame(first, FullRateHz), Frame(4096, 8192));
    EXPECT_EQ(frame(first + 1, FullRateHz), Frame(0, 0));
    EXPECT_EQ(frame(first + 28, FullRateHz), Frame(12288, -4096)) << "units 2 and 3";
    EXPECT_EQ(frame(first + 112 + 84 + 5, FullRateHz), Frame(16384, 0)) << "group 1 unit 6";
    EXPECT_EQ(framesWritten(0), 4704u + 2352u);
}

// Each channel's prediction starts from the last two samples of that channel in the sector
// before: left 8192, 16384 and right 0, -16384.
TEST_F(XaAudioTest, HistoryCarriesIntoTheNextSector) {
    makeSector(0, Stereo);
    setNibble(0, 17, 6, 26, 0x2);
    setNibble(0, 17, 6, 27, 0x4);
    setNibble(0, 17, 7, 27, 0xC);
    makeSector(1, Stereo);
    setParameter(1, 0, 0, 0x14);
    setParameter(1, 0, 1, 0x14);
    setNibble(1, 0, 0, 0, 0x3);
    startStream(ModeXaAdpcm);
    tick();
    tick();
    // left 768 + (16384 x 60 + 32) >> 6; right 0 + (-16384 x 60 + 32) >> 6
    EXPECT_EQ(frame(2016, FullRateHz), (std::pair<int16_t, int16_t>(16128, -15360)));

    SetUp();
    makeSector(0, 0);
    setNibble(0, 17, 7, 26, 0x2); // in mono the odd units feed channel 0 too
    setNibble(0, 17, 7, 27, 0x4);
    makeSector(1, 0);
    setParameter(1, 0, 0, 0x14);
    setNibble(1, 0, 0, 0, 0x3);
    startStream(ModeXaAdpcm);
    tick();
    tick();
    EXPECT_EQ(frame(4032, FullRateHz).first, 16128) << "mono";
}

TEST_F(XaAudioTest, SampleAndHoldPattern) {
    struct Case {
        const char* name;
        uint8_t coding;
        std::vector<int16_t> expected; // the first ten output frames
    } cases[] = {
        {"37,800 Hz: 7 out per 6 in", Stereo, {1, 1, 2, 3, 4, 5, 6, 7, 7, -8}},
        {"18,900 Hz: 7 out per 3 in", Stereo | HalfRate, {1, 1, 1, 2, 2, 3, 3, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        SetUp();
        makeSector(0, c.coding);
        setParameter(0, 0, 0, 0x0C); // shift 12: sample = nibble, 8 being -8
        for (uint8_t j = 0; j < 8; ++j)
            setNibble(0, 0, 0, j, static_cast<uint8_t>(j + 1));
        startStream(ModeXaAdpcm);
        tick();
        std::vector<int16_t> out;
        for (uint32_t k = 0; k < 10; ++k)
            out.push_back(machine.xa_ring.samples[2 * k]);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST_F(XaAudioTest, FramesPerSectorAndPhase) {
    struct Case {
        const char* name;
        uint8_t coding;
        uint32_t start_index;
        uint32_t frames;
    } cases[] = {
        {"37,800 Hz stereo", Stereo, 0, 2352},
        {"18,900 Hz stereo", Stereo | HalfRate, 0, 4704},
        {"37,800 Hz mono", 0, 0, 4704},
        {"18,900 Hz mono", HalfRate, 0, 9408},
        {"write index wraps at 2^28", Stereo, 0x0FFFFF00, 2352},
    };
    for (const Case& c : cases) {
        SetUp();
        makeSector(0, c.coding);
        machine.xa_decoder.write_index = c.start_index;
        startStream(ModeXaAdpcm);
        tick();
        EXPECT_EQ(framesWritten(c.start_index), c.frames) << c.name;
        EXPECT_LT(machine.xa_decoder.write_index, 1u << 28) << c.name;
        EXPECT_EQ(machine.xa_decoder.phase, 0u) << c.name;
    }
}

// 2,016 frames from phase 40,000 take 2,351 writes and leave 2,200, which then carries.
TEST_F(XaAudioTest, PhaseCarriesAcrossSectors) {
    makeSector(0, Stereo);
    makeSector(1, Stereo);
    machine.xa_decoder.phase = 40'000;
    startStream(ModeXaAdpcm);
    tick();
    EXPECT_EQ(framesWritten(0), 2351u);
    EXPECT_EQ(machine.xa_decoder.phase, 2200u);
    tick();
    EXPECT_EQ(framesWritten(0), 4703u) << "about 4,704 for two sectors";
    EXPECT_EQ(machine.xa_decoder.phase, 2200u);
}

// 9,408 frames overrun the 8,192-frame ring: output frame 8,192 lands on entry 0. Input frame
// 3,510 (group 15, unit 5, sample 10) is written at outputs 8,190 to 8,192.
TEST_F(XaAudioTest, HalfRateMonoOverwritesItsOwnStart) {
    makeSector(0, HalfRate);
    setNibble(0, 0, 0, 0, 0x1);
    setNibble(0, 15, 5, 10, 0x2);
    startStream(ModeXaAdpcm);
    tick();
    const int16_t* ring = machine.xa_ring.samples;
    EXPECT_EQ(ring[16380], 8192);
    EXPECT_EQ(ring[0], 8192) << "frame 0 overwritten";
    EXPECT_EQ(ring[1], 8192);
    EXPECT_EQ(ring[2], 0);
}

TEST_F(XaAudioTest, SectorsThatDoNotPlay) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t file, channel, submode, coding;
        bool plays;
        bool interrupts;
    } cases[] = {
        {"filter off plays any file", ModeXaAdpcm, 7, 7, SubmodeAudio, 0, true, false},
        {"filter match", ModeXaAdpcm | ModeXaFilter, 1, 2, SubmodeAudio, 0, true, false},
        {"other channel", ModeXaAdpcm | ModeXaFilter, 1, 3, SubmodeAudio, 0, false, false},
        {"other file", ModeXaAdpcm | ModeXaFilter, 2, 2, SubmodeAudio, 0, false, false},
        {"8-bit samples", ModeXaAdpcm, 1, 2, SubmodeAudio, EightBit, false, false},
        {"data sector in XA mode", ModeXaAdpcm, 1, 2, SubmodeData, 0, false, true},
        {"audio sector without XA mode", 0, 1, 2, SubmodeAudio, 0, false, true},
    };
    for (const Case& c : cases) {
        SetUp();
        makeSector(0, c.coding, c.file, c.channel, c.submode);
        command(0x0D, {1, 2});
        startStream(c.mode);
        tick();
        EXPECT_EQ(framesWritten(0) != 0, c.plays) << c.name;
        EXPECT_EQ(interruptType(), c.interrupts ? Int1 : 0u) << c.name;
        EXPECT_EQ(machine.cdrom.sector_sequence, c.interrupts ? 1u : 0u) << c.name;
        EXPECT_EQ(machine.cdrom.position, 1u) << c.name;
        tick();
        EXPECT_EQ(machine.cdrom.position, c.interrupts ? 1u : 2u)
            << c.name << ": audio never holds the stream";
    }
}

} // namespace
