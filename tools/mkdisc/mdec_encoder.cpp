/*
 * Encodes pictures of any size that is a multiple of 16 into MDEC streams, with the quantiser
 * scale as a parameter, and decodes such streams back in the MDEC's integer arithmetic.
 * transformMdecPicture converts the picture to YCbCr and runs forwardDct once over every block.
 * quantiseMdecBlocks codes those coefficients at one scale, taking each block's table from its
 * place in the macroblock, and encodeMdecPictureToFit repeats that over scales. decodeMdecPicture
 * reads a stream back through Decoder, and the word functions pack the tables and stream into what
 * a program loads.
 */
#include "mdec_encoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Scan position to natural position (JPEG order).
constexpr std::array<int, 64> ScanOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The JPEG example tables in natural order, with the DC entry 2: the MDEC multiplies the
// DC code by it without the division by 8 that the AC codes get.
constexpr std::array<int, 64> LumaQuant = {
    2,  11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> ChromaQuant = {
    2,  18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Cr, Cb and four luma blocks; quantFor relies on this count and on the two chroma blocks coming
// first.
constexpr int BlocksPerMacroblock = 6;
// 64 halfwords fill one 32-word DMA block, the unit the stream is padded to.
constexpr size_t DmaBlockHalfwords = 64;

double basis(int a, int b) {
    const double c = a == 0 ? 1.0 / std::sqrt(8.0) : 0.5;
    return c * std::cos((2 * b + 1) * a * std::numbers::pi / 16.0);
}

// basis(a, b) at 8a + b.
const std::array<double, 64>& basisTable() {
    // Built on the first call and reused, since forwardDct reads it for every block.
    static const std::array<double, 64> table = [] {
        std::array<double, 64> t{};
        for (int i = 0; i < 64; ++i)
            t[i] = basis(i / 8, i % 8);
        return t;
    }();
    return table;
}

// T[a][b] at 8a + b, scaled by 2^16 so that the decoder's two passes and its final shift
// by 32 give the orthonormal inverse DCT.
std::array<int16_t, 64> idctTable() {
    std::array<int16_t, 64> table{};
    for (int i = 0; i < 64; ++i)
        table[i] = static_cast<int16_t>(std::lround(65536.0 * basisTable()[i]));
    return table;
}

// Block 7 gives 7 % 6 = 1, a Cb block, so it uses the chroma table; block 8 gives 2, the first
// luma block.
const std::array<int, 64>& quantFor(size_t block_index) {
    return block_index % BlocksPerMacroblock < 2 ? ChromaQuant : LumaQuant;
}

// Rows first, then columns: the two passes of the separable transform.
MdecBlock forwardDct(const MdecBlock& samples) {
    const std::array<double, 64>& t = basisTable();
    MdecBlock rows{}, out{};
    for (int y = 0; y < 8; ++y)
        for (int m = 0; m < 8; ++m)
            for (int x = 0; x < 8; ++x)
                rows[8 * y + m] += samples[8 * y + x] * t[8 * m + x];
    for (int a = 0; a < 8; ++a)
        for (int m = 0; m < 8; ++m)
            for (int y = 0; y < 8; ++y)
                out[8 * a + m] += rows[8 * y + m] * t[8 * a + y];
    return out;
}

// The scale goes into the DC code's top six bits and divides every AC code, so a coefficient that
// codes as zero at one scale also codes as zero at every larger one.
void quantiseBlock(const MdecBlock& coefficients, const std::array<int, 64>& quant, int scale,
                   std::vector<uint16_t>& stream) {
    auto code10 = [](long c) { return static_cast<uint16_t>(std::clamp(c, -512L, 511L) & 0x3FF); };
    stream.push_back(
        static_cast<uint16_t>(scale << 10 | code10(std::lround(coefficients[0] / quant[0]))));
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int natural = ScanOrder[k];
        const long c = std::lround(coefficients[natural] * 8.0 / (scale * quant[natural]));
        if (c == 0) {
            ++run;
            continue;
        }
        stream.push_back(static_cast<uint16_t>(run << 10 | code10(c)));
        run = 0;
    }
    // Needed only when zeros trail the last nonzero; a nonzero at position 63 ends the block by
    // itself.
    if (run != 0) stream.push_back(MdecEndOfBlock);
}

struct YCbCr {
    std::vector<double> y, cb, cr; // cb and cr at half resolution
};

YCbCr toYCbCr(const RgbPicture& picture) {
    const size_t pixels = picture.pixels.size();
    YCbCr planes{std::vector<double>(pixels), std::vector<double>(pixels / 4),
                 std::vector<double>(pixels / 4)};
    const size_t width = picture.width;
    for (size_t i = 0; i < pixels; ++i) {
        const double r = picture.pixels[i][0], g = picture.pixels[i][1], b = picture.pixels[i][2];
        planes.y[i] = 0.299 * r + 0.587 * g + 0.114 * b - 128;
        // Half-size chroma index of the pixel's 2 x 2 group; even dimensions keep it inside the
        // chroma planes, and the planes start at zero for the quarter sums.
        const size_t half = (i / width / 2) * (width / 2) + (i % width) / 2;
        planes.cb[half] += (-0.168736 * r - 0.331264 * g + 0.5 * b) / 4;
        planes.cr[half] += (0.5 * r - 0.418688 * g - 0.081312 * b) / 4;
    }
    return planes;
}

MdecBlock cut(const std::vector<double>& plane, int plane_width, int left, int top) {
    MdecBlock block{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            block[8 * y + x] = plane[(top + y) * plane_width + left + x];
    return block;
}

// One block of the stream in the MDEC's integer arithmetic: run-length codes to
// coefficients, then the two IDCT passes with the 16.16 table.
struct Decoder {
    // Held by reference; position carries over, so each block call continues where the last one
    // stopped.
    const std::vector<uint16_t>& stream;
    std::array<int16_t, 64> table = idctTable();
    size_t position = 0;

    std::array<int, 64> block(const std::array<int, 64>& quant_natural) {
        std::array<int, 64> quant{};
        for (int k = 0; k < 64; ++k)
            quant[k] = quant_natural[ScanOrder[k]];
        // Fill and extra end-of-block codes where a DC code is expected are passed over.
        while (stream[position] == MdecEndOfBlock)
            ++position;
        std::array<int64_t, 64> in{};
        auto signed10 = [](uint16_t h) {
            return (h & 0x3FF) >= 0x200 ? (h & 0x3FF) - 0x400 : h & 0x3FF;
        };
        const uint16_t first = stream[position++];
        // The scale is read from each block's DC code, so a stream made at any scale from 1 to 63
        // decodes without being told which.
        const int q = first >> 10;
        int k = 0;
        int value = signed10(first) * quant[0];
        for (;;) {
            in[ScanOrder[k]] = std::clamp(value, -1024, 1023);
            if (k == 63) break;
            const uint16_t h = stream[position++];
            if (h == MdecEndOfBlock) break;
            k += (h >> 10) + 1;
            if (k > 63) break;
            // Integer division truncates toward zero, so the +4 rounds only positive products to
            // nearest.
            value = (signed10(h) * q * quant[k] + 4) / 8;
        }
        std::array<int, 64> out{};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int64_t sum = 0;
                for (int m = 0; m < 8; ++m) {
                    int64_t t = 0;
                    for (int a = 0; a < 8; ++a)
                        t += in[8 * a + m] * table[8 * a + y];
                    sum += table[8 * m + x] * t;
                }
                out[8 * y + x] =
                    static_cast<int>(std::clamp<int64_t>((sum + (1LL << 31)) >> 32, -128, 127));
            }
        return out;
    }
};

} // namespace

