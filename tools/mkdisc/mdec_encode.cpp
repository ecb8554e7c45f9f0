// The picture of the mdec_decode guest test, encoded the way a video file carries it for
// the MDEC: 16 x 16 macroblocks (Cr, Cb, Y1-Y4) in columns, each block a forward DCT,
// quantised, in scan order, run-length coded and closed with an end-of-block code unless its
// last coded coefficient is at scan position 63, which ends a block by itself.
//
//   quillon-mdec-encode OUT.c SOURCE.ppm EXPECTED.ppm
//
// OUT.c holds the stream and the tables the guest loads; SOURCE.ppm is the picture before
// encoding; EXPECTED.ppm is our own integer decoding of the stream, as 15-bit pixels
// widened by a shift of 3 the way the screenshots show them. The PSNR of that decoding
// against the source is printed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

// Builds a test picture, encodes it into an MDEC stream, decodes that stream again in integer
// arithmetic, and writes the stream with its tables as C source and both pictures as PPM files.
// main runs the steps in order: sourcePixel fills the source, encodePicture converts it to YCbCr
// and passes each 8 x 8 block through encodeBlock into one halfword stream, decodePicture reads
// the stream back block by block through Decoder, and writeProgramData packs the stream, both
// quantiser tables and idctTable into 32-bit words. The encoder, Decoder and the written tables
// all use the same constants.
constexpr int Width = 320;
constexpr int Height = 240;
constexpr int Pixels = Width * Height;
// The quantiser scale of every block (bits 10-15 of its DC code).
constexpr int QuantScale = 2;
constexpr uint16_t EndOfBlock = 0xFE00;
// writeProgramData ORs the stream's word count into this, and main refuses streams of more than
// 0xFFFF words, so the count stays in the low 16 bits.
constexpr uint32_t DecodeCommand15Bit = 0x20000000u | 3u << 27 | 1u << 25;

using Block = std::array<double, 64>;
using Rgb = std::array<uint8_t, 3>;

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

// Orthonormal 8-point DCT basis, frequency a at sample b: the 1/sqrt(8) for a = 0 and the 1/2
// otherwise make each row of the matrix unit length, so its transpose inverts it.
double basis(int a, int b) {
    const double c = a == 0 ? 1.0 / std::sqrt(8.0) : 0.5;
    return c * std::cos((2 * b + 1) * a * std::numbers::pi / 16.0);
}

// T[a][b] at 8a + b, scaled by 2^16 so that the decoder's two passes and its final shift
// by 32 give the orthonormal inverse DCT.
std::array<int16_t, 64> idctTable() {
    std::array<int16_t, 64> table{};
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            table[8 * a + b] = static_cast<int16_t>(std::lround(65536.0 * basis(a, b)));
    return table;
}

// Gradients, a checkerboard of fine texture, a disc and a few bars: smooth areas, sharp
// edges and high frequencies.
Rgb sourcePixel(int x, int y) {
    // Red ramps from 0 at x = 0 to 255 at x = 319 and green likewise down the picture, while blue
    // swings 100 either side of 128.
    double r = x * 255.0 / (Width - 1);
    double g = y * 255.0 / (Height - 1);
    double b = 128 + 100 * std::sin(x / 23.0) * std::cos(y / 17.0);
    const int dx = x - 220, dy = y - 90;
    // Yellow disc of radius 55 centred on (220, 90); the bars, assigned last, win where they
    // overlap it.
    if (dx * dx + dy * dy < 55 * 55) {
        r = 250;
        g = 220;
        b = 40;
    }
    if (x >= 30 && x < 130 && y >= 150 && y < 220) {
        // Squares of 4 x 4 pixels: bit 0 of (x/4) XOR (y/4) flips every 4 pixels in either
        // direction.
        const bool on = ((x / 4) ^ (y / 4)) & 1;
        r = g = b = on ? 230 : 30;
    }
    if (y >= 20 && y < 60 && x >= 20 && x < 180) {
        static constexpr Rgb Bars[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        // (x - 20) / 40 runs 0-3 over x 20-179, four bars 40 pixels wide; x = 100 gives 2, the
        // blue bar.
        const Rgb& bar = Bars[(x - 20) / 40];
        r = bar[0];
        g = bar[1];
        b = bar[2];
    }
    auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return {byte(r), byte(g), byte(b)};
}

// Direct double sum, out[8a + m] = Σ samples[8y + x]·basis(a, y)·basis(m, x), so a is the vertical
// frequency and m the horizontal one, the same pairing Decoder uses for in[8a + m].
Block forwardDct(const Block& samples) {
    Block out{};
    for (int a = 0; a < 8; ++a)
        for (int m = 0; m < 8; ++m) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += samples[8 * y + x] * basis(a, y) * basis(m, x);
            out[8 * a + m] = sum;
        }
    return out;
}

