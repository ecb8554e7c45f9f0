/*
 * Emulates the MDEC, the console's image decompressor; all of its state lives in machine.mdec.
 * mdecWriteData passes each word to mdecAcceptWord: a command word sets how many parameter words
 * follow, and once they have all arrived runCommand loads the quantisation or IDCT table or
 * decodes. Decoding reads the parameters as halfwords and turns them into coefficients, then into
 * 8x8 blocks by mdecInverseTransform. Each group of six blocks becomes one 16x16 macroblock of RGB
 * words in mdec_output, which mdecReadData hands out in order. A control write with bit 31 set
 * drops any command and output but keeps the three tables.
 */
#include "gpu/mdec.h"

#include <algorithm>

#include "cpu/machine.h"
#include "system/dma.h"

namespace {

constexpr uint32_t CommandDecode = 1;
constexpr uint32_t CommandSetQuant = 2;
constexpr uint32_t CommandSetIdct = 3;

constexpr uint32_t QuantWordsLuma = 16;
constexpr uint32_t QuantWordsBoth = 32;
constexpr uint32_t IdctWords = 32;

// These command bits, with the depth in bits 27-28, also appear in the status word at bits 23-26.
constexpr uint32_t SetBit15 = 1u << 25;
constexpr uint32_t SignedOutput = 1u << 26;
constexpr uint32_t Depth24 = 2;
constexpr uint32_t Depth15 = 3;

constexpr uint32_t ControlReset = 1u << 31;
constexpr uint32_t ControlDataIn = 1u << 30;
constexpr uint32_t ControlDataOut = 1u << 29;

constexpr uint32_t StatusOutputEmpty = 1u << 31;
constexpr uint32_t StatusReceiving = 1u << 29;
constexpr uint32_t StatusDataIn = 1u << 28;
constexpr uint32_t StatusDataOut = 1u << 27;

constexpr uint16_t Padding = 0xFE00; // filler between blocks and the end-of-block code

constexpr int BlockSize = 64;
// Adding 2^31 before the shift by 32 rounds halves upwards; for example, a sum of 1.5 x 2^32 gives
// 2.
constexpr int64_t Half = int64_t(1) << 31; // rounds the IDCT's 2^32-scaled sums

// JPEG coefficient scan order: scan position to natural position (row 8a + column b).
constexpr uint8_t ZigZag[BlockSize] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

Mdec& mdec() {
    return machine.mdec;
}

uint32_t commandOf(uint32_t word) {
    return word >> 29;
}

uint32_t depthOf(uint32_t command) {
    return (command >> 27) & 3;
}

// A decode gives its word count in the low 16 bits. SetQuant needs 32 words when bit 0 asks for
// both tables, else 16. A word with any other command expects nothing, so the next word is read as
// a command again.
uint32_t parameterCount(uint32_t word) {
    switch (commandOf(word)) {
    case CommandDecode: return word & 0xFFFF;
    case CommandSetQuant: return (word & 1) ? QuantWordsBoth : QuantWordsLuma;
    case CommandSetIdct: return IdctWords;
    default: return 0;
    }
}

bool receiving(const Mdec& m) {
    return m.received_words < m.expected_words;
}

bool outputWaiting(const Mdec& m) {
    return m.mdec_output_read < m.mdec_output_count;
}

// The shift pair copies bit 9 upwards: 0x3FF gives -1 and 0x200 gives -512.
int32_t signExtend10(uint32_t h) {
    return int32_t(h << 22) >> 22;
}

} // namespace

uint32_t MdecHalfwords::take() {
    const uint32_t h = peek();
    ++position;
    return h;
}

// Returns false only when no halfword is left to start a block. A block that is cut short still
// counts as decoded.
bool mdecDecodeCoefficients(MdecHalfwords& in, const uint8_t quant[BlockSize],
                            int32_t coefficients[BlockSize]) {
    while (!in.empty() && in.peek() == Padding)
        ++in.position;
    if (in.empty()) return false;
    std::fill(coefficients, coefficients + BlockSize, 0);
    uint32_t h = in.take();
    const int32_t q = int32_t(h >> 10);
    int32_t c = signExtend10(h);
    int32_t value = c * quant[0];
    int k = 0;
    for (;;) {
        // A scale of 0 stores raw doubled values in natural order, bypassing table and clamp.
        if (q != 0)
            coefficients[ZigZag[k]] = std::clamp(value, -1024, 1023);
        else
            coefficients[k] = c * 2;
        // A full block ends with its last coefficient: encoders write no end code after it.
        if (k == BlockSize - 1 || in.empty()) return true;
        // Each later halfword holds a 6-bit zero run above a 10-bit value. For example, 0x0805
        // moves k from 0 to 3 and stores 5 scaled by q and quant[3].
        h = in.take();
        if (h == Padding) return true;
        k += int(h >> 10) + 1;
        // A run that passes the last position ends the block without storing anything.
        if (k > 63) return true;
        c = signExtend10(h);
        // The table is indexed by the scan position k, not by the natural position.
        value = (c * q * quant[k] + 4) / 8;
    }
}

