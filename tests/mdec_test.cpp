/*
 * Tests the MDEC model end to end, driving it only through 32-bit stores and loads on its data and
 * control ports, plus a few direct calls to its coefficient decoder and inverse transform.
 * MdecTest wraps the port traffic, packs 16-bit codes two to a word with the low halfword first,
 * and resets the machine before each test. The tests cover parameter counts, table byte order,
 * status bits, control resets, run-length decoding and quantisation, the transform against a
 * floating-point reference, colour conversion, output depths and the buffer limit. MdecDmaTest
 * checks how DMA channels 0 and 1 hand data through the decoder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "cpu/bus.h"
#include "cpu/machine.h"
#include "disc/boot.h"
#include "gpu/mdec.h"
#include "support/dma_channel.h"
#include "support/mdec_cosine.h"
#include "system/dma.h"
#include "system/interrupts.h"

namespace {

// Command 1 in the top three bits; the low 16 bits carry the parameter word count, which decode()
// ORs in.
constexpr uint32_t DecodeCommand = 0x20000000;
// Bits 27-28 select the output depth: 2 gives 24-bit, 3 gives 15-bit, and 1 or 0 give no output at
// all (see OutputDepthsAndFlags). Bit 26 makes the output signed and bit 25 sets bit 15 of each
// 15-bit pixel.
constexpr uint32_t Depth24 = 2u << 27;
constexpr uint32_t Depth15 = 3u << 27;
constexpr uint32_t Depth8 = 1u << 27;
constexpr uint32_t SignedOutput = 1u << 26;
constexpr uint32_t SetBit15 = 1u << 25;
// End of block, also skipped as filler between blocks and used to pad odd streams. Its bits equal
// code(63, -512).
constexpr uint16_t Eob = 0xFE00;

// A halfword with a run (or quantisation scale) and a 10-bit value.
constexpr uint16_t code(uint32_t top, int32_t value) {
    // Bits above the low six of top fall out of the halfword. The value is masked to 10 bits, so
    // negatives become 10-bit two's complement: code(2, -1) = 0x0800 | 0x3FF = 0x0BFF.
    return uint16_t(top << 10 | (uint32_t(value) & 0x3FF));
}

// Scan position to natural position, written out independently of the decoder's table.
constexpr int Z[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                       12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                       35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                       58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// An odd count gets one Eob appended, so the decode stream may end with an extra filler halfword.
// Pairs go low first: {0x0400, 0xFE00} packs to 0xFE000400.
std::vector<uint32_t> packHalfwords(std::vector<uint16_t> h) {
    if (h.size() % 2) h.push_back(Eob);
    std::vector<uint32_t> words;
    for (size_t i = 0; i < h.size(); i += 2)
        words.push_back(uint32_t(h[i]) | uint32_t(h[i + 1]) << 16);
    return words;
}

// Every block a DC-only block with value 0: a macroblock that decodes to Y = Cb = Cr = 0.
std::vector<uint16_t> flatMacroblock() {
    std::vector<uint16_t> h;
    // code(1, 0) is quantisation scale 1 with DC 0, and the Eob ends the block at once. Six such
    // blocks make one macroblock.
    for (int b = 0; b < 6; ++b)
        h.insert(h.end(), {code(1, 0), Eob});
    return h;
}

// Every helper is static and reaches the decoder only through the bus, so each test sees the same
// path a program does.
class MdecTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }

    // One 32-bit store to the data port: either a command word or the next parameter of the
    // command being received.
    static void feed(uint32_t word) { busWrite(MdecDataAddress, word, 4); }
    static void feed(const std::vector<uint32_t>& words) {
        for (uint32_t w : words)
            feed(w);
    }
    // A 32-bit load from the control address returns the status word, not the last value written
    // there.
    static uint32_t status() { return busRead(MdecControlAddress, 4); }
    static void control(uint32_t value) { busWrite(MdecControlAddress, value, 4); }
    // The word count in the command counts packed words, including any Eob padding, so the intake
    // takes exactly what feed(words) sends.
    static void decode(uint32_t flags, const std::vector<uint16_t>& halfwords) {
        const std::vector<uint32_t> words = packHalfwords(halfwords);
        feed(DecodeCommand | flags | uint32_t(words.size()));
        feed(words);
    }
    // Bit 31 of the status is set once the output is empty (StatusBits checks this after 128
    // reads). The loop therefore drains exactly what the decoder produced.
    static std::vector<uint32_t> readAll() {
        std::vector<uint32_t> out;
        while (!(status() & 0x80000000))
            out.push_back(busRead(MdecDataAddress, 4));
        return out;
    }
    // Command 3 takes 32 parameter words, each holding two table entries with the even index in
    // the low half. Casting to uint16_t first keeps a negative low entry from sign-extending over
    // the high half.
    static void loadIdct(const int16_t table[64]) {
        feed(0x60000000);
        for (int i = 0; i < 64; i += 2)
            feed(uint32_t(uint16_t(table[i])) | uint32_t(uint16_t(table[i + 1])) << 16);
    }
    // T = 32767 on the diagonal: each coefficient becomes its own pixel at about a quarter of
    // its value, exactly coefficient / 4 for multiples of 4 up to +-508.
    static void loadDiagonalIdct() {
        // With T zero except T[a][a] = 32767, the reference sum collapses to in[y][x] x 32767^2 /
        // 2^32. For example 400 gives 99.99, which rounds to 100.
        int16_t t[64] = {};
        for (int i = 0; i < 8; ++i)
            t[i * 9] = 32767;
        loadIdct(t);
    }
    // Byte n of a 24-bit macroblock's output.
    static uint8_t byteAt(const std::vector<uint32_t>& out, size_t n) {
        // Output words hold bytes little-endian: byte n sits in word n / 4 at shift 8 x (n % 4).
        return uint8_t(out[n / 4] >> (8 * (n % 4)));
    }
    static std::array<uint8_t, 3> rgb24(const std::vector<uint32_t>& out, int i, int j) {
        // A macroblock is 16 pixels wide with three bytes per pixel, so pixel (1, 3) starts at
        // byte (16 + 3) x 3 = 57.
        const size_t p = size_t(i * 16 + j) * 3;
        return {byteAt(out, p), byteAt(out, p + 1), byteAt(out, p + 2)};
    }
};

// While a command is receiving, the status shows bit 29 and the low 16 bits hold the parameters
// left minus one, so 5 parameters show 4 at first. A command without parameters leaves bit 29
// clear and the count at 0xFFFF.
TEST_F(MdecTest, CommandsTakeTheirParameterCounts) {
    struct Case {
        const char* name;
        uint32_t command;
        uint32_t parameters;
    } cases[] = {
        {"decode count 0", 0x20000000, 0},
        {"decode count 5", 0x20000005 | Depth8, 5},
        {"decode count 0xFFFF", 0x2000FFFF, 0xFFFF},
        {"luma quant only", 0x40000000, 16},
        {"both quant tables", 0x40000001, 32},
        {"IDCT table", 0x60000000, 32},
        {"command 0", 0x00000000, 0},
        {"command 4", 0x80000000, 0},
        {"command 7", 0xE0000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMachine();
        feed(c.command);
        // Commands 0, 4 and 7 and a zero-count decode take no parameters, so the intake is idle
        // straight after the command word.
        if (c.parameters == 0) {
            EXPECT_EQ(status() & 0x2000FFFF, 0xFFFFu);
        } else {
            EXPECT_EQ(status() & 0x2000FFFF, 0x20000000 | (c.parameters - 1));
            // Feeding all but the last parameter should bring the shown count to 0 while bit 29
            // stays set. The last feed then finishes the command.
            for (uint32_t i = 0; i + 1 < c.parameters; ++i)
                feed(0);
            EXPECT_EQ(status() & 0x2000FFFF, 0x20000000u);
            feed(0);
        }
        // The intake is waiting again: the next word is a command.
        feed(0x60000000);
        EXPECT_EQ(machine.mdec.current_command, 0x60000000u);
        // 0x1F is the IDCT command's 32 parameters minus one, which shows that the word was taken
        // as a fresh command.
        EXPECT_EQ(status() & 0x2000FFFF, 0x2000001Fu);
    }
}

// Command 2 with bit 0 clear loads only the first table from 16 words, one byte per entry with the
// low byte first: word i = 0x03020100 + 0x04040404 x i fills entries 4i to 4i+3 with their own
// indices.
TEST_F(MdecTest, TablesLoadInByteAndHalfwordOrder) {
    feed(0x40000000);
    for (uint32_t i = 0; i < 16; ++i)
        feed(0x03020100 + 0x04040404 * i);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(machine.mdec.luma_quant[i], i) << i;
        EXPECT_EQ(machine.mdec.chroma_quant[i], 1) << "colour table untouched, " << i;
    }
    // With bit 0 set the command takes 32 words: 16 for the luma table, then 16 for the colour
    // table. Word 16 is 0xC3C2C1C0, so the colour entries start at 0xC0.
    feed(0x40000001);
    for (uint32_t i = 0; i < 32; ++i)
        feed(0x83828180 + 0x04040404 * (i % 16) + (i < 16 ? 0 : 0x40404040));
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(machine.mdec.luma_quant[i], 0x80 + i) << i;
        EXPECT_EQ(machine.mdec.chroma_quant[i], 0xC0 + i) << i;
    }
    feed(0x60000000);
    for (uint32_t i = 0; i < 32; ++i)
        feed(uint32_t(0x8000 + 2 * i) << 16 | (2 * i + 1));
    for (int i = 0; i < 64; i += 2) {
        EXPECT_EQ(machine.mdec.idct_scale[i], i + 1) << i;
        EXPECT_EQ(machine.mdec.idct_scale[i + 1], int16_t(0x8000 + i)) << "signed, " << i;
    }
}

TEST_F(MdecTest, StatusBits) {
    // After reset: bit 31 set because the output is empty, bit 29 clear, and the count field at
    // 0xFFFF.
    EXPECT_EQ(status(), 0x8000FFFFu);
    control(0x40000000);
    EXPECT_EQ(status(), 0x9000FFFFu) << "bit 28: data-in enable";
    control(0x20000000);
    EXPECT_EQ(status(), 0x8000FFFFu) << "bit 27 needs output";
    // Command bits 25-28 show in 23-26, bit 29 and the remaining count while receiving.
    feed(0x3E000003);
    // 0x3E000003 is decode with bits 25-28 all set and 3 parameters, so the status is bit 31 | bit
    // 29 | 0xF << 23 | 2.
    EXPECT_EQ(status(), 0xA7800002u);
    feed(0);
    EXPECT_EQ(status(), 0xA7800001u);
    resetMachine();
    control(0x20000000);
    decode(Depth15, flatMacroblock());
    // Bit 31 clear because 128 words are waiting, bit 27 set from the enable written at bit 29 of
    // the control, and bits 25-26 set from the depth bits 27-28 of the 15-bit command.
    EXPECT_EQ(status(), 0x0E00FFFFu) << "output waiting, out enabled, 15-bit command";
    // A control write replaces the enables instead of adding to them, so writing 0 drops bit 27
    // while the depth bits stay.
    control(0);
    EXPECT_EQ(status(), 0x0600FFFFu);
    for (int i = 0; i < 128; ++i)
        busRead(MdecDataAddress, 4);
    // Exactly 128 reads drain one 15-bit macroblock (256 pixels x 2 bytes / 4), after which bit 31
    // comes back.
    EXPECT_EQ(status(), 0x8600FFFFu);
    EXPECT_EQ(busRead(MdecDataAddress, 4), 0u) << "empty output reads 0";
}

TEST_F(MdecTest, ControlResetClearsIntakeAndOutputButKeepsTables) {
    feed(0x40000000);
    for (int i = 0; i < 16; ++i)
        feed(0x05050505);
    // Leaves 192 words of 24-bit output waiting. Then the IDCT command is left half-received after
    // one parameter, so 30 remain and the status shows 0x1E.
    decode(Depth24, flatMacroblock());
    feed(0x60000000); // mid-command
    feed(0x1234);
    control(0x20000000); // enables only
    EXPECT_EQ(status() & 0x2000FFFF, 0x2000001Eu);
    EXPECT_EQ(machine.mdec.mdec_output_count, 192u);
    // Bit 31 resets the decoder. Bits 30 and 29 set the enables, and only the input enable (status
    // bit 28) shows because no output waits.
    control(0xE0000000);
    EXPECT_EQ(status(), 0x9000FFFFu) << "reset: enables from bits 30 and 29, nothing waiting";
    EXPECT_TRUE(machine.mdec.data_out_enable);
    EXPECT_EQ(machine.mdec.current_command, 0u);
    EXPECT_EQ(machine.mdec.mdec_output_count, 0u);
    // The reset keeps the table of 5s loaded at the start of the test.
    EXPECT_EQ(machine.mdec.luma_quant[63], 5);
    feed(0x60000000);
    EXPECT_EQ(status() & 0x2000FFFF, 0x2000001Fu) << "a new command after reset";
}

// halfwords is the coded stream for one block; consumed is the halfword position where the decoder
// stops after that block.
struct CoefficientCase {
    const char* name;
    std::vector<uint16_t> halfwords;
    std::vector<std::pair<int, int32_t>> expected; // natural position, value; rest 0
    uint32_t consumed;
};

TEST_F(MdecTest, RunLengthDecoding) {
    // Entry k of the table is k + 1, so natural and scan positions can be told apart in the
    // results.
    uint8_t quant[64];
    for (int k = 0; k < 64; ++k)
        quant[k] = uint8_t(k + 1);
    quant[7] = 8;
    const CoefficientCase cases[] = {
        {"DC only", {code(1, 160), Eob}, {{0, 160}}, 2},
        {"DC is signed 10-bit", {code(2, -1), Eob}, {{0, -1}}, 2},
        {"leading filler skipped", {Eob, Eob, code(1, 7), Eob}, {{0, 7}}, 4},
        {"AC in scan order, rounded towards zero",
         {code(3, 10), code(0, 5), code(1, -7), code(2, 1), code(0, -1), Eob},
         // k=1: (5*3*2+4)/8=4; k=3: (-7*3*4+4)/8=-10; k=6: (3*7+4)/8=3; k=7: (-3*8+4)/8=-2
         {{0, 10}, {Z[1], 4}, {Z[3], -10}, {Z[6], 3}, {Z[7], -2}},
         6},
        {"q = 0: doubled values in natural order",
         {code(0, 5), code(0, -3), code(1, 7), code(59, 100), Eob},
         {{0, 10}, {1, -6}, {3, 14}, {63, 200}},
         4},
        {"clamped to -1024..1023",
         {code(63, -511), code(0, -512), code(61, 511), Eob},
         {{0, -511}, {Z[1], -1024}, {Z[63], 1023}},
         3},
        {"the coefficient at 63 ends the block: the next halfword is not read",
         {code(63, 1), code(62, 1), code(0, 1), code(5, 1)},
         {{0, 1}, {Z[63], (63 * 64 + 4) / 8}},
         2},
        {"a zero stored at 63 ends the block as well",
         {code(1, 2), code(62, 0), code(0, 9)},
         {{0, 2}},
         2},
        {"a run past 63 ends the block and is consumed",
         {code(8, 1), code(60, 3), code(2, 5), code(0, 7)},
         {{0, 1}, {Z[61], (3 * 8 * 62 + 4) / 8}},
         3},
        {"a remainder of exactly half rounds up",
         {code(2, 0), code(0, 1), Eob}, // k=1: (1*2*2+4)/8 = 1
         {{Z[1], 1}},
         3},
        {"stream end ends the block",
         {code(1, 3), code(0, 9)},
         {{0, 3}, {Z[1], (9 * 2 + 4) / 8}},
         2},
    };
    // Each case decodes one block directly, with no command or output involved. The worked numbers
    // in the cases follow AC = (value x scale x quant[k] + 4) / 8, truncated towards zero and
    // clamped to -1024..1023, while the DC value is taken as it stands (times quant[0] = 1 here).
    for (const CoefficientCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> words = packHalfwords(c.halfwords);
        // The stream is read from the packed words starting at halfword 0. It is bounded by the
        // unpadded halfword count, which is what makes "stream end ends the block" stop after 2
        // halfwords.
        MdecHalfwords in{words.data(), 0, uint32_t(c.halfwords.size())};
        int32_t coefficients[64];
        // Pre-filling with 77 proves that the decoder writes zero to every position it does not
        // set.
        std::fill(coefficients, coefficients + 64, 77);
        ASSERT_TRUE(mdecDecodeCoefficients(in, quant, coefficients));
        int32_t expected[64] = {};
        for (auto [position, value] : c.expected)
            expected[position] = value;
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(coefficients[i], expected[i]) << "coefficient " << i;
        EXPECT_EQ(in.position, c.consumed);
    }
    // A stream made only of filler yields no block, and the decoder reports it with false.
    const uint32_t filler[] = {0xFE00FE00};
    MdecHalfwords onlyFiller{filler, 0, 2};
    int32_t coefficients[64];
    EXPECT_FALSE(mdecDecodeCoefficients(onlyFiller, quant, coefficients));
}

// out[y][x] = round(sum over a, m of in[a][m] T[a][y] T[m][x] / 2^32), in doubles: every
// intermediate value is an integer below 2^53, so the reference is exact.
void referenceIdct(const int32_t in[64], const int16_t T[64], int32_t out[64]) {
    // T[a * 8 + y] is row a of the table, used as the a-th basis function sampled at y. floor(s +
    // 0.5) rounds halves up, and the result is clamped to the signed 8-bit range that the decoder
    // produces before any +128.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int a = 0; a < 8; ++a)
                for (int m = 0; m < 8; ++m)
                    s += double(in[a * 8 + m]) * T[a * 8 + y] * T[m * 8 + x];
            out[y * 8 + x] = int32_t(std::clamp(std::floor(s / 4294967296.0 + 0.5), -128.0, 127.0));
        }
}

TEST_F(MdecTest, InverseTransformMatchesFloatingPointReference) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> scale(-32768, 32767), coefficient(-1024, 1023), pos(0, 63);
    // Each trial loads its own table through the data port, then calls the transform directly. The
    // first mismatch stops the test, since ASSERT_EQ returns.
    for (int trial = 0; trial < 300; ++trial) {
        int16_t t[64];
        // Small tables keep most results inside the clamp; full-range ones exercise it.
        const int range = trial % 3 == 0 ? 32768 : 2048;
        for (int16_t& v : t)
            v = int16_t(scale(random) % range);
        loadIdct(t);
        int32_t in[64] = {};
        const int nonZero = trial % 4 == 0 ? 64 : 1 + trial % 6; // dense or sparse blocks
        // pos can repeat, so a sparse block may end up with fewer non-zero coefficients than
        // nonZero.
        for (int n = 0; n < nonZero; ++n)
            in[pos(random)] = coefficient(random);
        int32_t got[64], want[64];
        mdecInverseTransform(in, got);
        referenceIdct(in, t, want);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(got[i], want[i]) << "trial " << trial << ", pixel " << i;
    }
}

// mdecCosineTable should reproduce the orthonormal 2-D inverse DCT: the weight is sqrt(1/8) for
// frequency 0 and 1/2 otherwise. The tolerance of 1 leaves room for the table's integer rounding.
// Coefficients stay within +-60 so that few results reach the clamp.
TEST_F(MdecTest, CosineTableGivesTheMathematicalIdct) {
    int16_t t[64];
    mdecCosineTable(t);
    loadIdct(t);
    std::mt19937 random(99);
    std::uniform_int_distribution<int> coefficient(-60, 60);
    for (int trial = 0; trial < 50; ++trial) {
        int32_t in[64];
        for (int32_t& v : in)
            v = coefficient(random);
        int32_t got[64];
        mdecInverseTransform(in, got);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                double f = 0;
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u)
                        f += (v ? 0.5 : std::sqrt(0.125)) * (u ? 0.5 : std::sqrt(0.125)) *
                             in[v * 8 + u] * std::cos((2 * y + 1) * v * std::numbers::pi / 16) *
                             std::cos((2 * x + 1) * u * std::numbers::pi / 16);
                EXPECT_NEAR(got[y * 8 + x], std::clamp(f, -128.0, 127.0), 1.0)
                    << "trial " << trial << " y " << y << " x " << x;
            }
    }
}

TEST_F(MdecTest, ResetTableDecodesToMidGrey) {
    std::vector<uint16_t> stream = flatMacroblock();
    // After reset the IDCT table is all zero, so every transform yields 0, and the unsigned +128
    // turns each byte into 0x80 whatever the coefficients are.
    stream[0] = code(5, 300); // any coefficients: the all-zero IDCT table yields 0
    // The extra Eobs between the macroblocks are filler and must be skipped without starting a
    // block.
    stream.insert(stream.end(), {Eob, Eob});
    const std::vector<uint16_t> second = flatMacroblock();
    stream.insert(stream.end(), second.begin(), second.end());
    decode(Depth24, stream);
    const std::vector<uint32_t> out = readAll();
    // A 24-bit macroblock is 256 pixels x 3 bytes = 192 words, so two give 384.
    ASSERT_EQ(out.size(), 384u) << "two macroblocks, filler between them skipped";
    for (uint32_t w : out)
        ASSERT_EQ(w, 0x80808080u);
}

TEST_F(MdecTest, OutputDepthsAndFlags) {
    struct Case {
        const char* name;
        uint32_t flags;
        size_t words;
        uint32_t word;
    } cases[] = {
        {"4-bit gives nothing", 0, 0, 0},
        {"8-bit gives nothing", Depth8, 0, 0},
        {"24-bit", Depth24, 192, 0x80808080},
        {"24-bit signed", Depth24 | SignedOutput, 192, 0},
        {"15-bit", Depth15, 128, 0x42104210},
        {"15-bit with bit 15", Depth15 | SetBit15, 128, 0xC210C210},
        {"15-bit signed", Depth15 | SignedOutput, 128, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMachine();
        decode(Depth24, flatMacroblock()); // earlier output is discarded by the next decode
        decode(c.flags, flatMacroblock());
        EXPECT_EQ(machine.mdec.mdec_output_count, c.words);
        const std::vector<uint32_t> out = readAll();
        ASSERT_EQ(out.size(), c.words);
        for (uint32_t w : out)
            ASSERT_EQ(w, c.word);
    }
}

TEST_F(MdecTest, IncompleteMacroblockIsDropped) {
    std::vector<uint16_t> stream = flatMacroblock();
    // The second macroblock gets only its Cr and Cb blocks before the stream ends. No output is
    // produced for it, so only the first macroblock's 128 words appear.
    stream.insert(stream.end(), {code(1, 0), Eob, code(1, 0), Eob, Eob, Eob}); // Cr, Cb only
    decode(Depth15, stream);
    EXPECT_EQ(readAll().size(), 128u);
}

// Encoders write no end code after a block whose last coefficient is at scan position 63:
// the next block's first halfword follows at once and must not be read as a run.
TEST_F(MdecTest, FullBlocksFollowEachOtherWithoutEndCodes) {
    loadDiagonalIdct();
    std::vector<uint16_t> stream;
    // Cr and Cb: DC 0, then a zero stored at 63. Y1-Y4: DC and coefficient 63 (value x 8 / 8).
    const std::pair<int32_t, int32_t> blocks[6] = {{0, 0},     {0, 0},     {400, 40},
                                                   {-400, 80}, {200, 120}, {-200, 4}};
    // Two halfwords per block: the DC value with scale 8, then a run of 62 that lands on scan
    // position 63. With the reset tables of 1s, (last x 8 x 1 + 4) / 8 = last.
    for (auto [dc, last] : blocks)
        stream.insert(stream.end(), {code(8, dc), code(62, last)});
    const std::vector<uint16_t> second = flatMacroblock();
    stream.insert(stream.end(), second.begin(), second.end());
    decode(Depth24, stream);
    const std::vector<uint32_t> out = readAll();
    ASSERT_EQ(out.size(), 384u) << "two macroblocks";
    using Rgb = std::array<uint8_t, 3>;
    const struct {
        int i, j;
        uint8_t grey;
    } pixels[] = {
        {0, 0, 128 + 100}, {7, 7, 128 + 10}, {0, 8, 128 - 100}, {7, 15, 128 + 20}, {8, 0, 128 + 50},
        {15, 7, 128 + 30}, {8, 8, 128 - 50}, {15, 15, 128 + 1}, {3, 4, 128},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(rgb24(out, p.i, p.j), (Rgb{p.grey, p.grey, p.grey})) << p.i << ", " << p.j;
    // Words 192 on belong to the second macroblock, which starts right after Y4's coefficient at
    // 63 without any Eob.
    for (size_t w = 192; w < out.size(); ++w)
        ASSERT_EQ(out[w], 0x80808080u) << "second macroblock, word " << w;
}

TEST_F(MdecTest, ColourConversionAndMacroblockLayout) {
    loadDiagonalIdct();
    // The colour table alone scales Cr and Cb: entry 0 by 2, entry 1 by 8.
    feed(0x40000001);
    // Word 16 is the first colour word: entries 0 and 1 become 2 and 8, and every other entry of
    // both tables is 1.
    for (int i = 0; i < 32; ++i)
        feed(i == 16 ? 0x01010802 : 0x01010101);
    // Each block's coefficient at natural position p becomes its pixel p at a quarter value.
    const std::vector<uint16_t> stream = {
        code(1, 100), code(0, 40), Eob, // Cr: 50 at chroma (0,0), covering pixels (0..1, 0..1),
                                        // and 10 at chroma (0,1), covering (0..1, 2..3)
        code(1, -60), Eob,              // Cb: -30
        code(1, 400), Eob,              // Y1: 100 at (0,0)
        code(1, 40), Eob,               // Y2: 10 at (0,8)
        code(1, -40), Eob,              // Y3: -10 at (8,0)
        code(1, 80), Eob,               // Y4: 20 at (8,8)
    };
    // Traced for pixel (0,0): Y = 100, Cr = 50, Cb = -30. R = 170 clamps to 127, which becomes
    // 255; G = 75 becomes 203; B = 47 becomes 175. At (1,1), Y = 0 with the same chroma gives 198,
    // 103, 75.
    decode(Depth24, stream);
    std::vector<uint32_t> out = readAll();
    ASSERT_EQ(out.size(), 192u);
    using Rgb = std::array<uint8_t, 3>;
    // R = Y + 70, G = Y - 25, B = Y - 53 (each quotient truncated), clamped, then +128.
    EXPECT_EQ(rgb24(out, 0, 0), (Rgb{255, 203, 175}));
    EXPECT_EQ(rgb24(out, 1, 1), (Rgb{198, 103, 75}));
    EXPECT_EQ(rgb24(out, 0, 2), (Rgb{142, 121, 128})) << "R = 0 + 14, G = 0 - 7";
    EXPECT_EQ(rgb24(out, 1, 3), (Rgb{142, 121, 128}));
    // Chroma pixel (1,0) covers rows 2-3 and holds no coefficient, so Y = 0 there gives plain
    // grey.
    EXPECT_EQ(rgb24(out, 2, 0), (Rgb{128, 128, 128}));
    EXPECT_EQ(rgb24(out, 0, 8), (Rgb{138, 138, 138}));
    EXPECT_EQ(rgb24(out, 8, 0), (Rgb{118, 118, 118}));
    EXPECT_EQ(rgb24(out, 8, 8), (Rgb{148, 148, 148}));
    EXPECT_EQ(rgb24(out, 15, 15), (Rgb{128, 128, 128}));

    decode(Depth24 | SignedOutput, stream);
    out = readAll();
    EXPECT_EQ(rgb24(out, 0, 0), (Rgb{127, 75, 47}));
    // Without the +128, G = -25 and B = -53 come out as the bytes 0xE7 and 0xCB.
    EXPECT_EQ(rgb24(out, 1, 1), (Rgb{70, 0xE7, 0xCB})) << "two's complement bytes";

    decode(Depth15 | SetBit15, stream);
    out = readAll();
    ASSERT_EQ(out.size(), 128u);
    // Pixels (0,0) and (0,1) share word 0; (0,1) has Y = 0: 198, 103, 75 unsigned.
    EXPECT_EQ(out[0], (0x8000u | 31 | 25 << 5 | 21 << 10) | (0x8000u | 24 | 12 << 5 | 9 << 10)
                                                                << 16);
}

TEST_F(MdecTest, OutputBeyondTheBufferIsDropped) {
    std::vector<uint16_t> stream;
    // 1400 macroblocks of 192 words make 268,800 words. Output past the capacity is not stored, so
    // the count stops at MdecOutputCapacity.
    for (int mb = 0; mb < 1400; ++mb) { // 1400 x 192 words > 262,144
        const std::vector<uint16_t> one = flatMacroblock();
        stream.insert(stream.end(), one.begin(), one.end());
    }
    decode(Depth24, stream);
    EXPECT_EQ(machine.mdec.mdec_output_count, MdecOutputCapacity);
}

class MdecDmaTest : public MdecTest {
  protected:
    // True when the DMA bit of the interrupt status register is set.
    static bool dmaInterrupt() { return (busRead(IStatAddress, 4) & (1u << irq::Dma)) != 0; }
    static void putWords(uint32_t address, const std::vector<uint32_t>& words) {
        for (size_t i = 0; i < words.size(); ++i)
            busWrite(address + 4 * uint32_t(i), words[i], 4);
    }
};

// Busy together with block mode: runDmaChannel's third argument gives the block size in its low
// half and the block count in its high half.
constexpr uint32_t BlockStart = ChcrBusy | ChcrBlock;

TEST_F(MdecDmaTest, ChannelOneCompletesInsideTheChannelZeroTransfer) {
    // The interrupt enable for channel 1 makes its DICR flag and the DMA interrupt observable when
    // it finishes.
    busWrite(DicrAddress, DicrMasterEnable | dicrEnable(1), 4);
    // Sets both port enables (control bits 30 and 29), as the reset test shows.
    control(0x60000000);
    // Channel 1 first: 2 blocks of 32 words out of the 128 of one 15-bit macroblock.
    runDmaChannel(1, 0x20000, 0x00020020, BlockStart);
    // Channel 1 stays busy with no output to move, so no interrupt is raised yet.
    EXPECT_TRUE(readDmaRegister(chcrAddress(1), 4) & ChcrBusy);
    EXPECT_FALSE(dmaInterrupt());

    std::vector<uint32_t> input = packHalfwords(flatMacroblock());
    // One 15-bit macroblock packs into 6 words, and the decode command in front makes the channel
    // 0 transfer 7 words long.
    input.insert(input.begin(), DecodeCommand | Depth15 | SetBit15 | uint32_t(input.size()));
    putWords(0x10000, input);
    runDmaChannel(0, 0x10000, 0x00010000 | uint32_t(input.size()), BlockStart);

    EXPECT_FALSE(readDmaRegister(chcrAddress(0), 4) & ChcrBusy);
    EXPECT_FALSE(readDmaRegister(chcrAddress(1), 4) & ChcrBusy);
    // 64 words moved, so MADR advanced by 256 bytes, while the other 64 words remain in the
    // decoder.
    EXPECT_EQ(readDmaRegister(madrAddress(1), 4), 0x20000u + 64 * 4);
    EXPECT_TRUE(readDmaRegister(DicrAddress, 4) & dicrFlag(1));
    EXPECT_TRUE(dmaInterrupt());
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(busRead(0x20000 + 4 * i, 4), 0xC210C210u) << i;
    EXPECT_EQ(busRead(0x20000 + 4 * 64, 4), 0u) << "nothing beyond the word count";
    EXPECT_EQ(machine.mdec.mdec_output_read, 64u);
    // Bit 31 stays clear because output remains, and bit 27 stays set because output is enabled.
    EXPECT_EQ(status() & 0x88000000, 0x08000000u) << "64 words still waiting";
}

// Channel 0 offers the output to channel 1 only after its last word, so the second decode
// command of one transfer discards what the first produced.
TEST_F(MdecDmaTest, SecondDecodeInOneTransferDiscardsTheFirstOutput) {
    // One block of 128 words: exactly one 15-bit macroblock.
    runDmaChannel(1, 0x20000, 0x00010080, BlockStart);
    const std::vector<uint32_t> macroblock = packHalfwords(flatMacroblock());
    std::vector<uint32_t> input;
    for (uint32_t command : {DecodeCommand | Depth24, DecodeCommand | Depth15 | SetBit15}) {
        input.push_back(command | uint32_t(macroblock.size()));
        input.insert(input.end(), macroblock.begin(), macroblock.end());
    }
    putWords(0x10000, input);
    runDmaChannel(0, 0x10000, 0x00010000 | uint32_t(input.size()), BlockStart);
    EXPECT_FALSE(readDmaRegister(chcrAddress(1), 4) & ChcrBusy);
    // A 24-bit grey macroblock would give 0x80808080, so 0xC210C210 in every word shows that only
    // the second command's output reached memory.
    for (uint32_t i = 0; i < 128; ++i)
        ASSERT_EQ(busRead(0x20000 + 4 * i, 4), 0xC210C210u) << i;
}

TEST_F(MdecDmaTest, ControlResetCancelsAPendingChannelOneTransfer) {
    busWrite(DicrAddress, DicrMasterEnable | dicrEnable(1), 4);
    // Channel 1 waits for 64 words, and the reset write then clears its pending claim on the
    // decoder's output.
    runDmaChannel(1, 0x20000, 0x00010040, BlockStart);
    control(0x80000000);
    EXPECT_FALSE(machine.dma.mdec_out_pending);
    decode(Depth15, flatMacroblock());
    EXPECT_TRUE(readDmaRegister(chcrAddress(1), 4) & ChcrBusy) << "busy bit kept";
    EXPECT_FALSE(readDmaRegister(DicrAddress, 4) & dicrFlag(1));
    EXPECT_FALSE(dmaInterrupt());
    // Memory after the reset holds zero, so a zero here means no word was stored.
    EXPECT_EQ(busRead(0x20000, 4), 0u) << "nothing moved";
}

TEST_F(MdecDmaTest, DataPortStoreCompletesAPendingTransfer) {
    // No channel 0 transfer runs here: the macroblock goes in through CPU stores to the data port,
    // and the last of those stores completes the pending channel 1 transfer.
    runDmaChannel(1, 0x20000, 0x00010080, BlockStart);
    decode(Depth15 | SetBit15, flatMacroblock());
    EXPECT_FALSE(readDmaRegister(chcrAddress(1), 4) & ChcrBusy);
    EXPECT_EQ(busRead(0x20000 + 4 * 127, 4), 0xC210C210u);
}

} // namespace