void encodeBlock(const Block& samples, const std::array<int, 64>& quant,
                 std::vector<uint16_t>& stream) {
    const Block coefficients = forwardDct(samples);
    // Codes are 10-bit two's complement, so a value is clamped to -512..511 before masking; -1
    // becomes 0x3FF.
    auto code10 = [](long c) { return static_cast<uint16_t>(std::clamp(c, -512L, 511L) & 0x3FF); };
    // The DC code is the coefficient divided by quant[0] = 2, because the decoder multiplies it
    // back by that entry with no division by 8.
    stream.push_back(
        static_cast<uint16_t>(QuantScale << 10 | code10(std::lround(coefficients[0] / quant[0]))));
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int natural = ScanOrder[k];
        // The decoder computes code·scale·quant/8, so the encoder divides by scale·quant/8. With
        // coefficient 100, quant 11 and scale 2 this gives lround(800 / 22) = 36, and Decoder
        // returns (36·2·11 + 4) / 8 = 99.
        const long c = std::lround(coefficients[natural] * 8.0 / (QuantScale * quant[natural]));
        if (c == 0) {
            // Zeros are not written; their count goes into the top six bits of the next nonzero
            // code. At most 62 zeros can come before a nonzero at k ≥ 1, so the count fits.
            ++run;
            continue;
        }
        stream.push_back(static_cast<uint16_t>(run << 10 | code10(c)));
        run = 0;
    }
    // A nonzero at scan position 63 leaves run at 0, so no code follows it. An all-zero AC part
    // gets only this code after its DC.
    if (run != 0) stream.push_back(EndOfBlock);
}

struct YCbCr {
    std::vector<double> y, cb, cr; // cb and cr at half resolution
};

YCbCr toYCbCr(const std::vector<Rgb>& picture) {
    YCbCr planes{std::vector<double>(Pixels), std::vector<double>(Pixels / 4),
                 std::vector<double>(Pixels / 4)};
    for (int i = 0; i < Pixels; ++i) {
        const double r = picture[i][0], g = picture[i][1], b = picture[i][2];
        planes.y[i] = 0.299 * r + 0.587 * g + 0.114 * b - 128;
        // Index of the pixel's 2 x 2 group in the half-size plane: pixel (5, 3) is i = 965 and
        // lands at 1·160 + 2 = 162.
        const int half = (i / Width / 2) * (Width / 2) + (i % Width) / 2;
        // Each of the four pixels adds a quarter, so the sum is their mean; this needs the planes
        // to start at zero, as the vector constructors leave them.
        planes.cb[half] += (-0.168736 * r - 0.331264 * g + 0.5 * b) / 4;
        planes.cr[half] += (0.5 * r - 0.418688 * g - 0.081312 * b) / 4;
    }
    return planes;
}

