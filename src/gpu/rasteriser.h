#pragma once
#include <cstdint>

// The GPU rasteriser: draws the primitives that the command processor decodes into
// machine.gpu.vram, with the drawing environment of machine.gpu.

// A vertex as the command processor decodes it: screen position with the drawing offset added.
struct RasterVertex {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t u = 0;
    uint8_t v = 0;
};

struct DrawAttributes {
    uint16_t clut = 0; // bits 0-5 CLUT x in units of 16 pixels, bits 6-14 CLUT y
    uint16_t page = 0; // laid out like GP0 E1h: page x/y, semi-transparency mode, colour depth
    bool textured = false;
    bool gouraud = false;
    bool semi_transparent = false;
    bool raw_texture = false;
};

// Colour word: red bits 0-7, green 8-15, blue 16-23 (channel 0, 1, 2).
constexpr uint8_t colourChannel(uint32_t word, int channel) {
    return static_cast<uint8_t>(word >> (8 * channel));
}

// Signed 11-bit fields: vertex coordinates and the drawing offset.
constexpr int32_t signExtend11(uint32_t value) {
    return static_cast<int32_t>(value << 21) >> 21;
}
// Vertex word: x in bits 0-10, y in bits 16-26, each signed.
constexpr int32_t vertexX(uint32_t word) {
    return signExtend11(word);
}
constexpr int32_t vertexY(uint32_t word) {
    return signExtend11(word >> 16);
}

// Shades and writes one pixel: texture window and fetch, modulation, blending, mask bits.
void plotPixel(int32_t x, int32_t y, uint32_t r, uint32_t g, uint32_t b, uint32_t u, uint32_t v,
               const DrawAttributes& attributes);
void drawTriangle(const RasterVertex& first, const RasterVertex& second, const RasterVertex& third,
                  const DrawAttributes& attributes);
// The next four read their parameters from machine.gpu.command_words.
void drawLine(bool gouraud);
void drawRectangle(uint32_t command);
void fillRectangle();
void copyVramRectangle();
