/*
 * Converts the part of VRAM the display shows into an RGBA picture: the display mode gives width,
 * height and colour depth, and each displayed row, starting at the display start and wrapping at
 * the bottom of VRAM, is converted either pixel by pixel from 15-bit colour or byte by byte as
 * packed 24-bit colour.
 */
#include "host/output_image.h"

#include "cpu/machine.h"

namespace {
constexpr uint32_t DisplayModeWidths[4] = {256, 320, 512, 640};
constexpr uint32_t Mode368Bit = 1u << 6;
constexpr uint32_t Mode480LinesBit = 1u << 2;
constexpr uint32_t ModeInterlaceBit = 1u << 5;
constexpr uint32_t Mode24BitBit = 1u << 4;
constexpr uint32_t VramRowBytes = VramWidth * 2;

// One 15-bit row: columns wrap at the VRAM width.
void convertRow15(const uint16_t* row, uint32_t start_x, uint32_t width, uint8_t* out) {
    for (uint32_t c = 0; c < width; ++c, out += 4)
        convertPixel15(row[(start_x + c) % VramWidth], out);
}

// One 24-bit row: three bytes per pixel from the row seen as 2,048 little-endian bytes,
// each byte offset wrapping on its own.
void convertRow24(const uint16_t* row, uint32_t start_x, uint32_t width, uint8_t* out) {
    auto byteAt = [row](uint32_t offset) {
        offset %= VramRowBytes;
        return static_cast<uint8_t>(row[offset / 2] >> (8 * (offset % 2)));
    };
    for (uint32_t c = 0; c < width; ++c, out += 4) {
        // start_x counts 16-bit units, so it starts at byte 2 * start_x, and each pixel takes 3
        // bytes; with start_x 10 and c 2 the bytes are 26, 27 and 28: low and high of row[13],
        // then low of row[14].
        const uint32_t offset = 2 * start_x + 3 * c;
        out[0] = byteAt(offset);
        out[1] = byteAt(offset + 1);
        out[2] = byteAt(offset + 2);
        out[3] = 255;
    }
}
} // namespace

DisplaySize displaySize(uint32_t display_mode) {
    // Bit 6 overrides bits 0-1: mode 0x01 gives 320, mode 0x41 gives 368.
    const uint32_t width = (display_mode & Mode368Bit) ? 368 : DisplayModeWidths[display_mode & 3];
    // Either bit alone still gives 240 lines.
    const bool tall = (display_mode & Mode480LinesBit) && (display_mode & ModeInterlaceBit);
    return {width, tall ? 480u : 240u};
}

void convertDisplay(OutputImage& image) {
    const Gpu& gpu = machine.gpu;
    const DisplaySize size = displaySize(gpu.display_mode);
    const bool depth24 = gpu.display_mode & Mode24BitBit;
    image.width = size.width;
    image.height = size.height;
    for (uint32_t r = 0; r < size.height; ++r) {
        const uint16_t* row = gpu.vram + ((gpu.display_start_y + r) % VramHeight) * VramWidth;
        uint8_t* out = image.rgba + r * size.width * 4;
        if (depth24)
            convertRow24(row, gpu.display_start_x, size.width, out);
        else
            convertRow15(row, gpu.display_start_x, size.width, out);
    }
}