// Six blocks per macroblock, with macroblocks taken down each column first; a 320 x 240 picture
// gives 20·15·6 = 1800 blocks.
std::vector<MdecBlock> transformMdecPicture(const RgbPicture& picture) {
    const YCbCr planes = toYCbCr(picture);
    const int width = picture.width, height = picture.height;
    std::vector<MdecBlock> blocks;
    for (int column = 0; column < width / 16; ++column)
        for (int row = 0; row < height / 16; ++row) {
            const int x = 16 * column, y = 16 * row;
            blocks.push_back(forwardDct(cut(planes.cr, width / 2, x / 2, y / 2)));
            blocks.push_back(forwardDct(cut(planes.cb, width / 2, x / 2, y / 2)));
            blocks.push_back(forwardDct(cut(planes.y, width, x, y)));
            blocks.push_back(forwardDct(cut(planes.y, width, x + 8, y)));
            blocks.push_back(forwardDct(cut(planes.y, width, x, y + 8)));
            blocks.push_back(forwardDct(cut(planes.y, width, x + 8, y + 8)));
        }
    return blocks;
}

std::vector<uint16_t> quantiseMdecBlocks(const std::vector<MdecBlock>& blocks, int quant_scale) {
    std::vector<uint16_t> stream;
    for (size_t i = 0; i < blocks.size(); ++i)
        quantiseBlock(blocks[i], quantFor(i), quant_scale, stream);
    while (stream.size() % DmaBlockHalfwords != 0)
        stream.push_back(MdecEndOfBlock);
    return stream;
}

