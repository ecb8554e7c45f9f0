/*
 * Builds GP0 command words and sends them to the GPU, and reads VRAM directly for checks.
 */
#pragma once
#include <cstdint>
#include <initializer_list>

#include "cpu/machine.h"
#include "gpu/gpu.h"

// GP0 words for tests and benchmarks.
inline uint32_t vertexWord(int32_t x, int32_t y) {
    // Each coordinate keeps its low 11 bits, so -1 becomes 0x7FF; y goes in bits 16-26.
    return (static_cast<uint32_t>(x) & 0x7FF) | (static_cast<uint32_t>(y) & 0x7FF) << 16;
}

inline void gp0Words(std::initializer_list<uint32_t> words) {
    for (uint32_t word : words)
        gp0Write(word);
}

// GP0 E3h and E4h: the inclusive drawing area.
inline void setDrawingArea(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    gp0Write(0xE3000000 | left | top << 10);
    gp0Write(0xE4000000 | right | bottom << 10);
}

inline void drawAnywhere() {
    setDrawingArea(0, 0, VramWidth - 1, VramHeight - 1);
}

inline uint16_t& vramAt(uint32_t x, uint32_t y) {
    // VRAM is row-major, VramWidth halfwords per row.
    return machine.gpu.vram[y * VramWidth + x];
}
