#pragma once
#include <cstdint>

constexpr uint32_t MdecParamCapacity = 131'072;  // a command takes at most 65,535 words
constexpr uint32_t MdecOutputCapacity = 262'144; // words of one decode command's output
constexpr uint32_t MdecTableSize = 64;

// The motion decoder: run-length coded DCT blocks in, 16x16 RGB macroblocks out.
struct Mdec {
    uint32_t current_command = 0;
    uint32_t param_words[MdecParamCapacity] = {};
    uint32_t received_words = 0;
    uint32_t expected_words = 0;
    // Quantisation tables in coefficient scan order; all 1 after reset.
    uint8_t luma_quant[MdecTableSize] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t chroma_quant[MdecTableSize] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                           1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                           1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                           1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // IDCT matrix T, T[a][b] = entry 8a + b.
    int16_t idct_scale[MdecTableSize] = {};
    uint32_t mdec_output[MdecOutputCapacity] = {};
    uint32_t mdec_output_count = 0;
    uint32_t mdec_output_read = 0;
    bool data_in_enable = false;  // control bit 30
    bool data_out_enable = false; // control bit 29
};

constexpr uint32_t MdecDataAddress = 0x1F801820;    // command/parameters, output data
constexpr uint32_t MdecControlAddress = 0x1F801824; // control, status

// One command or parameter word; DMA channel 0 calls it for every word it moves.
void mdecAcceptWord(uint32_t word);
void mdecWriteData(uint32_t word);
void mdecWriteControl(uint32_t value);
uint32_t mdecReadData();
uint32_t mdecReadStatus();

// The parameter words of a decode command read as halfwords, the low half of each word first.
struct MdecHalfwords {
    const uint32_t* words;
    uint32_t position; // halfword index
    uint32_t end;

    bool empty() const { return position >= end; }
    uint32_t peek() const { return (words[position >> 1] >> (16 * (position & 1))) & 0xFFFF; }
    uint32_t take();
};

// The decoder's two stages, also callable on their own.
// Run-length decoding of one block (after any 0xFE00 filler) into 64 coefficients in natural
// order. The block ends at an end code 0xFE00, right after its coefficient at scan position
// 63, or at a run past 63 (whose halfword is consumed). False when the stream is used up
// before the block starts.
bool mdecDecodeCoefficients(MdecHalfwords& in, const uint8_t quant[64], int32_t coefficients[64]);
// One 8x8 block through the two-pass integer IDCT with the current idct_scale:
// coefficients in natural order (8a + b) in, pixels -128..127 (row y, column x) out.
void mdecInverseTransform(const int32_t coefficients[64], int32_t out[64]);