std::optional<MdecFit> encodeMdecPictureToFit(const RgbPicture& picture, size_t max_bytes) {
    const std::vector<MdecBlock> blocks = transformMdecPicture(picture);
    // Scales are tried from 1 upward on the same coefficients, so the first that fits is the
    // finest that fits. Each try includes the fill words in its size.
    for (int scale = 1; scale <= MdecMaxQuantScale; ++scale) {
        std::vector<uint16_t> stream = quantiseMdecBlocks(blocks, scale);
        // Each halfword counts as two bytes, and because of the padding a stream that fits is a
        // multiple of 128 bytes.
        if (stream.size() * sizeof(uint16_t) <= max_bytes) return MdecFit{scale, std::move(stream)};
    }
    return std::nullopt;
}

// The stream carries no dimensions, so width and height must match the picture it was made from.
RgbPicture decodeMdecPicture(const std::vector<uint16_t>& stream, int width, int height) {
    RgbPicture picture{width, height, std::vector<Rgb>(size_t(width) * height)};
    Decoder decoder{stream};
    // The clamped sum is moved to 0..255 and its low three bits are cleared, so y = 10 with zero
    // chroma gives 136.
    auto channel = [](int y, int64_t product) {
        return static_cast<uint8_t>((std::clamp<int64_t>(y + product / 65536, -128, 127) + 128) >>
                                    3 << 3);
    };
    for (int column = 0; column < width / 16; ++column)
        for (int row = 0; row < height / 16; ++row) {
            const auto cr = decoder.block(ChromaQuant);
            const auto cb = decoder.block(ChromaQuant);
            std::array<std::array<int, 64>, 4> luma;
            for (auto& y : luma)
                y = decoder.block(LumaQuant);
            for (int i = 0; i < 16; ++i)
                for (int j = 0; j < 16; ++j) {
                    // The luma block is picked in read order, and each chroma sample covers a 2 x
                    // 2 group of pixels.
                    const int y = luma[(i / 8) * 2 + j / 8][(i % 8) * 8 + j % 8];
                    const int64_t r = cr[(i / 2) * 8 + j / 2], b = cb[(i / 2) * 8 + j / 2];
                    picture.pixels[(16 * row + i) * width + 16 * column + j] = {
                        channel(y, 91881 * r), channel(y, -22524 * b - 46819 * r),
                        channel(y, 116130 * b)};
                }
        }
    return picture;
}

std::array<uint32_t, MdecTableWords> mdecQuantTableWords() {
    std::array<uint32_t, MdecTableWords> quant{};
    for (int k = 0; k < 64; ++k) {
        // Luma goes in words 0-15 and chroma in 16-31; scan position k sits in word k/4 at byte k
        // % 4.
        quant[k / 4] |= uint32_t(LumaQuant[ScanOrder[k]]) << 8 * (k % 4);
        quant[16 + k / 4] |= uint32_t(ChromaQuant[ScanOrder[k]]) << 8 * (k % 4);
    }
    return quant;
}

std::array<uint32_t, MdecTableWords> mdecIdctTableWords() {
    const auto table = idctTable();
    std::array<uint32_t, MdecTableWords> idct{};
    for (int i = 0; i < 64; ++i)
        idct[i / 2] |= uint32_t(uint16_t(table[i])) << 16 * (i % 2);
    return idct;
}

std::vector<uint32_t> mdecStreamWords(const std::vector<uint16_t>& stream) {
    // (size + 1) / 2 rounds up, so an odd halfword count leaves the last word's high half zero.
    std::vector<uint32_t> words((stream.size() + 1) / 2);
    for (size_t i = 0; i < stream.size(); ++i)
        words[i / 2] |= uint32_t(stream[i]) << 16 * (i % 2);
    return words;
}

double picturePsnr(const RgbPicture& a, const RgbPicture& b) {
    double squares = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            squares += (a.pixels[i][c] - b.pixels[i][c]) * (a.pixels[i][c] - b.pixels[i][c]);
    // Iterates over a's pixels, so b must have at least as many; identical pictures give an
    // infinite result.
    return 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * a.pixels.size())));
}

bool writePpm(const char* path, const RgbPicture& picture) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
    const size_t pixels = picture.pixels.size();
    // Each Rgb is written as one 3-byte record; success needs every pixel written and fclose to
    // succeed.
    const bool ok = std::fwrite(picture.pixels.data(), 3, pixels, file) == pixels;
    return std::fclose(file) == 0 && ok;
}

void writeCWords(FILE* file, const char* name, const uint32_t* words, size_t count) {
    std::fprintf(file, "const uint32_t %s[%zu] = {", name, count);
    for (size_t i = 0; i < count; ++i)
        std::fprintf(file, "%s0x%08x,", i % 8 ? " " : "\n    ", words[i]);
    std::fprintf(file, "\n};\n");
}