namespace {

bool decodeBlock(MdecHalfwords& in, const uint8_t quant[BlockSize], int32_t out[BlockSize]) {
    int32_t coefficients[BlockSize];
    if (!mdecDecodeCoefficients(in, quant, coefficients)) return false;
    mdecInverseTransform(coefficients, out);
    return true;
}

struct Rgb {
    int32_t r, g, b;
};

// Signed YCbCr to signed RGB, each channel clamped to -128..127; division truncates.
Rgb toRgb(int32_t y, int32_t cb, int32_t cr) {
    return {std::clamp(y + (91881 * cr) / 65536, -128, 127),
            std::clamp(y + (-22524 * cb - 46819 * cr) / 65536, -128, 127),
            std::clamp(y + (116130 * cb) / 65536, -128, 127)};
}

void emitWord(Mdec& m, uint32_t word) {
    // Words beyond MdecOutputCapacity are dropped without notice.
    if (m.mdec_output_count < MdecOutputCapacity) m.mdec_output[m.mdec_output_count++] = word;
}

// The 16x16 macroblock from its six blocks (Cr, Cb, Y1-Y4), in row order.
void emitMacroblock(Mdec& m, const int32_t blocks[6][BlockSize]) {
    const int32_t* cr = blocks[0];
    const int32_t* cb = blocks[1];
    const uint32_t command = m.current_command;
    // Unless signed output is asked for, adding 128 moves each -128..127 channel into 0..255.
    const uint32_t bias = (command & SignedOutput) ? 0 : 128;
    const bool depth15 = depthOf(command) == Depth15;
    const uint32_t bit15 = (command & SetBit15) ? 0x8000 : 0;
    uint32_t pending = 0; // bytes or pixels gathered towards the next word, lowest first
    int pendingShift = 0;
    auto pack = [&](uint32_t value, int bits) {
        pending |= value << pendingShift;
        pendingShift += bits;
        if (pendingShift == 32) {
            emitWord(m, pending);
            pending = 0;
            pendingShift = 0;
        }
    };
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            // Y1-Y4 cover the top-left, top-right, bottom-left and bottom-right 8x8 quarters; each
            // chroma sample serves 2x2 pixels. For example, pixel (5, 10) reads Y2 at 42 and
            // chroma at 21.
            const int32_t* luma = blocks[2 + (i >> 3) * 2 + (j >> 3)];
            const int chroma = (i >> 1) * 8 + (j >> 1);
            const Rgb p = toRgb(luma[(i & 7) * 8 + (j & 7)], cb[chroma], cr[chroma]);
            const uint32_t r = uint32_t(p.r + int32_t(bias)) & 0xFF;
            const uint32_t g = uint32_t(p.g + int32_t(bias)) & 0xFF;
            const uint32_t b = uint32_t(p.b + int32_t(bias)) & 0xFF;
            if (depth15) {
                // At 15 bits, two pixels fill a word (128 words in all); at 24 bits, 768 bytes
                // fill exactly 192 words, so no partial word is left at the end.
                pack((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | bit15, 16);
            } else {
                pack(r, 8);
                pack(g, 8);
                pack(b, 8);
            }
        }
    }
}

void decodeMacroblocks() {
    Mdec& m = mdec();
    m.mdec_output_count = 0;
    m.mdec_output_read = 0;
    const uint32_t depth = depthOf(m.current_command);
    if (depth != Depth24 && depth != Depth15) return; // 4-bit and 8-bit give no output
    // Each parameter word supplies two halfwords, lowest first.
    MdecHalfwords in{m.param_words, 0, 2 * m.expected_words};
    int32_t blocks[6][BlockSize];
    for (;;) {
        for (int b = 0; b < 6; ++b) {
            const uint8_t* quant = b < 2 ? m.chroma_quant : m.luma_quant;
            // Blocks come in the order Cr, Cb, Y1-Y4. The loop ends only when a block cannot
            // start, which drops any partly built macroblock.
            if (!decodeBlock(in, quant, blocks[b])) return; // an incomplete macroblock is dropped
        }
        emitMacroblock(m, blocks);
    }
}

