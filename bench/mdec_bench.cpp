#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cpu/machine.h"
#include "disc/boot.h"
#include "gpu/mdec.h"
#include "support/mdec_cosine.h"

namespace {

constexpr int FrameMacroblocks = (320 / 16) * (240 / 16); // 300
constexpr uint32_t DecodeDepth15 = 0x20000000 | 3u << 27;
constexpr uint32_t DecodeDepth24 = 0x20000000 | 2u << 27;
constexpr uint16_t EndOfBlock = 0xFE00;

void loadTables() {
    // The DCT basis; a quantisation table that grows with frequency, as video encoders use.
    mdecAcceptWord(0x60000000);
    int16_t t[64];
    mdecCosineTable(t);
    for (int i = 0; i < 64; i += 2)
        mdecAcceptWord(uint32_t(uint16_t(t[i])) | uint32_t(uint16_t(t[i + 1])) << 16);
    mdecAcceptWord(0x40000001);
    for (int w = 0; w < 32; ++w) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word |= uint32_t(2 + ((w % 16) * 4 + b) / 2) << (8 * b);
        mdecAcceptWord(word);
    }
}

// A frame's coefficient stream: every block a DC value and five AC values at short runs in
// the low frequencies, then the end-of-block code.
std::vector<uint32_t> frameStream() {
    std::vector<uint16_t> h;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525 + 1013904223;
        return (seed >> 8) % range;
    };
    for (int mb = 0; mb < FrameMacroblocks; ++mb)
        for (int block = 0; block < 6; ++block) {
            h.push_back(uint16_t(8 << 10 | ((next(400) - 200) & 0x3FF)));
            for (int ac = 0; ac < 5; ++ac)
                h.push_back(uint16_t(next(3) << 10 | ((next(60) - 30) & 0x3FF)));
            h.push_back(EndOfBlock);
        }
    if (h.size() % 2) h.push_back(EndOfBlock);
    std::vector<uint32_t> words;
    for (size_t i = 0; i < h.size(); i += 2)
        words.push_back(uint32_t(h[i]) | uint32_t(h[i + 1]) << 16);
    return words;
}

// One 320 x 240 frame per iteration, fed word by word as DMA channel 0 does; the counter
// frame_time_per_30th is the time per frame as a share of the 1/30 s a video frame may take.
void decodeFrame(benchmark::State& state, uint32_t command) {
    resetMachine();
    loadTables();
    const std::vector<uint32_t> stream = frameStream();
    for (auto _ : state) {
        mdecAcceptWord(command | uint32_t(stream.size()));
        for (uint32_t w : stream)
            mdecAcceptWord(w);
        benchmark::DoNotOptimize(machine.mdec.mdec_output[machine.mdec.mdec_output_count - 1]);
    }
    if (machine.mdec.mdec_output_count != 0)
        state.counters["output_words"] = double(machine.mdec.mdec_output_count);
    state.counters["frame_time_per_30th"] = benchmark::Counter(
        1.0 / 30, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MdecFrame15(benchmark::State& state) {
    decodeFrame(state, DecodeDepth15);
}
void BM_MdecFrame24(benchmark::State& state) {
    decodeFrame(state, DecodeDepth24);
}
BENCHMARK(BM_MdecFrame15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MdecFrame24)->Unit(benchmark::kMicrosecond);

} // namespace
