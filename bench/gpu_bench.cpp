#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "cpu/machine.h"
#include "disc/boot.h"
#include "gpu/gpu.h"
#include "support/gpu_commands.h"

namespace {

uint32_t colourWord(std::mt19937& random) {
    return random() & 0xFFFFFF;
}

// VRAM laid out as games do: primitives draw into the upper half (the frame buffers), texture
// pages (page y = 1) and CLUTs live in the lower half.
constexpr uint32_t FrameBufferHeight = 256;

// A random box of the given size inside the frame buffer area.
std::pair<int32_t, int32_t> frameBufferBox(std::mt19937& random, int32_t size) {
    const auto room = [size](uint32_t extent) { return std::max<int32_t>(1, extent - size); };
    return {static_cast<int32_t>(random() % room(VramWidth)),
            static_cast<int32_t>(random() % room(FrameBufferHeight))};
}

uint32_t texturePage(std::mt19937& random, uint32_t depth) {
    return (random() % 16) | 1 << 4 | depth << 7;
}

uint32_t clutAttribute(std::mt19937& random) {
    return (random() % 64) | (480 + random() % 32) << 6;
}

// A reset machine whose drawing area covers VRAM, with random texels (never 0x0000, so every
// covered pixel is drawn) in every texture page and every CLUT row.
void prepareMachine() {
    resetMachine();
    std::mt19937 random(7);
    for (uint16_t& pixel : machine.gpu.vram)
        pixel = static_cast<uint16_t>(random() | 0x0421) & 0x7FFF;
    drawAnywhere();
}

// A vertex anywhere in the size x size box whose top-left corner is (x, y).
std::pair<int32_t, int32_t> randomPoint(std::mt19937& random, int32_t x, int32_t y, int32_t size) {
    return {x + static_cast<int32_t>(random() % size), y + static_cast<int32_t>(random() % size)};
}

uint32_t randomVertex(std::mt19937& random, int32_t x, int32_t y, int32_t size) {
    const auto [px, py] = randomPoint(random, x, y, size);
    return vertexWord(px, py);
}

// Texture coordinates (bits 0-15 of a texture word) for a vertex at (x, y) of a primitive whose
// box starts at (box_x, box_y). Games map textures close to 1:1, so neighbouring pixels read
// neighbouring texels: here the screen position turned a little and scaled by about 1.1. The
// random mapping jumps across the page (and VRAM rows 2 KiB apart) from pixel to pixel.
enum class Mapping { Coherent, Random };

uint32_t textureCoordinates(std::mt19937& random, Mapping mapping, int32_t x, int32_t y,
                            int32_t box_x, int32_t box_y, uint32_t base) {
    if (mapping == Mapping::Random) return random() & 0xFFFF;
    const int32_t dx = x - box_x, dy = y - box_y;
    const uint32_t u = (base + dx + dy / 2) & 0xFF, v = ((base >> 8) + dy - dx / 2) & 0xFF;
    return u | v << 8;
}

// GP0 34h: Gouraud-shaded textured triangle, colour depth from the page attribute.
std::vector<uint32_t> texturedGouraudTriangles(uint32_t depth, int count, int32_t size,
                                               Mapping mapping) {
    std::mt19937 random(11);
    std::vector<uint32_t> words;
    for (int i = 0; i < count; ++i) {
        const auto [x, y] = frameBufferBox(random, size);
        const uint32_t clut = clutAttribute(random);
        const uint32_t page = texturePage(random, depth);
        const uint32_t base = random() & 0xFFFF;
        for (int k = 0; k < 3; ++k) {
            const auto [px, py] = randomPoint(random, x, y, size);
            words.push_back(colourWord(random) | (k == 0 ? 0x34000000 : 0));
            words.push_back(vertexWord(px, py));
            const uint32_t attribute = k == 0 ? clut : k == 1 ? page : 0;
            words.push_back(textureCoordinates(random, mapping, px, py, x, y, base) | attribute
                                                                                          << 16);
        }
    }
    return words;
}

// Pixels the primitives cover: each drawn alone as a flat triangle onto a cleared VRAM.
int64_t coveredPixels(const std::vector<uint32_t>& triangles) {
    int64_t pixels = 0;
    for (size_t i = 0; i < triangles.size(); i += 9) {
        std::memset(machine.gpu.vram, 0, sizeof machine.gpu.vram);
        gp0Write(0x20FFFFFF);
        for (size_t k : {1, 4, 7})
            gp0Write(triangles[i + k]);
        pixels += std::count_if(std::begin(machine.gpu.vram), std::end(machine.gpu.vram),
                                [](uint16_t pixel) { return pixel != 0; });
    }
    return pixels;
}

void BM_TexturedGouraudTriangles(benchmark::State& state) {
    prepareMachine();
    const auto triangles = texturedGouraudTriangles(static_cast<uint32_t>(state.range(0)), 200,
                                                    static_cast<int32_t>(state.range(1)),
                                                    static_cast<Mapping>(state.range(2)));
    const int64_t pixels = coveredPixels(triangles);
    prepareMachine();
    for (auto _ : state) {
        for (uint32_t word : triangles)
            gp0Write(word);
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_second"] =
        benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
// Arguments: colour depth (0 = 4-bit, 1 = 8-bit, 2 = 15-bit), size of the box around the
// vertices, texture mapping (0 = coherent, 1 = random).
BENCHMARK(BM_TexturedGouraudTriangles)
    ->ArgNames({"depth", "box", "random_uv"})
    ->Args({0, 96, 0})
    ->Args({1, 96, 0})
    ->Args({2, 96, 0})
    ->Args({0, 24, 0})
    ->Args({0, 256, 0})
    ->Args({0, 96, 1})
    ->Unit(benchmark::kMicrosecond);

// A busy frame: a few hundred mixed primitives of every kind, as a display list would send.
std::vector<uint32_t> busyFrame() {
    std::mt19937 random(3);
    // Offset 0, then a fill that clears the frame buffers.
    std::vector<uint32_t> words = {0xE5000000, 0x02102030, 0x00000000, 0x010003FF};
    // Every primitive keeps its vertices inside one box of the given size.
    int32_t box_x = 0, box_y = 0;
    uint32_t base = 0;
    const auto newBox = [&](int32_t size) {
        std::tie(box_x, box_y) = frameBufferBox(random, size);
        base = random() & 0xFFFF;
    };
    const auto place = [&](int32_t size) { return randomVertex(random, box_x, box_y, size); };
    const auto placeTextured = [&](int32_t size, uint32_t attribute) {
        const auto [x, y] = randomPoint(random, box_x, box_y, size);
        words.push_back(vertexWord(x, y));
        words.push_back(textureCoordinates(random, Mapping::Coherent, x, y, box_x, box_y, base) |
                        attribute << 16);
    };
    const auto clut = [&] { return clutAttribute(random); };
    for (int i = 0; i < 120; ++i) { // textured Gouraud quads, the bulk of a 3D scene
        const uint32_t page = texturePage(random, random() % 3);
        const bool semi = i % 8 == 0;
        newBox(48);
        words.push_back(colourWord(random) | (semi ? 0x3E000000 : 0x3C000000));
        for (int k = 0; k < 4; ++k) {
            if (k > 0) words.push_back(colourWord(random));
            placeTextured(48, k == 0 ? clut() : k == 1 ? page : 0);
        }
    }
    for (int i = 0; i < 60; ++i) { // flat textured triangles
        newBox(40);
        words.push_back(colourWord(random) | 0x24000000);
        for (int k = 0; k < 3; ++k)
            placeTextured(40, k == 0 ? clut() : k == 1 ? texturePage(random, 0) : 0);
    }
    for (int i = 0; i < 60; ++i) { // untextured flat and Gouraud quads
        newBox(40);
        words.push_back(colourWord(random) | (i % 2 ? 0x38000000 : 0x28000000));
        for (int k = 0; k < 4; ++k) {
            if (k > 0 && i % 2) words.push_back(colourWord(random));
            words.push_back(place(40));
        }
    }
    words.push_back(0xE1000000 | texturePage(random, 0)); // sprites use texpage
    for (int i = 0; i < 120; ++i) {                       // sprites: variable, 8 x 8 and 16 x 16
        const uint32_t command = i % 3 == 0 ? 0x64 : i % 3 == 1 ? 0x74 : 0x7C;
        words.push_back(0x808080 | command << 24);
        newBox(64);
        words.push_back(place(64));
        words.push_back(base | clut() << 16);
        if (command == 0x64) words.push_back(vertexWord(8 + random() % 56, 8 + random() % 56));
    }
    for (int i = 0; i < 40; ++i) { // single lines and a Gouraud polyline
        newBox(100);
        words.push_back(colourWord(random) | 0x40000000);
        words.push_back(place(100));
        words.push_back(place(100));
    }
    words.push_back(colourWord(random) | 0x58000000);
    newBox(200);
    for (int k = 0; k < 12; ++k) {
        if (k > 0) words.push_back(colourWord(random));
        words.push_back(place(200));
    }
    words.push_back(0x55555555);
    return words;
}

void BM_BusyFrame(benchmark::State& state) {
    prepareMachine();
    const auto words = busyFrame();
    for (auto _ : state) {
        for (uint32_t word : words)
            gp0Write(word);
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
