/*
 * Tests the geometry coprocessor model by reading and writing its 64 registers and issuing command
 * words directly; the last test goes through COP2 instructions run by the CPU. It covers register
 * widths and extension, the leading-bit count, IRGB and ORGB, the screen FIFO, perspective
 * projection with its division and saturation, NCLIP and average Z, MVMVA's selections and 44-bit
 * overflow, SQR, OP, GPF, GPL and the colour commands. Results are compared as MAC, IR and whole
 * FLAG words, so every saturation bit a case expects, and every bit it does not, is checked.
 * Helpers pack 16-bit halves, 3 x 3 matrices and colours into the register layout.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "cpu/gte.h"
#include "disc/boot.h"
#include "support/mips_encoding.h"
#include "support/place_program.h"

namespace {

// clang-format off
// Register indexes as the CPU passes them: data registers 0-31, control registers 32-63.
enum Reg : uint32_t {
    // Data registers 0-31.
    VXY0 = 0, VZ0, VXY1, VZ1, VXY2, VZ2, RGBC, OTZ,
    IR0, IR1, IR2, IR3, SXY0, SXY1, SXY2, SXYP,
    SZ0, SZ1, SZ2, SZ3, RGB0, RGB1, RGB2, RES1,
    MAC0, MAC1, MAC2, MAC3, IRGB, ORGB, LZCS, LZCR,
    // Control registers follow at 32-63; the CPU test subtracts 32 for CFC2 and CTC2.
    RT11RT12, RT13RT21, RT22RT23, RT31RT32, RT33, TRX, TRY, TRZ,
    L11L12, L13L21, L22L23, L31L32, L33, RBK, GBK, BBK,
    LR1LR2, LR3LG1, LG2LG3, LB1LB2, LB3, RFC, GFC, BFC,
    OFX, OFY, H, DQA, DQB, ZSF3, ZSF4, FLAG,
};

// COP2 opcode 0x12 in bits 26-31 with bit 25 set marks a command; the function number goes in bits
// 0-5.
constexpr uint32_t Command = (0x12u << 26) | (1u << 25);
// With sf set, MAC takes the sum shifted right by 12, arithmetically: the MVMVA case turns -4104
// into -2.
constexpr uint32_t Sf = 1u << 19;
// With lm set, IR clamps at 0 instead of -0x8000.
constexpr uint32_t Lm = 1u << 10;

enum Function : uint32_t {
    Rtps = 0x01, Nclip = 0x06, Op = 0x0C, Dpcs = 0x10, Intpl = 0x11, Mvmva = 0x12,
    Ncds = 0x13, Cdp = 0x14, Ncdt = 0x16, Nccs = 0x1B, Cc = 0x1C, Ncs = 0x1E,
    Nct = 0x20, Sqr = 0x28, Dcpl = 0x29, Dpct = 0x2A, Avsz3 = 0x2D, Avsz4 = 0x2E,
    Rtpt = 0x30, Gpf = 0x3D, Gpl = 0x3E, Ncct = 0x3F,
};
// clang-format on

constexpr uint32_t mvmva(uint32_t matrix, uint32_t vector, uint32_t translation) {
    // The matrix goes in bits 17-18, the vector in 15-16 and the translation in 13-14. A value of
    // 3 selects the fourth matrix, IR as the vector, or no translation.
    return Command | Mvmva | matrix << 17 | vector << 15 | translation << 13;
}

constexpr uint32_t halves(int32_t low, int32_t high) {
    // The low half is masked so that a negative value cannot fill the upper 16 bits: halves(-1, 8)
    // is 0x0008FFFF.
    return (static_cast<uint32_t>(low) & 0xFFFF) | static_cast<uint32_t>(high) << 16;
}

constexpr uint32_t colour(uint32_t r, uint32_t g, uint32_t b, uint32_t code) {
    // r in bits 0-7, g in 8-15, b in 16-23 and the code byte in 24-31.
    return r | g << 8 | b << 16 | code << 24;
}

uint32_t read(uint32_t index) {
    return gteReadRegister(index);
}
void write(uint32_t index, uint32_t value) {
    gteWriteRegister(index, value);
}
void run(uint32_t word) {
    gteCommand(word);
}

// first: the register holding M11 and M12 (RT11RT12, L11L12 or LR1LR2).
void writeMatrix(uint32_t first, const std::array<int32_t, 9>& m) {
    // The nine entries go into five registers: four packed pairs in row order, then the ninth on
    // its own.
    for (uint32_t k = 0; k < 4; ++k)
        write(first + k, halves(m[2 * k], m[2 * k + 1]));
    write(first + 4, static_cast<uint32_t>(m[8]));
}

// Vector i's X and Y share register 2i, and Z sits in 2i + 1.
void writeVector(int i, int32_t x, int32_t y, int32_t z) {
    write(VXY0 + 2 * i, halves(x, y));
    write(VZ0 + 2 * i, static_cast<uint32_t>(z));
}

using Triple = std::array<int32_t, 3>;

// Three consecutive registers, such as IR1-IR3, TRX-TRZ or SXY0-SXY2.
void writeTriple(uint32_t first, const Triple& values) {
    for (uint32_t i = 0; i < 3; ++i)
        write(first + i, static_cast<uint32_t>(values[i]));
}

void expectTriple(uint32_t first, const Triple& values) {
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(read(first + i), static_cast<uint32_t>(values[i])) << "register " << first + i;
}

// The results of a vector command.
void expectVectorResult(const Triple& mac, const Triple& ir, uint32_t flag) {
    expectTriple(MAC1, mac);
    expectTriple(IR1, ir);
    EXPECT_EQ(read(FLAG), flag);
}

constexpr std::array<int32_t, 9> Identity = {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000};

class GteTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }
};

// --- register file ---

TEST_F(GteTest, ResetLeavesEveryRegisterZeroButLzcr) {
    // A zero LZCS has 32 leading equal bits, so LZCR reads 32.
    for (uint32_t index = 0; index < 64; ++index)
        EXPECT_EQ(read(index), index == LZCR ? 32u : 0u) << "register " << index;
}

// Each case writes one register and reads it back. 16-bit fields sign- or zero-extend, ORGB and
// LZCR drop writes, and FLAG keeps bits 12-30. Bit 31 is set for bits such as 13, 17, 23 and 30,
// but not for 12, 19 or 22.
TEST_F(GteTest, RegisterWidthsAndExtension) {
    struct Case {
        const char* name;
        uint32_t index, written, read;
    };
    const Case cases[] = {
        {"VXY0 both halves", VXY0, 0x80017FFF, 0x80017FFF},
        {"VZ0 sign-extends", VZ0, 0x12348000, 0xFFFF8000},
        {"VZ2 keeps the low half", VZ2, 0xFFFF1234, 0x00001234},
        {"RGBC all bytes", RGBC, 0x80FF7F01, 0x80FF7F01},
        {"OTZ zero-extends", OTZ, 0xFFFF8000, 0x00008000},
        {"IR0 sign-extends", IR0, 0x00018000, 0xFFFF8000},
        {"IR3", IR3, 0x00007FFF, 0x00007FFF},
        {"SXY1 both halves", SXY1, 0x8000FC00, 0x8000FC00},
        {"SZ2 zero-extends", SZ2, 0x1234FFFF, 0x0000FFFF},
        {"RGB1 all bytes", RGB1, 0xDEADBEEF, 0xDEADBEEF},
        {"RES1", RES1, 0x12345678, 0x12345678},
        {"MAC2", MAC2, 0x80000000, 0x80000000},
        {"ORGB ignores writes", ORGB, 0x7FFF, 0},
        {"LZCR ignores writes", LZCR, 5, 32},
        {"RT11RT12 both halves", RT11RT12, 0x80007FFF, 0x80007FFF},
        {"RT33 sign-extends", RT33, 0x00018000, 0xFFFF8000},
        {"TRX", TRX, 0x80000000, 0x80000000},
        {"L33 keeps the low half", L33, 0xFFFF7FFF, 0x00007FFF},
        {"BBK", BBK, 0xFFFFFFFF, 0xFFFFFFFF},
        {"LB3 sign-extends", LB3, 0x0000FFFF, 0xFFFFFFFF},
        {"RFC", RFC, 0x7FFFFFFF, 0x7FFFFFFF},
        {"OFY", OFY, 0x80000001, 0x80000001},
        {"H reads sign-extended", H, 0x00008000, 0xFFFF8000},
        {"DQA sign-extends", DQA, 0x1234FFFF, 0xFFFFFFFF},
        {"DQB", DQB, 0x81234567, 0x81234567},
        {"ZSF3 sign-extends", ZSF3, 0x00008001, 0xFFFF8001},
        {"ZSF4 keeps the low half", ZSF4, 0x12340FFF, 0x00000FFF},
        {"FLAG drops bits 0-11", FLAG, 0x00000FFF, 0},
        {"FLAG does not store bit 31", FLAG, 0x80000000, 0},
        {"FLAG 17 sets the summary bit", FLAG, 1u << 17, 0x80020000},
        {"FLAG 23 sets the summary bit", FLAG, 1u << 23, 0x80800000},
        {"FLAG 30 sets the summary bit", FLAG, 1u << 30, 0xC0000000},
        {"FLAG 13 sets the summary bit", FLAG, 1u << 13, 0x80002000},
        {"FLAG 22 stays out of the summary", FLAG, 1u << 22, 1u << 22},
        {"FLAG 19 stays out of the summary", FLAG, 1u << 19, 1u << 19},
        {"FLAG 12 stays out of the summary", FLAG, 1u << 12, 1u << 12},
    };
    // Resets for each case; otherwise the FLAG and LZCR cases would see earlier writes.
    for (const Case& c : cases) {
        resetMachine();
        write(c.index, c.written);
        EXPECT_EQ(read(c.index), c.read) << c.name;
    }
}

// LZCR counts the leading bits that equal bit 31: 0x0000FFFF and 0xFFFF0000 both give 16, and
// 0x80000000 gives 1.
TEST_F(GteTest, LeadingSignBitCount) {
    const std::array<std::array<uint32_t, 2>, 8> cases = {{
        {0x00000000, 32},
        {0xFFFFFFFF, 32},
        {0x0000FFFF, 16},
        {0xFFFF0000, 16},
        {0x00000001, 31},
        {0xFFFFFFFE, 31},
        {0x80000000, 1},
        {0x7FFFFFFF, 1},
    }};
    // No reset is needed between cases: each LZCS write replaces the last one and recomputes LZCR.
    for (const auto& [lzcs, count] : cases) {
        write(LZCS, lzcs);
        EXPECT_EQ(read(LZCS), lzcs);
        EXPECT_EQ(read(LZCR), count) << "LZCS " << std::hex << lzcs;
    }
}

TEST_F(GteTest, IrgbSetsIrAndOrgbReducesIt) {
    write(MAC1, 0x1234);
    write(IR0, 0x555);
    // 0x7C00 is blue 31 with red and green 0, so IR3 becomes 31 x 0x80 = 0xF80.
    write(IRGB, 0x7C00);
    expectTriple(IR1, {0, 0, 0xF80});
    EXPECT_EQ(read(IRGB), 0x7C00u);
    EXPECT_EQ(read(ORGB), 0x7C00u);
    EXPECT_EQ(read(MAC1), 0x1234u); // nothing but IR1-IR3 is written
    EXPECT_EQ(read(IR0), 0x555u);

    write(IRGB, 0xFFFF8000); // only the three 5-bit fields count
    expectTriple(IR1, {0, 0, 0});
    // Bits above the three 5-bit fields are dropped, so IRGB reads 0.
    EXPECT_EQ(read(IRGB), 0u);

    // Each IR is shifted right by 7 and clamped to 0-31.
    writeTriple(IR1, {-5, 0x1000, 0x17F});
    // -5 clamps to 0, 0x1000 >> 7 = 32 clamps to 31, and 0x17F >> 7 = 2.
    EXPECT_EQ(read(ORGB), 0u | 31u << 5 | 2u << 10);
    writeTriple(IR1, {0x7FFF, -0x8000, 0x80});
    // 0x7FFF >> 7 = 255 clamps to 31, -0x8000 clamps to 0, and 0x80 >> 7 = 1.
    EXPECT_EQ(read(ORGB), 31u | 0u << 5 | 1u << 10);
}

// A write to SXYP moves SXY1 into SXY0 and SXY2 into SXY1, then stores the new value in SXY2,
// which SXYP then reads.
TEST_F(GteTest, SxypPushesTheScreenFifo) {
    write(SXYP, 0x00010002);
    write(SXYP, 0x00030004);
    write(SXYP, 0x00050006);
    expectTriple(SXY0, {0x00010002, 0x00030004, 0x00050006});
    EXPECT_EQ(read(SXYP), 0x00050006u);
    write(SXYP, 0xFFFF8000);
    expectTriple(SXY0, {0x00030004, 0x00050006, static_cast<int32_t>(0xFFFF8000)});
}

// Function numbers with no command behind them clear FLAG and leave registers 0-62 as they read
// before.
TEST_F(GteTest, UnlistedFunctionsOnlyClearFlag) {
    for (uint32_t index = 0; index < 63; ++index)
        write(index, 0x01010101 * (index + 1));
    uint32_t before[63];
    // Reads back only after all writes, since the width rules and LZCS's effect on LZCR change
    // what some registers hold.
    for (uint32_t index = 0; index < 63; ++index)
        before[index] = read(index);
    for (uint32_t function : {0x00u, 0x02u, 0x1Du, 0x3Cu}) {
        write(FLAG, 0x7FFFF000);
        run(Command | Sf | Lm | function);
        EXPECT_EQ(read(FLAG), 0u) << "function " << function;
        for (uint32_t index = 0; index < 63; ++index)
            EXPECT_EQ(read(index), before[index])
                << "function " << function << " register " << index;
    }
}

// --- perspective transformation ---

// Identity rotation, a 1000-unit projection plane and the screen centre at (160, 120).
void setUpCamera() {
    writeMatrix(RT11RT12, Identity);
    write(H, 1000);
    // OFX and OFY carry 16 fractional bits, so 160 << 16 puts the centre at x 160.
    write(OFX, 160 << 16);
    write(OFY, 120 << 16);
}

// Vertex (100, -50, 0) plus TRZ 1000 gives MAC and IR of (100, -50, 1000). SZ and SXY each shift
// down one place, and the new values land in SZ3 and SXY2.
TEST_F(GteTest, RtpsProjectsOneVertexAndShiftsTheFifos) {
    setUpCamera();
    writeVector(0, 100, -50, 0);
    writeTriple(TRX, {0, 0, 1000});
    write(DQA, static_cast<uint32_t>(-0x80));
    write(DQB, 0x1000000);
    for (uint32_t i = 0; i < 4; ++i)
        write(SZ0 + i, i + 1);
    writeTriple(SXY0, {0x10, 0x20, 0x30});

    run(Command | Sf | Rtps);
    expectTriple(MAC1, {100, -50, 1000});
    expectTriple(IR1, {100, -50, 1000});
    EXPECT_EQ(read(SZ0), 2u);
    EXPECT_EQ(read(SZ1), 3u);
    EXPECT_EQ(read(SZ2), 4u);
    EXPECT_EQ(read(SZ3), 1000u);
    // H = SZ3 gives a quotient of exactly 1.0: SX = OFX + IR1, SY = OFY + IR2.
    expectTriple(SXY0, {0x20, 0x30, static_cast<int32_t>(halves(260, 70))});
    // 0x1000000 + -0x80 x 0x10000 = 0x800000, and IR0 is MAC0 >> 12 = 0x800.
    EXPECT_EQ(read(MAC0), 0x800000u); // DQB + DQA * 0x10000
    EXPECT_EQ(read(IR0), 0x800u);
    EXPECT_EQ(read(FLAG), 0u);
}

// Three vertices at depth 1000 project with a quotient of 1.0, so SX = 160 + x and SY = 120 + y:
// (170, 140), (130, 160) and (210, 60). The old SZ3 shifts into SZ0.
TEST_F(GteTest, RtptProjectsATriangleForNclipAndAvsz3) {
    setUpCamera();
    writeVector(0, 10, 20, 1000);
    writeVector(1, -30, 40, 1000);
    writeVector(2, 50, -60, 1000);
    write(DQA, static_cast<uint32_t>(-0x80));
    write(DQB, 0x1000000);
    write(ZSF3, 0x155);
    for (uint32_t i = 0; i < 4; ++i)
        write(SZ0 + i, i + 1);

    run(Command | Sf | Rtpt);
    expectTriple(SXY0,
                 {static_cast<int32_t>(halves(170, 140)), static_cast<int32_t>(halves(130, 160)),
                  static_cast<int32_t>(halves(210, 60))});
    EXPECT_EQ(read(SZ0), 4u);
    expectTriple(SZ1, {1000, 1000, 1000});
    expectTriple(IR1, {50, -60, 1000}); // the last vertex's
    EXPECT_EQ(read(MAC0), 0x800000u);
    EXPECT_EQ(read(IR0), 0x800u);
    EXPECT_EQ(read(FLAG), 0u);

    run(Command | Nclip);
    // 170 x 160 + 130 x 60 + 210 x 140 - 170 x 60 - 130 x 140 - 210 x 160 = 64400 - 62000 = 2400.
    EXPECT_EQ(read(MAC0), 2400u); // twice the area, positive for this winding
    run(Command | Avsz3);
    // ZSF3 0x155 is 341, times 1000 + 1000 + 1000; OTZ is 1023000 >> 12 = 249.
    EXPECT_EQ(read(MAC0), 341u * 3000);
    EXPECT_EQ(read(OTZ), 249u);
    EXPECT_EQ(read(FLAG), 0u);
}

// The quotient shows in MAC0 with DQA = 1 and DQB = 0; SZ3 comes from TRZ.
TEST_F(GteTest, ProjectionDivision) {
    struct Case {
        const char* name;
        uint32_t h, sz3, quotient, flag;
    };
    const Case cases[] = {
        {"SZ3 = 0 overflows", 0x100, 0, 0x1FFFF, 0x80020000},
        {"H = 2 * SZ3 overflows", 0x100, 0x80, 0x1FFFF, 0x80020000},
        {"just below the overflow", 0x100, 0x81, 0x1FC08, 0},
        {"H = SZ3", 1000, 1000, 0x10000, 0},
        {"H is unsigned", 0x8000, 0x4001, 0x1FFF8, 0},
        {"reciprocal seed raised to 0x101", 0x8000, 0xFFFF, 0x8000, 1u << 22},
        {"limited to 0x1FFFF without a flag", 0xE383, 0x71C2, 0x1FFFF, 0},
    };
    for (const Case& c : cases) {
        resetMachine();
        write(H, c.h);
        // After reset RT and V0 are zero, so MAC3, and with it SZ3, equals TRZ.
        writeTriple(TRX, {0, 0, static_cast<int32_t>(c.sz3)});
        write(DQA, 1);
        run(Command | Sf | Rtps);
        EXPECT_EQ(read(SZ3), c.sz3) << c.name;
        // H = SZ3 = 1000 gives 0x10000. Once H reaches twice SZ3, the quotient is cut to 0x1FFFF
        // and FLAG bit 17 is set. In the SZ3 0xFFFF case bit 22 comes from IR3, the bit the depth
        // tests below also set for a clamped IR3.
        EXPECT_EQ(read(MAC0), c.quotient) << c.name;
        EXPECT_EQ(read(IR0), c.quotient >> 12) << c.name;
        EXPECT_EQ(read(FLAG), c.flag) << c.name;
    }
}

// Each case projects one vertex with chosen offsets and depth-cue values. 2000 and -2000 clamp to
// SX 0x3FF and SY -0x400, reading 0xFC0003FF with flag bits 14 and 13. INT32_MAX + 1 x 0x10000
// wraps MAC0 to 0x8000FFFF, sets bit 16, and IR0 is limited to 0x1000 with bit 12. Without sf,
// MAC3 = 1000 x 4096 and SZ3 = MAC3 >> 12 = 1000.
TEST_F(GteTest, ProjectionSaturation) {
    struct Case {
        const char* name;
        uint32_t word;
        int32_t vx, vy, trz, ofx, ofy, dqa, dqb;
        uint32_t sxy2, sz3, mac0, ir0, flag;
    };
    const Case cases[] = {
        {"SX2 and SY2 clamp to the screen range", Command | Sf | Rtps, 2000, -2000, 1000, 0, 0, 0,
         0, 0xFC0003FF, 1000, 0, 0, 0x80006000},
        {"screen position beyond 32 bits", Command | Sf | Rtps, 0x7FFF, -1, 1000, 0x7FFF0000,
         INT32_MIN, 0, 0, 0xFC0003FF, 1000, 0, 0, 0x8001E000},
        {"depth cue beyond 32 bits wraps MAC0", Command | Sf | Rtps, 0, 0, 1000, 0, 0, 1, INT32_MAX,
         0, 1000, 0x8000FFFF, 0x1000, 0x80011000},
        {"depth cue below 32 bits: IR0 from the whole value", Command | Sf | Rtps, 0, 0, 1000, 0, 0,
         -1, INT32_MIN, 0, 1000, 0x7FFF0000, 0, 0x80009000},
        {"IR0 limited to 0x1000", Command | Sf | Rtps, 0, 0, 1000, 0, 0, 0, 0x2000000, 0, 1000,
         0x2000000, 0x1000, 0x1000},
        {"negative depth: SZ3 = 0 and a division overflow", Command | Sf | Rtps, 0, 0, -1000, 0, 0,
         0, 0, 0, 0, 0, 0, 0x80060000},
        {"without sf SZ3 is MAC3 >> 12", Command | Rtps, 0, 0, 1000, 0, 0, 1, 0, 0, 1000, 0x10000,
         0x10, 0},
        {"without sf SZ3 is limited to 0xFFFF", Command | Rtps, 0, 0, 0x10000, 0, 0, 1, 0, 0,
         0xFFFF, 1000, 0, 0x80440000},
    };
    for (const Case& c : cases) {
        resetMachine();
        setUpCamera();
        writeVector(0, c.vx, c.vy, 0);
        writeTriple(TRX, {0, 0, c.trz});
        write(OFX, static_cast<uint32_t>(c.ofx));
        write(OFY, static_cast<uint32_t>(c.ofy));
        write(DQA, static_cast<uint32_t>(c.dqa));
        write(DQB, static_cast<uint32_t>(c.dqb));
        run(c.word);
        EXPECT_EQ(read(SXY2), c.sxy2) << c.name;
        EXPECT_EQ(read(SZ3), c.sz3) << c.name;
        EXPECT_EQ(read(MAC0), c.mac0) << c.name;
        EXPECT_EQ(read(IR0), c.ir0) << c.name;
        EXPECT_EQ(read(FLAG), c.flag) << c.name;
    }
}

// Row 3 of RT alone, H = 0 (q = 0 unless SZ3 = 0) and no screen offset, so that only the
// depth S3 shows: SZ3 = S3 >> 12 for either sf; without sf the IR3 flag judges S3 >> 12.
TEST_F(GteTest, RtpsDepthFromThe44BitSum) {
    struct Case {
        const char* name;
        uint32_t word;
        Triple row3, v;
        int32_t trz;
        uint32_t mac3, ir3, sz3, flag;
    };
    // clang-format off
    const Case cases[] = {
        {"sf = 0, S3 beyond 32 bits: SZ3 saturates, IR3 flagged", Command | Rtps,
         {0, 0, 0}, {0, 0, 0}, 0x100000 + 1000, 4096000, 0x7FFF, 0xFFFF, 0x80440000},
        {"sf = 0, IR3 clamped but S3 >> 12 fits: no IR3 flag", Command | Rtps,
         {0, 0, 0}, {0, 0, 0}, 1000, 4096000, 0x7FFF, 1000, 0},
        {"sf = 0 and lm, IR3 clamped to 0 but S3 >> 12 fits: no IR3 flag", Command | Rtps | Lm,
         {0, 0, 0}, {0, 0, 0}, -1000, static_cast<uint32_t>(-4096000), 0, 0, 0x80060000},
        {"sf = 0, IR3 = MAC3 = 0 but S3 >> 12 outside: IR3 flagged", Command | Rtps,
         {0, 0, 0}, {0, 0, 0}, 0x100000, 0, 0, 0xFFFF, 0x80440000},
        {"sf = 0, S3 wraps at 44 bits before SZ3 takes it", Command | Rtps,
         {0x7FFF, 0, 0}, {0x7FFF, 0, 0}, INT32_MAX, 0x3FFEF001, 0x7FFF, 0, 0x90460000},
        {"sf = 1, IR3 flagged from MAC3", Command | Rtps | Sf,
         {0, 0, 0}, {0, 0, 0}, 0x10000, 0x10000, 0x7FFF, 0xFFFF, 0x80440000},
        {"sf = 1 and lm, IR3 flagged from MAC3 below 0", Command | Rtps | Sf | Lm,
         {0, 0, 0}, {0, 0, 0}, -1000, static_cast<uint32_t>(-1000), 0, 0, 0x80460000},
        {"a partial sum past 2^43 that comes back sets both flags", Command | Rtps | Sf,
         {0x7FFF, 0, -0x8000}, {0x7FFF, 0, 0x7FFF}, INT32_MAX, 0x7FFFFFF7, 0x7FFF, 0xFFFF,
         0x80000000u | 1u << 28 | 1u << 25 | 1u << 22 | 1u << 18},
    };
    // clang-format on
    for (const Case& c : cases) {
        resetMachine();
        // Only row 3 of RT is nonzero, so only the depth term shows.
        writeMatrix(RT11RT12, {0, 0, 0, 0, 0, 0, c.row3[0], c.row3[1], c.row3[2]});
        writeVector(0, c.v[0], c.v[1], c.v[2]);
        writeTriple(TRX, {0, 0, c.trz});
        run(c.word);
        EXPECT_EQ(read(MAC3), c.mac3) << c.name;
        EXPECT_EQ(read(IR3), c.ir3) << c.name;
        EXPECT_EQ(read(SZ3), c.sz3) << c.name;
        EXPECT_EQ(read(FLAG), c.flag) << c.name;
    }
}

// Positive case: 0x7FFF x 0x7FFF + 0x7FFF x 0x8000 + 0x8000 x 0x7FFF = 0xBFFE0001. That is above
// 2^31, so MAC0 wraps and FLAG bit 16 is set; the negative case sets bit 15 instead.
TEST_F(GteTest, NclipOverflow) {
    struct Case {
        const char* name;
        int32_t x0, y0, x1, y1, x2, y2;
        uint32_t mac0, flag;
    };
    const Case cases[] = {
        {"positive area beyond 32 bits", 0x7FFF, 0, 0, 0x7FFF, -0x8000, -0x8000, 0xBFFE0001,
         0x80010000},
        {"negative area beyond 32 bits", 0, 0x7FFF, 0x7FFF, 0, -0x8000, -0x8000, 0x4001FFFF,
         0x80008000},
    };
    // No reset between cases: each writes all three SXY registers, and NCLIP recomputes FLAG.
    for (const Case& c : cases) {
        writeTriple(SXY0, {static_cast<int32_t>(halves(c.x0, c.y0)),
                           static_cast<int32_t>(halves(c.x1, c.y1)),
                           static_cast<int32_t>(halves(c.x2, c.y2))});
        run(Command | Nclip);
        EXPECT_EQ(read(MAC0), c.mac0) << c.name;
        EXPECT_EQ(read(FLAG), c.flag) << c.name;
    }
}

// AVSZ3 multiplies ZSF3 by SZ1 + SZ2 + SZ3, and AVSZ4 multiplies ZSF4 by all four. MAC0 keeps 32
// bits, while OTZ is the whole product >> 12, clamped to 0-0xFFFF with FLAG bit 18. For example,
// 0x100 x 0xA000 = 0xA00000 gives OTZ 0xA00, and 0x4000 x 0x2FFFD wraps MAC0 negative while OTZ
// saturates.
TEST_F(GteTest, AverageZ) {
    struct Case {
        const char* name;
        uint32_t function;
        int32_t zsf;
        uint32_t sz[4];
        uint32_t mac0, otz, flag;
    };
    // clang-format off
    const Case cases[] = {
        {"AVSZ4 averages all four", Avsz4, 0x100, {0x1000, 0x2000, 0x3000, 0x4000},
         0xA00000, 0xA00, 0},
        {"AVSZ3 leaves SZ0 out", Avsz3, 0x155, {0x1000, 0x2000, 0x3000, 0x4000},
         0xBFD000, 0xBFD, 0},
        {"OTZ limited to 0xFFFF", Avsz3, 0x7FFF, {0, 0xFFFF, 0xFFFF, 0xFFFF},
         0x7FFB8003, 0xFFFF, 0x80050000},
        {"negative OTZ becomes 0", Avsz3, -1, {0, 1, 2, 3},
         0xFFFFFFFA, 0, 0x80040000},
        {"MAC0 below 32 bits wraps", Avsz4, -0x8000, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         0x20000, 0, 0x80048000},
        {"product past 2^31: MAC0 negative, OTZ saturates", Avsz3, 0x4000, {0, 0xFFFF, 0xFFFF, 0xFFFF},
         0xBFFF4000, 0xFFFF, 0x80050000},
        {"product past 2^32: MAC0 small, OTZ saturates", Avsz4, 0x4001, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         0x2FFFC, 0xFFFF, 0x80050000},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Writes only the scale the function uses; each case also rewrites all four SZ, so no
        // reset is needed.
        write(c.function == Avsz3 ? ZSF3 : ZSF4, static_cast<uint32_t>(c.zsf));
        for (uint32_t i = 0; i < 4; ++i)
            write(SZ0 + i, c.sz[i]);
        run(Command | c.function);
        EXPECT_EQ(read(MAC0), c.mac0) << c.name;
        EXPECT_EQ(read(OTZ), c.otz) << c.name;
        EXPECT_EQ(read(FLAG), c.flag) << c.name;
    }
}

// --- MVMVA ---

TEST_F(GteTest, MvmvaSelections) {
    struct Case {
        const char* name;
        uint32_t word;
        Triple mac, ir;
        uint32_t flag;
    };
    // Row 1 of RT x V0 + TR is 1 + 4 + 9 = 14, plus 1 x 4096, giving 4110. With FC as the
    // translation only columns 2 and 3 reach MAC: row 1 of LC x V2 is 3 x 0 + 4 x -1 = -4, while
    // 100 x 4096 + 2 x 7 only sets IR1's flag.
    const Case cases[] = {
        {"RT * V0 + TR", mvmva(0, 0, 0), {4110, 8224, 12338}, {4110, 8224, 12338}, 0},
        {"L * V1 + BK", mvmva(1, 1, 1), {-4104, -8220, -12265}, {-4104, -8220, -12265}, 0},
        {"LC * V2, FC only flags", mvmva(2, 2, 2), {-4, 3, 5}, {-4, 3, 5}, 0x81400000},
        {"fourth matrix * IR", mvmva(3, 3, 3), {-870, 60, 100}, {-870, 60, 100}, 0},
        {"RT * IR, no translation", mvmva(0, 3, 3), {60, 120, 180}, {60, 120, 180}, 0},
        {"fourth matrix * V0 + BK",
         mvmva(3, 0, 1),
         {-4055, -8174, -12258},
         {-4055, -8174, -12258},
         0},
        {"L * V2 + TR", mvmva(1, 2, 0), {4087, 8212, 12291}, {4087, 8212, 12291}, 0},
        {"lm clamps IR at 0", mvmva(1, 1, 1) | Lm, {-4104, -8220, -12265}, {0, 0, 0}, 0x81C00000},
        {"sf shifts arithmetically", mvmva(1, 1, 1) | Sf, {-2, -3, -3}, {-2, -3, -3}, 0},
    };
    for (const Case& c : cases) {
        resetMachine();
        writeMatrix(RT11RT12, {1, 2, 3, 4, 5, 6, 7, 8, 9});
        writeMatrix(L11L12, {-1, 0, 2, 3, -2, 1, 0, 1, -3});
        writeMatrix(LR1LR2, {2, 3, 4, -1, -2, -3, 5, 0, -5});
        writeVector(0, 1, 2, 3);
        writeVector(1, -4, 5, -6);
        writeVector(2, 7, 0, -1);
        write(IR0, 3);
        writeTriple(IR1, {10, -20, 30});
        write(RGBC, colour(2, 0x77, 0x66, 0x55)); // the fourth matrix takes R = 2
        writeTriple(TRX, {1, 2, 3});
        writeTriple(RBK, {-1, -2, -3});
        writeTriple(RFC, {100, 0, -100});
        run(c.word);
        SCOPED_TRACE(c.name);
        expectVectorResult(c.mac, c.ir, c.flag);
        EXPECT_EQ(read(RGB2), 0u); // MVMVA pushes no colour
    }
}

TEST_F(GteTest, MvmvaTests44BitOverflowAtEveryAddition) {
    writeMatrix(RT11RT12, {0x7FFF, 0, 0, 0, 0x7FFF, 0, 0x7FFF, 0, -0x8000});
    writeVector(0, 0x7FFF, -1, 0x7FFF);
    writeTriple(TRX, {INT32_MAX, INT32_MIN, INT32_MAX});
    run(mvmva(0, 0, 0) | Sf);
    // Row 1 passes 2^43 - 1, row 2 falls below -2^43: both wrap at 44 bits. Row 3 passes
    // 2^43 after its first product and wraps; its third product then takes it below -2^43,
    // so it sets both flags and wraps back to the value of the complete sum.
    expectVectorResult(
        {static_cast<int32_t>(0x8003FFEF), 0x7FFFFFF8, 0x7FFFFFF7}, {-0x8000, 0x7FFF, 0x7FFF},
        0x80000000u | 1u << 30 | 1u << 28 | 1u << 26 | 1u << 25 | 1u << 24 | 1u << 23 | 1u << 22);

    // The limits themselves: -2^43 and 2^43 - 1 fit, 2^43 does not.
    writeMatrix(RT11RT12, {0, 0, 0, 4095, 0, 0, 4096, 0, 0});
    writeVector(0, 1, 0, 0);
    writeTriple(TRX, {INT32_MIN, INT32_MAX, INT32_MAX});
    run(mvmva(0, 0, 0) | Sf);
    // Row 1: INT32_MIN x 4096 = -2^43 fits. Row 2: 4095 + INT32_MAX x 4096 = 2^43 - 1 fits. Row 3:
    // 4096 + INT32_MAX x 4096 = 2^43, which wraps to -2^43 and reads INT32_MIN after the shift.
    expectTriple(MAC1, {INT32_MIN, INT32_MAX, INT32_MIN});
    EXPECT_EQ(read(FLAG), 0x80000000u | 1u << 28 | 1u << 24 | 1u << 23 | 1u << 22);

    // Three of the largest products: row 1 reaches 2^43 on its last addition, row 2 falls
    // 4096 below -2^43; row 3, one translation step lower than row 1, stays 4096 inside.
    writeMatrix(RT11RT12,
                {-0x8000, -0x8000, -0x8000, 0x7FFF, 0x7FFF, 0x7FFF, -0x8000, -0x8000, -0x8000});
    writeVector(0, -0x8000, -0x8000, -0x8000);
    writeTriple(TRX, {0x7FF40000, -0x7FF40019, 0x7FF3FFFF});
    run(mvmva(0, 0, 0) | Sf);
    expectVectorResult({INT32_MIN, INT32_MAX, INT32_MAX}, {-0x8000, 0x7FFF, 0x7FFF},
                       0x80000000u | 1u << 30 | 1u << 26 | 1u << 24 | 1u << 23 | 1u << 22);
}

// With FC as the translation, FC * 4096 + M_j1 * V_x only sets flags (its IR test ignores
// lm); MAC and IR come from the other two columns.
TEST_F(GteTest, MvmvaFarColourFlagsItsFirstTermOnly) {
    struct Case {
        const char* name;
        uint32_t word;
        std::array<int32_t, 9> rt;
        Triple v, fc, mac, ir;
        uint32_t flag;
    };
    // clang-format off
    const Case cases[] = {
        {"sf: first terms 0x8001 and -0x8009 flag IR1 and IR3", mvmva(0, 0, 2) | Sf,
         {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x1000, 0x1000, 0x1000}, {0x8000, 0x7FF0, -0x8010},
         {5, 11, 17}, {5, 11, 17}, 0x81400000},
        {"first terms beyond 44 bits flag MAC1 and MAC2", mvmva(0, 0, 2),
         {0x7FFF, 1, 0, -0x8000, 0, 1, 0, 0, 0}, {0x7FFF, 2, 3}, {INT32_MAX, INT32_MIN, 0},
         {2, 3, 0}, {2, 3, 0}, 0xC5800000},
        {"lm: a negative first term is no saturation, a negative rest is", mvmva(0, 0, 2) | Lm,
         {-1, 0, 1, 0, 0, -1, 0, 0, 0}, {100, 0, 50}, {0, 0, 0},
         {50, -50, 0}, {50, 0, 0}, 0x80800000},
    };
    // clang-format on
    for (const Case& c : cases) {
        resetMachine();
        writeMatrix(RT11RT12, c.rt);
        writeVector(0, c.v[0], c.v[1], c.v[2]);
        writeTriple(RFC, c.fc);
        run(c.word);
        SCOPED_TRACE(c.name);
        expectVectorResult(c.mac, c.ir, c.flag);
    }
}

// --- vector arithmetic ---

TEST_F(GteTest, SquareAndOuterProduct) {
    // SQR squares each IR; 0x200 squared is 0x40000 without sf, and IR clamps it to 0x7FFF. OP
    // uses RT's diagonal D = (2, 3, 4): MAC1 = D2 x IR3 - D3 x IR2 = 21 - 24 = -3, MAC2 = D3 x IR1
    // - D1 x IR3 = 20 - 14 = 6, and MAC3 = D1 x IR2 - D2 x IR1 = 12 - 15 = -3.
    struct Case {
        const char* name;
        uint32_t word;
        Triple ir_in, mac, ir;
        uint32_t flag;
    };
    // clang-format off
    const Case cases[] = {
        {"SQR without sf", Command | Sqr,
         {0x200, -3, 0x100}, {0x40000, 9, 0x10000}, {0x7FFF, 9, 0x7FFF}, 0x81400000},
        {"SQR with sf and lm", Command | Sqr | Sf | Lm,
         {0x1000, -0x8000, -0x40}, {0x1000, 0x40000, 1}, {0x1000, 0x7FFF, 1}, 0x80800000},
        {"OP", Command | Op, {5, 6, 7}, {-3, 6, -3}, {-3, 6, -3}, 0},
        {"OP with lm", Command | Op | Lm, {5, 6, 7}, {-3, 6, -3}, {0, 6, 0}, 0x81400000},
    };
    // clang-format on
    for (const Case& c : cases) {
        writeMatrix(RT11RT12, {2, 9, 9, 9, 3, 9, 9, 9, 4}); // OP uses the diagonal only
        // The cases share one machine: each rewrites RT and IR, and the command recomputes FLAG.
        writeTriple(IR1, c.ir_in);
        run(c.word);
        SCOPED_TRACE(c.name);
        expectVectorResult(c.mac, c.ir, c.flag);
    }
}

// GPF with sf sets MAC = IR0 x IR >> 12, so 0x800 x 0x1000 >> 12 = 0x800, and lm clamps -0x100 to
// IR2 0 with bit 23. RGB2 takes MAC >> 4 clamped to 0-0xFF, with RGBC's code byte: 0x3FFF gives
// 0xFF and sets bit 19, and -0x100 gives 0 and sets bit 20.
TEST_F(GteTest, GeneralPurposeInterpolation) {
    write(RGBC, colour(0x11, 0x22, 0x33, 0x2C));
    write(IR0, 0x800);
    writeTriple(IR1, {0x1000, -0x200, 0x7FFF});
    run(Command | Gpf | Sf | Lm);
    expectVectorResult({0x800, -0x100, 0x3FFF}, {0x800, 0, 0x3FFF},
                       0x80000000u | 1u << 23 | 1u << 20 | 1u << 19);
    EXPECT_EQ(read(RGB2), colour(0x80, 0, 0xFF, 0x2C));

    // GPL adds to MAC shifted back up; MAC3 passes 2^43 and wraps.
    writeTriple(MAC1, {0x100, 0x200, INT32_MAX});
    writeTriple(IR1, {0x1000, -0x200, 0x7FFF});
    // GPL with sf adds MAC << 12 before the shift: (0x100 << 12 + 0x800 x 0x1000) >> 12 = 0x900.
    // The colour FIFO shifts, so RGB1 now holds the GPF colour.
    run(Command | Gpl | Sf);
    expectVectorResult({0x900, 0x100, static_cast<int32_t>(0x80003FFE)}, {0x900, 0x100, -0x8000},
                       0x80000000u | 1u << 28 | 1u << 22 | 1u << 19);
    EXPECT_EQ(read(RGB1), colour(0x80, 0, 0xFF, 0x2C));
    EXPECT_EQ(read(RGB2), colour(0x90, 0x10, 0, 0x2C));

    // Without sf, GPL adds to MAC as it is.
    write(IR0, 2);
    writeTriple(MAC1, {0x100, -0x10, 5});
    writeTriple(IR1, {3, 4, -5});
    // 0x100 + 2 x 3 = 0x106, -0x10 + 8 = -8 and 5 - 10 = -5. The colour bits 20 and 19 are set
    // without bit 31.
    run(Command | Gpl);
    expectVectorResult({0x106, -8, -5}, {0x106, -8, -5}, 1u << 20 | 1u << 19);
    EXPECT_EQ(read(RGB2), colour(0x10, 0, 0, 0x2C));
}

// --- lighting and colour ---

// A colour (0x80, 0x40, 0x20) with code 0x2C, a far colour of (0xFF, 0, 0x80) reached
// half-way (IR0 = 0.5), two lights and three normals.
void setUpLighting() {
    write(RGBC, colour(0x80, 0x40, 0x20, 0x2C));
    write(RGB0, colour(0x80, 0x40, 0x20, 0x11));
    write(RGB1, colour(0, 0, 0, 0x22));
    write(RGB2, colour(0x10, 0x10, 0x10, 0x33));
    write(IR0, 0x800);
    writeTriple(RFC, {0xFF0, 0, 0x800});
    writeMatrix(L11L12, {0, 0, -0x1000, 0, -0x800, 0, 0x800, 0, 0});
    writeMatrix(LR1LR2, {0x1000, 0, 0x1000, 0x800, 0, 0, 0x400, 0, 0});
    writeTriple(RBK, {0x100, 0x80, 0x40});
    writeVector(0, 0x400, 0, -0x1000); // lit: IR (0x1000, 0, 0x200), colour (0x1300, 0x880, 0x440)
    writeVector(1, 0, 0, 0);           // background only: (0x100, 0x80, 0x40)
    writeVector(2, 0x800, 0, 0);       // lit: IR (0, 0, 0x400), colour (0x500, 0x80, 0x40)
}

// Each case resets, loads the lighting set-up and runs with sf. Single-vertex commands shift RGB1
// and RGB2 down and put the new colour in RGB2, while triple commands replace all three. DPCS
// takes R from 0x80 << 4 = 0x800 half-way to 0xFF0, giving 0xBF8 and the byte 0xBF. NCS's red
// 0x1300 >> 4 = 0x130 clamps to 0xFF with FLAG bit 21.
TEST_F(GteTest, ColourCommands) {
    constexpr uint32_t Old1 = colour(0, 0, 0, 0x22), Old2 = colour(0x10, 0x10, 0x10, 0x33);
    struct Case {
        const char* name;
        uint32_t function;
        Triple ir_in;
        uint32_t rgb[3];
        Triple mac; // IR1-IR3 equal MAC1-MAC3 in every case
        uint32_t flag;
    };
    // clang-format off
    const Case cases[] = {
        {"DPCS", Dpcs, {}, {Old1, Old2, 0x2C5020BF}, {0xBF8, 0x200, 0x500}, 0},
        {"DPCT takes RGB0, RGB1, RGB2 in turn", Dpct, {},
         {0x2C5020BF, 0x2C40007F, 0x2C480887}, {0x878, 0x80, 0x480}, 0},
        {"INTPL", Intpl, {0x800, 0x100, 0}, {Old1, Old2, 0x2C4008BF}, {0xBF8, 0x80, 0x400}, 0},
        {"DCPL", Dcpl, {0x1000, 0x800, 0}, {Old1, Old2, 0x2C4010BF}, {0xBF8, 0x100, 0x400}, 0},
        {"NCDS", Ncds, {}, {Old1, Old2, 0x2C4411CB}, {0xCB8, 0x110, 0x444}, 0},
        {"CDP", Cdp, {0x1000, 0, 0x200}, {Old1, Old2, 0x2C4411CB}, {0xCB8, 0x110, 0x444}, 0},
        {"NCDT", Ncdt, {}, {0x2C4411CB, 0x2C400183, 0x2C400193}, {0x938, 0x10, 0x404}, 0},
        {"NCS", Ncs, {}, {Old1, Old2, 0x2C4488FF}, {0x1300, 0x880, 0x440}, 1u << 21},
        {"NCT", Nct, {}, {0x2C4488FF, 0x2C040810, 0x2C040850}, {0x500, 0x80, 0x40}, 1u << 21},
        {"NCCS", Nccs, {}, {Old1, Old2, 0x2C082298}, {0x980, 0x220, 0x88}, 0},
        {"CC", Cc, {0x1000, 0, 0x200}, {Old1, Old2, 0x2C082298}, {0x980, 0x220, 0x88}, 0},
        {"NCCT", Ncct, {}, {0x2C082298, 0x2C000208, 0x2C000228}, {0x280, 0x20, 0x8}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        resetMachine();
        setUpLighting();
        writeTriple(IR1, c.ir_in);
        run(Command | Sf | c.function);
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(read(RGB0 + i), c.rgb[i]) << "RGB" << i;
        expectVectorResult(c.mac, c.mac, c.flag);
    }
}

// Depth cueing clamps its first step at -0x8000 whatever lm says; lm applies to the second.
TEST_F(GteTest, DepthCueSaturation) {
    write(RGBC, colour(0x80, 0, 0x20, 0x2C));
    write(IR0, 0x800);
    writeTriple(RFC, {0x2000, -0x1000, 0x800});
    // R: 0x800 + (0x2000 - 0x800) / 2 = 0x1400, which clamps to colour 0xFF with bit 21. G:
    // (-0x1000 - 0) / 2 = -0x800, so lm clamps IR2 to 0 (bit 23) and the colour to 0 (bit 20). B:
    // 0x200 + 0x600 / 2 = 0x500, giving 0x50.
    run(Command | Dpcs | Sf | Lm);
    expectVectorResult({0x1400, -0x800, 0x500}, {0x1400, 0, 0x500},
                       0x80000000u | 1u << 23 | 1u << 21 | 1u << 20);
    EXPECT_EQ(read(RGB2), colour(0xFF, 0, 0x50, 0x2C));
}

// --- through the CPU ---

constexpr uint32_t cop2(uint32_t operation, uint32_t rt, uint32_t rd) {
    // The operation field is in bits 21-25, rt in 16-20 and rd in 11-15; 0, 2, 4 and 6 select
    // MFC2, CFC2, MTC2 and CTC2.
    return (0x12u << 26) | operation << 21 | rt << 16 | rd << 11;
}
constexpr uint32_t mfc2(uint32_t rt, uint32_t rd) {
    return cop2(0, rt, rd);
}
constexpr uint32_t cfc2(uint32_t rt, uint32_t rd) {
    return cop2(2, rt, rd);
}
constexpr uint32_t mtc2(uint32_t rt, uint32_t rd) {
    return cop2(4, rt, rd);
}
constexpr uint32_t ctc2(uint32_t rt, uint32_t rd) {
    return cop2(6, rt, rd);
}

// Checks the load delay: a register written by MFC2 or CFC2 still reads its old value in the next
// instruction and the new one after that. H reads sign-extended, and 0x5678 has bit 15 clear, so
// r5 ends as 0x5678. LWC2 puts 0x0001FFFE into IR1, which keeps -2; SQR squares it to 4, and SWC2
// stores MAC1 at Data + 4.
TEST_F(GteTest, CpuTransfersAndCommands) {
    using namespace mips;
    constexpr uint32_t Program = 0x80010000, Data = 0x80020000;
    busWrite(Data, 0x0001FFFE, 4);
    uint32_t* gpr = machine.cpu.gpr;
    gpr[1] = 0x12345678;
    gpr[2] = 99;
    gpr[5] = 77;
    gpr[8] = Data;
    placeProgram(Program, {
                              mtc2(1, VXY0),
                              mfc2(2, VXY0),
                              addiu(3, 2, 0), // still the old r2
                              addiu(4, 2, 0),
                              ctc2(1, H - 32),
                              cfc2(5, H - 32),
                              addiu(6, 5, 0),             // still the old r5
                              immediate(0x32, 8, IR1, 0), // LWC2
                              Command | Sqr,
                              immediate(0x3A, 8, MAC1, 4), // SWC2
                              Nop,
                          });
    // One step for each of the 11 placed instructions, the final Nop included.
    for (int i = 0; i < 11; ++i)
        stepInstruction();
    EXPECT_EQ(gpr[3], 99u);
    EXPECT_EQ(gpr[4], 0x12345678u);
    EXPECT_EQ(gpr[6], 77u);
    EXPECT_EQ(gpr[5], 0x5678u);
    EXPECT_EQ(busRead(Data + 4, 4), 4u); // SQR of the -2 that LWC2 put in IR1
}

} // namespace
