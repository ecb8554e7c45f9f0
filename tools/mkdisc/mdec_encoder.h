#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

// Pictures encoded the way a video file carries them for the MDEC: 16 x 16 macroblocks
// (Cr, Cb, Y1-Y4) in columns, each block a forward DCT, quantised with the JPEG example
// tables, in scan order, run-length coded and closed with an end-of-block code unless its
// last coded coefficient is at scan position 63, which ends a block by itself. With it our
// own decoding of such a stream in the MDEC's integer arithmetic, as a check on the encoder.

using Rgb = std::array<uint8_t, 3>;

// Width and height are multiples of 16; pixels row by row from the top left.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

constexpr uint16_t MdecEndOfBlock = 0xFE00;
// The quantiser scale of a block: bits 10-15 of its DC code.
constexpr int MdecMaxQuantScale = 63;
// Decode command with 15-bit output and bit 15 set; the stream's word count goes in bits 0-15.
constexpr uint32_t MdecDecodeCommand15Bit = 0x20000000u | 3u << 27 | 1u << 25;
// Words of the set-quant (luma then chroma) and set-IDCT command parameters.
constexpr size_t MdecTableWords = 32;

using MdecBlock = std::array<double, 64>;

// The DCT coefficients of every block of the picture, in stream order.
std::vector<MdecBlock> transformMdecPicture(const RgbPicture& picture);

// The stream of the transformed blocks at quant_scale (1-63), filled with end-of-block codes
// to whole 32-word DMA blocks.
std::vector<uint16_t> quantiseMdecBlocks(const std::vector<MdecBlock>& blocks, int quant_scale);

struct MdecFit {
    int quant_scale = 0;
    std::vector<uint16_t> stream;
};

// The picture at the smallest quantiser scale whose stream takes at most max_bytes; none when
// even the largest scale does not fit.
std::optional<MdecFit> encodeMdecPictureToFit(const RgbPicture& picture, size_t max_bytes);

RgbPicture decodeMdecPicture(const std::vector<uint16_t>& stream, int width, int height);

// The tables a program loads into the MDEC before decoding our streams: the quantiser
// tables in scan order, four bytes a word, and the IDCT basis, two halfwords a word.
std::array<uint32_t, MdecTableWords> mdecQuantTableWords();
std::array<uint32_t, MdecTableWords> mdecIdctTableWords();

// Halfwords two to a word, the first in the low half.
std::vector<uint32_t> mdecStreamWords(const std::vector<uint16_t>& stream);

double picturePsnr(const RgbPicture& a, const RgbPicture& b);

bool writePpm(const char* path, const RgbPicture& picture);

// `const uint32_t name[N] = {...};` in C, eight words a line.
void writeCWords(FILE* file, const char* name, const uint32_t* words, size_t count);