void runCommand(Mdec& m) {
    switch (commandOf(m.current_command)) {
    case CommandSetQuant:
        // Each word packs four table bytes, lowest first. The chroma table comes from words 16-31
        // and changes only when bit 0 is set.
        for (uint32_t i = 0; i < MdecTableSize; ++i)
            m.luma_quant[i] = uint8_t(m.param_words[i / 4] >> (8 * (i % 4)));
        if (m.current_command & 1)
            for (uint32_t i = 0; i < MdecTableSize; ++i)
                m.chroma_quant[i] = uint8_t(m.param_words[16 + i / 4] >> (8 * (i % 4)));
        break;
    case CommandSetIdct:
        // Each word packs two signed 16-bit entries, lowest first.
        for (uint32_t i = 0; i < MdecTableSize; ++i)
            m.idct_scale[i] = int16_t(m.param_words[i / 2] >> (16 * (i % 2)));
        break;
    case CommandDecode: decodeMacroblocks(); break;
    default: break;
    }
}

} // namespace

// Direct two-pass matrix product in 64 bits with one rounding at the end. Rows and columns of
// coefficients that are all zero contribute exact zeros to every sum, so they are skipped.
void mdecInverseTransform(const int32_t coefficients[64], int32_t out[64]) {
    // T[a*8 + y] is row a of the table. The first pass multiplies down the rows and the second
    // across the columns, so the result is T' x C x T.
    const int16_t* T = mdec().idct_scale;
    bool rowUsed[8] = {};    // row a of the coefficients has a non-zero entry
    bool columnUsed[8] = {}; // column m has one
    for (int i = 0; i < BlockSize; ++i) {
        if (coefficients[i] != 0) {
            rowUsed[i >> 3] = true;
            columnUsed[i & 7] = true;
        }
    }
    int rows[8], columns[8];
    int rowCount = 0, columnCount = 0;
    for (int i = 0; i < 8; ++i) {
        if (rowUsed[i]) rows[rowCount++] = i;
        if (columnUsed[i]) columns[columnCount++] = i;
    }
    // t[m][y] = sum over a of in[a][m] * T[a][y], for the used columns m only
    int64_t t[8][8];
    for (int c = 0; c < columnCount; ++c) {
        const int m = columns[c];
        for (int y = 0; y < 8; ++y) {
            int64_t sum = 0;
            for (int r = 0; r < rowCount; ++r) {
                const int a = rows[r];
                sum += int64_t(coefficients[a * 8 + m]) * T[a * 8 + y];
            }
            t[c][y] = sum;
        }
    }
    // S[y][x] = sum over m of T[m][x] * t[m][y]; out = round(S / 2^32), halves up.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int64_t sum = 0;
            for (int c = 0; c < columnCount; ++c)
                sum += int64_t(T[columns[c] * 8 + x]) * t[c][y];
            // Each result is clamped to -128..127, the range toRgb expects.
            out[y * 8 + x] = int32_t(std::clamp<int64_t>((sum + Half) >> 32, -128, 127));
        }
    }
}

void mdecAcceptWord(uint32_t word) {
    Mdec& m = mdec();
    // A command that expects zero words never reaches runCommand, so a decode with a count of 0
    // produces no output.
    if (!receiving(m)) {
        m.current_command = word;
        m.received_words = 0;
        m.expected_words = parameterCount(word);
        return;
    }
    m.param_words[m.received_words++] = word;
    if (m.received_words == m.expected_words) runCommand(m);
}

void mdecWriteData(uint32_t word) {
    // continueMdecOut runs after every word, so it sees any output that this word has just
    // completed.
    mdecAcceptWord(word);
    continueMdecOut();
}

void mdecWriteControl(uint32_t value) {
    Mdec& m = mdec();
    m.data_in_enable = (value & ControlDataIn) != 0;
    m.data_out_enable = (value & ControlDataOut) != 0;
    // The enable bits change on every control write; only bit 31 resets.
    if (!(value & ControlReset)) return;
    // Reset keeps the three tables.
    m.received_words = 0;
    m.expected_words = 0;
    m.current_command = 0;
    m.mdec_output_count = 0;
    m.mdec_output_read = 0;
    cancelMdecOut();
}

uint32_t mdecReadData() {
    Mdec& m = mdec();
    // Reading past the output returns 0 and leaves the read position where it was.
    return outputWaiting(m) ? m.mdec_output[m.mdec_output_read++] : 0;
}

uint32_t mdecReadStatus() {
    const Mdec& m = mdec();
    uint32_t status = (m.current_command >> 25 & 0xF) << 23;
    if (!outputWaiting(m)) status |= StatusOutputEmpty;
    if (m.data_in_enable) status |= StatusDataIn;
    if (m.data_out_enable && outputWaiting(m)) status |= StatusDataOut;
    // The low 16 bits hold the words still to come minus one; for example, 31 right after a
    // 32-word SetQuant command. They read 0xFFFF when no command is taking words.
    if (receiving(m))
        status |= StatusReceiving | ((m.expected_words - m.received_words - 1) & 0xFFFF);
    else
        status |= 0xFFFF;
    return status;
}
