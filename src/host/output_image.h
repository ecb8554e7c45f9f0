#pragma once
#include <cstdint>

// The displayed picture as 32-bit pixels, byte order R, G, B, A; width x height pixels
// packed row after row with a stride of width.
constexpr uint32_t OutputImageMaxPixels = 640 * 480;
struct OutputImage {
    uint8_t rgba[OutputImageMaxPixels * 4];
    uint32_t width = 0;
    uint32_t height = 0;
};

struct DisplaySize {
    uint32_t width;
    uint32_t height;
};

// Width 256/320/512/640 by bits 0-1, or 368 with bit 6; 480 lines with bits 2 and 5 set.
DisplaySize displaySize(uint32_t display_mode);

// Converts the display area of VRAM (display start, display mode) into image.
void convertDisplay(OutputImage& image);

// A 15-bit VRAM pixel as 8-bit channels in bytes R, G, B, A of out (bit 15 ignored).
inline void convertPixel15(uint16_t pixel, uint8_t* out) {
    out[0] = static_cast<uint8_t>((pixel & 0x1F) << 3);
    out[1] = static_cast<uint8_t>(((pixel >> 5) & 0x1F) << 3);
    out[2] = static_cast<uint8_t>(((pixel >> 10) & 0x1F) << 3);
    out[3] = 255;
}