Block cut(const std::vector<double>& plane, int plane_width, int left, int top) {
    Block block{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            block[8 * y + x] = plane[(top + y) * plane_width + left + x];
    return block;
}

// Macroblocks go down each 16-pixel column before moving right, 15 to a column over 20 columns.
// Each macroblock gives Cr, Cb, then luma top-left, top-right, bottom-left, bottom-right, and its
// chroma block sits at half the macroblock's coordinates.
std::vector<uint16_t> encodePicture(const std::vector<Rgb>& picture) {
    const YCbCr planes = toYCbCr(picture);
    std::vector<uint16_t> stream;
    for (int column = 0; column < Width / 16; ++column)
        for (int row = 0; row < Height / 16; ++row) {
            const int x = 16 * column, y = 16 * row;
            encodeBlock(cut(planes.cr, Width / 2, x / 2, y / 2), ChromaQuant, stream);
            encodeBlock(cut(planes.cb, Width / 2, x / 2, y / 2), ChromaQuant, stream);
            encodeBlock(cut(planes.y, Width, x, y), LumaQuant, stream);
            encodeBlock(cut(planes.y, Width, x + 8, y), LumaQuant, stream);
            encodeBlock(cut(planes.y, Width, x, y + 8), LumaQuant, stream);
            encodeBlock(cut(planes.y, Width, x + 8, y + 8), LumaQuant, stream);
        }
    // Whole words, and whole 32-word DMA blocks, of end-of-block fill.
    while (stream.size() % 64 != 0)
        stream.push_back(EndOfBlock);
    return stream;
}

// Our own decoding, in the MDEC's integer arithmetic, as a check on the encoder.
struct Decoder {
    // The stream is held by reference and must outlive the Decoder. position carries over between
    // calls, so successive block calls read successive blocks.
    const std::vector<uint16_t>& stream;
    std::array<int16_t, 64> table = idctTable();
    size_t position = 0;

    // Returns the next block as 64 samples in -128..127 in natural order. quant is reordered to
    // scan order because the codes advance k in scan positions.
    std::array<int, 64> block(const std::array<int, 64>& quant_natural) {
        std::array<int, 64> quant{};
        for (int k = 0; k < 64; ++k)
            quant[k] = quant_natural[ScanOrder[k]];
        // End-of-block codes found where a DC code is expected are passed over, so fill words do
        // not start a block.
        while (stream[position] == EndOfBlock)
            ++position;
        std::array<int64_t, 64> in{};
        auto signed10 = [](uint16_t h) {
            return (h & 0x3FF) >= 0x200 ? (h & 0x3FF) - 0x400 : h & 0x3FF;
        };
        const uint16_t first = stream[position++];
        // The scale comes from the DC code's top six bits and applies to every AC code of this
        // block.
        const int q = first >> 10;
        int k = 0;
        int value = signed10(first) * quant[0];
        for (;;) {
            in[ScanOrder[k]] = std::clamp(value, -1024, 1023);
            // Reaching position 63 ends the block without reading another code, which is why
            // encodeBlock writes no end-of-block code in that case.
            if (k == 63) break;
            const uint16_t h = stream[position++];
            if (h == EndOfBlock) break;
            // The code's top six bits are the zeros it skips; a run that carries k past 63 ends
            // the block and its value is dropped.
            k += (h >> 10) + 1;
            if (k > 63) break;
            // Integer division truncates toward zero, so the +4 rounds a positive product to
            // nearest but not a negative one: code -36 at scale 2 and quant 11 gives (-792 + 4) /
            // 8 = -98.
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
                    // Row pass over the frequencies m for column x, which brings the scale to
                    // 2^32.
                    sum += table[8 * m + x] * t;
                }
                out[8 * y + x] =
                    static_cast<int>(std::clamp<int64_t>((sum + (1LL << 31)) >> 32, -128, 127));
            }
        return out;
    }
};

std::vector<Rgb> decodePicture(const std::vector<uint16_t>& stream) {
    std::vector<Rgb> picture(Pixels);
    Decoder decoder{stream};
    // product is a chroma sample times a factor scaled by 65536. The sum is clamped to -128..127,
    // moved to 0..255, and its low three bits are cleared to match a 5-bit component widened by a
    // shift of 3. For example, y = 10 with zero chroma gives 138, which is stored as 136.
    auto channel = [](int y, int64_t product) {
        return static_cast<uint8_t>((std::clamp<int64_t>(y + product / 65536, -128, 127) + 128) >>
                                    3 << 3);
    };
    // Same column-first macroblock order and block order as encodePicture; the two must change
    // together.
    for (int column = 0; column < Width / 16; ++column)
        for (int row = 0; row < Height / 16; ++row) {
            const auto cr = decoder.block(ChromaQuant);
            const auto cb = decoder.block(ChromaQuant);
            std::array<std::array<int, 64>, 4> luma;
            for (auto& y : luma)
                y = decoder.block(LumaQuant);
            for (int i = 0; i < 16; ++i)
                for (int j = 0; j < 16; ++j) {
                    // (i/8)·2 + j/8 picks the luma block in the order it was read. Pixel (9, 3)
                    // reads block 2 at 1·8 + 3 = 11.
                    const int y = luma[(i / 8) * 2 + j / 8][(i % 8) * 8 + j % 8];
                    const int64_t r = cr[(i / 2) * 8 + j / 2], b = cb[(i / 2) * 8 + j / 2];
                    picture[(16 * row + i) * Width + 16 * column + j] = {
                        channel(y, 91881 * r), channel(y, -22524 * b - 46819 * r),
                        channel(y, 116130 * b)};
                }
        }
    return picture;
}

double psnr(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    double squares = 0;
    for (int i = 0; i < Pixels; ++i)
        for (int c = 0; c < 3; ++c)
            squares += (a[i][c] - b[i][c]) * (a[i][c] - b[i][c]);
    // Mean squared error over all three channels of every pixel against a peak of 255; identical
    // pictures give zero error and an infinite result.
    return 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * Pixels)));
}

bool writePpm(const char* path, const std::vector<Rgb>& picture) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", Width, Height);
    // Each Rgb is written as one 3-byte record; success needs every pixel written and fclose to
    // succeed.
    const bool ok = std::fwrite(picture.data(), 3, Pixels, file) == Pixels;
    return std::fclose(file) == 0 && ok;
}

void writeWords(FILE* file, const char* name, const std::vector<uint32_t>& words) {
    std::fprintf(file, "const uint32_t %s[%zu] = {", name, words.size());
    for (size_t i = 0; i < words.size(); ++i)
        std::fprintf(file, "%s0x%08x,", i % 8 ? " " : "\n    ", words[i]);
    std::fprintf(file, "\n};\n");
}

bool writeProgramData(const char* path, const std::vector<uint16_t>& stream) {
    FILE* file = std::fopen(path, "w");
    if (!file) return false;
    std::vector<uint32_t> quant(32);
    for (int k = 0; k < 64; ++k) {
        // Luma goes in words 0-15 and chroma in 16-31, four scan-order entries to a word, with the
        // lowest position in the lowest byte; scan position 5 sits in word 1, bits 8-15.
        quant[k / 4] |= uint32_t(LumaQuant[ScanOrder[k]]) << 8 * (k % 4);
        quant[16 + k / 4] |= uint32_t(ChromaQuant[ScanOrder[k]]) << 8 * (k % 4);
    }
    const auto table = idctTable();
    std::vector<uint32_t> idct(32);
    for (int i = 0; i < 64; ++i)
        idct[i / 2] |= uint32_t(uint16_t(table[i])) << 16 * (i % 2);
    // encodePicture pads to a multiple of 64 halfwords, so halving the size loses nothing.
    std::vector<uint32_t> words(stream.size() / 2);
    for (size_t i = 0; i < stream.size(); ++i)
        words[i / 2] |= uint32_t(stream[i]) << 16 * (i % 2);

    std::fprintf(file, "/* Generated by quillon-mdec-encode. */\n#include <stdint.h>\n\n");
    std::fprintf(file, "const uint32_t mdec_width = %d, mdec_height = %d;\n", Width, Height);
    std::fprintf(file, "const uint32_t mdec_decode_command = 0x%08x;\n",
                 DecodeCommand15Bit | static_cast<uint32_t>(words.size()));
    std::fprintf(file, "const uint32_t mdec_stream_words = %zu;\n", words.size());
    writeWords(file, "mdec_quant", quant);
    writeWords(file, "mdec_idct", idct);
    writeWords(file, "mdec_stream", words);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quillon-mdec-encode OUT.c SOURCE.ppm EXPECTED.ppm\n");
        return 2;
    }
    std::vector<Rgb> source(Pixels);
    for (int i = 0; i < Pixels; ++i)
        source[i] = sourcePixel(i % Width, i / Width);
    const std::vector<uint16_t> stream = encodePicture(source);
    // Checked before anything is written, so an oversized stream leaves no output files.
    if (stream.size() / 2 > 0xFFFF) {
        std::fprintf(stderr, "quillon-mdec-encode: %zu words do not fit one command\n",
                     stream.size() / 2);
        return 1;
    }
    const std::vector<Rgb> expected = decodePicture(stream);
    // Any failure returns status 1, though files written before the failing one stay on disk.
    if (!writeProgramData(argv[1], stream) || !writePpm(argv[2], source) ||
        !writePpm(argv[3], expected)) {
        std::fprintf(stderr, "quillon-mdec-encode: cannot write the output files\n");
        return 1;
    }
    std::printf("%zu stream words, reference decoding PSNR %.2f dB\n", stream.size() / 2,
                psnr(source, expected));
    return 0;
}
