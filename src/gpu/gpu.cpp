#include "gpu/gpu.h"

#include "cpu/machine.h"
#include "gpu/rasteriser.h"

namespace {

constexpr uint32_t PolylineTerminatorMask = 0xF000F000;
constexpr uint32_t PolylineTerminator = 0x50005000;
constexpr uint32_t GpuVersion = 2;

// Command-byte bits of the drawing commands.
constexpr uint32_t RawTextureBit = 0x01;
constexpr uint32_t SemiTransparentBit = 0x02;
constexpr uint32_t TexturedBit = 0x04;
constexpr uint32_t FourVerticesBit = 0x08; // polygons; the polyline bit on lines
constexpr uint32_t GouraudBit = 0x10;

// texpage bits that a textured polygon's page attribute replaces (0-8 and 11).
constexpr uint32_t PolygonPageBits = 0x9FF;
constexpr uint32_t TexpageMask = 0x3FFF;

bool isPolyline(uint32_t command) {
    return (command & 0xE0) == 0x40 && (command & 0x08);
}

uint32_t polygonLength(uint32_t command) {
    const uint32_t n = (command & FourVerticesBit) ? 4 : 3;
    return 1 + n + ((command & TexturedBit) ? n : 0) + ((command & GouraudBit) ? n - 1 : 0);
}

uint32_t rectangleLength(uint32_t command) {
    const bool variable_size = (command & 0x18) == 0;
    return 2 + ((command & TexturedBit) ? 1 : 0) + (variable_size ? 1 : 0);
}

// Words a command needs, by its top byte (polylines are collected separately).
uint32_t commandLength(uint32_t command) {
    if (command == 0x02) return 3;
    if (command < 0x20) return 1;
    if (command < 0x40) return polygonLength(command);
    if (command < 0x60) return (command & GouraudBit) ? 4 : 3;
    if (command < 0x80) return rectangleLength(command);
    if (command < 0xA0) return 4;
    if (command < 0xE0) return 3;
    return 1;
}

// A polygon's words: one colour word per vertex when Gouraud, else only the first;
// vertex i's vertex word at 1 + i x stride and its texture coordinate word right after it.
void drawPolygon(uint32_t command) {
    Gpu& gpu = machine.gpu;
    const uint32_t* words = gpu.command_words;
    const bool textured = command & TexturedBit;
    const bool gouraud = command & GouraudBit;
    const uint32_t count = (command & FourVerticesBit) ? 4 : 3;
    const uint32_t stride = 1 + (textured ? 1 : 0) + (gouraud ? 1 : 0);
    RasterVertex vertices[4];
    for (uint32_t i = 0; i < count; ++i) {
        RasterVertex& vertex = vertices[i];
        const uint32_t colour = words[gouraud ? i * stride : 0];
        const uint32_t position = words[1 + i * stride];
        vertex.x = vertexX(position) + gpu.draw_offset_x;
        vertex.y = vertexY(position) + gpu.draw_offset_y;
        vertex.r = colourChannel(colour, 0);
        vertex.g = colourChannel(colour, 1);
        vertex.b = colourChannel(colour, 2);
        if (textured) {
            const uint32_t texture = words[2 + i * stride];
            vertex.u = static_cast<uint8_t>(texture);
            vertex.v = static_cast<uint8_t>(texture >> 8);
        }
    }
    DrawAttributes attributes;
    attributes.textured = textured;
    attributes.gouraud = gouraud;
    attributes.semi_transparent = command & SemiTransparentBit;
    attributes.raw_texture = command & RawTextureBit;
    if (textured) {
        const uint32_t page = (words[2 + stride] >> 16) & TexpageMask;
        attributes.clut = static_cast<uint16_t>(words[2] >> 16);
        attributes.page = static_cast<uint16_t>(page);
        gpu.texpage = (gpu.texpage & ~PolygonPageBits) | (page & PolygonPageBits);
    } else {
        attributes.page = static_cast<uint16_t>(gpu.texpage);
    }
    drawTriangle(vertices[0], vertices[1], vertices[2], attributes);
    if (count == 4) drawTriangle(vertices[1], vertices[2], vertices[3], attributes);
}

uint32_t sizeOrMaximum(uint32_t size, uint32_t maximum) {
    return size == 0 ? maximum : size;
}

// GP0 A0h-DFh: both directions share the rectangle and the pixel counter.
void startTransfer(bool to_vram) {
    Gpu& gpu = machine.gpu;
    const uint32_t corner = gpu.command_words[1];
    const uint32_t size = gpu.command_words[2];
    gpu.transfer_x = corner & 0x3FF;
    gpu.transfer_y = (corner >> 16) & 0x1FF;
    gpu.transfer_width = sizeOrMaximum(size & 0x3FF, VramWidth);
    const uint32_t height = sizeOrMaximum((size >> 16) & 0x1FF, VramHeight);
    gpu.transfer_index = 0;
    if (to_vram) {
        gpu.write_remaining = gpu.transfer_width * height;
        gpu.vram_write_active = true;
    } else {
        gpu.read_remaining = (gpu.transfer_width * height + 1) / 2;
    }
}

uint16_t& transferPixel(uint32_t index) {
    Gpu& gpu = machine.gpu;
    const uint32_t x = (gpu.transfer_x + index % gpu.transfer_width) % VramWidth;
    const uint32_t y = (gpu.transfer_y + index / gpu.transfer_width) % VramHeight;
    return gpu.vram[y * VramWidth + x];
}

// Out of line: gp0Write runs for every word, and with the commands inlined into it every word
// would save and restore five registers.
[[gnu::noinline]] void executeCommand() {
    Gpu& gpu = machine.gpu;
    const uint32_t word = gpu.command_words[0];
    const uint32_t command = word >> 24;
    if (command == 0x02) return fillRectangle();
    if (command < 0x20) return;
    if (command < 0x40) return drawPolygon(command);
    if (command < 0x60) return drawLine(command & GouraudBit);
    if (command < 0x80) return drawRectangle(command);
    if (command < 0xA0) return copyVramRectangle();
    if (command < 0xC0) return startTransfer(true);
    if (command < 0xE0) return startTransfer(false);
    switch (command) {
    case 0xE1: gpu.texpage = word & TexpageMask; break;
    case 0xE2: gpu.texture_window = word & 0xFFFFF; break;
    case 0xE3:
        gpu.draw_area_left = word & 0x3FF;
        gpu.draw_area_top = (word >> 10) & 0x1FF;
        break;
    case 0xE4:
        gpu.draw_area_right = word & 0x3FF;
        gpu.draw_area_bottom = (word >> 10) & 0x1FF;
        break;
    case 0xE5:
        gpu.draw_offset_x = signExtend11(word);
        gpu.draw_offset_y = signExtend11(word >> 11);
        break;
    case 0xE6:
        gpu.mask_set = word & 1;
        gpu.mask_check = word & 2;
        break;
    default: break;
    }
}

// One word of a CPU-to-VRAM transfer: two pixels, or one when a single pixel is missing.
void writeTransferWord(uint32_t word) {
    Gpu& gpu = machine.gpu;
    const uint32_t count = gpu.write_remaining == 1 ? 1 : 2;
    for (uint32_t j = 0; j < count; ++j) {
        uint16_t& pixel = transferPixel(gpu.transfer_index + j);
        const uint16_t value =
            static_cast<uint16_t>(word >> (16 * j)) | (gpu.mask_set ? 0x8000 : 0);
        if (!(gpu.mask_check && (pixel & 0x8000))) pixel = value;
    }
    gpu.transfer_index += count;
    gpu.write_remaining -= count;
    if (gpu.write_remaining == 0) gpu.vram_write_active = false;
}

// Polyline intake. Flat: (command and colour, start vertex, end vertex) in words 0-2; after a
// segment the end vertex becomes the start. Gouraud: (command and colour 0, vertex 0,
// colour 1, vertex 1) in words 0-3, the layout drawLine reads; after a segment the end colour
// moves into word 0 under the command byte (which keeps bit 25, semi-transparency) and the end
// vertex into word 1, so the next segment starts at the previous end point with its colour.
// Out of line for the same reason as executeCommand.
[[gnu::noinline]] void polylineWord(uint32_t word) {
    Gpu& gpu = machine.gpu;
    uint32_t* words = gpu.command_words;
    if ((word & PolylineTerminatorMask) == PolylineTerminator) {
        gpu.polyline_active = false;
        gpu.command_index = 0;
        return;
    }
    words[gpu.command_index++] = word;
    const bool gouraud = (words[0] >> 24) & GouraudBit;
    if (gpu.command_index < (gouraud ? 4u : 3u)) return;
    drawLine(gouraud);
    if (gouraud) {
        words[0] = (words[0] & 0xFF000000) | (words[2] & 0x00FFFFFF);
        words[1] = words[3];
    } else {
        words[1] = words[2];
    }
    gpu.command_index = 2;
}

void informationRequest(uint32_t request) {
    Gpu& gpu = machine.gpu;
    const auto left_top = [](int32_t x, int32_t y) {
        return (static_cast<uint32_t>(x) & 0x3FF) | ((static_cast<uint32_t>(y) << 10) & 0xFFC00);
    };
    switch (request) {
    case 2: gpu.gpuread_latch = gpu.texture_window; break;
    case 3: gpu.gpuread_latch = left_top(gpu.draw_area_left, gpu.draw_area_top); break;
    case 4: gpu.gpuread_latch = left_top(gpu.draw_area_right, gpu.draw_area_bottom); break;
    case 5:
        gpu.gpuread_latch = (static_cast<uint32_t>(gpu.draw_offset_x) & 0x7FF) |
                            ((static_cast<uint32_t>(gpu.draw_offset_y) << 11) & 0x3FF800);
        break;
    case 7: gpu.gpuread_latch = GpuVersion; break;
    default: break; // 0, 1 and 6 leave the latch as it is
    }
}

// GP1 00h and 01h: end command assembly and a CPU-to-VRAM transfer. Neither ends a polyline
// nor a pending read-back (intended: both outlive these two commands on the console).
void resetCommandState() {
    Gpu& gpu = machine.gpu;
    gpu.command_index = 0;
    gpu.command_length = 0;
    gpu.vram_write_active = false;
}

} // namespace

void gp0Write(uint32_t word) {
    Gpu& gpu = machine.gpu;
    if (gpu.vram_write_active) return writeTransferWord(word);
    if (gpu.polyline_active) return polylineWord(word);
    if (gpu.command_index == 0) {
        const uint32_t command = word >> 24;
        if (isPolyline(command)) {
            gpu.command_words[0] = word;
            gpu.command_index = 1;
            gpu.polyline_active = true;
            return;
        }
        gpu.command_length = commandLength(command);
    }
    gpu.command_words[gpu.command_index++] = word;
    if (gpu.command_index >= gpu.command_length) {
        gpu.command_index = 0;
        executeCommand();
    }
}

void gp1Write(uint32_t word) {
    Gpu& gpu = machine.gpu;
    const uint32_t command = word >> 24;
    switch (command) {
    case 0x00:
        resetCommandState();
        gpu.display_enabled = false;
        gpu.texpage = 0;
        gpu.display_mode = 0;
        gpu.dma_direction = 0;
        break;
    case 0x01: resetCommandState(); break;
    case 0x03: gpu.display_enabled = (word & 1) == 0; break;
    case 0x04: gpu.dma_direction = word & 3; break;
    case 0x05:
        gpu.display_start_x = word & 0x3FE;
        gpu.display_start_y = (word >> 10) & 0x1FF;
        break;
    case 0x08: gpu.display_mode = word & 0xFF; break;
    default:
        if (command >= 0x10 && command <= 0x1F) informationRequest(word & 7);
        break; // 02h, 06h, 07h, 09h-0Fh and 20h-FFh have no effect here
    }
}

uint32_t readGpuData() {
    Gpu& gpu = machine.gpu;
    if (gpu.read_remaining == 0) return gpu.gpuread_latch;
    // An odd pixel count reads one pixel past the rectangle, by the same formula.
    const uint32_t low = transferPixel(gpu.transfer_index);
    const uint32_t high = transferPixel(gpu.transfer_index + 1);
    gpu.transfer_index += 2;
    gpu.read_remaining -= 1;
    return low | high << 16;
}

uint32_t readGpuStatus() {
    const Gpu& gpu = machine.gpu;
    constexpr uint32_t AlwaysSet = 1u << 13 | 7u << 26; // bit 13 and the three ready flags
    const bool interlace = gpu.display_mode & 0x20;
    const bool odd_frame = interlace && (machine.frame_count & 1);
    return (gpu.texpage & 0x7FF) | AlwaysSet | static_cast<uint32_t>(gpu.mask_set) << 11 |
           static_cast<uint32_t>(gpu.mask_check) << 12 | ((gpu.display_mode >> 6) & 1) << 16 |
           (gpu.display_mode & 0x3F) << 17 | static_cast<uint32_t>(!gpu.display_enabled) << 23 |
           static_cast<uint32_t>(gpu.dma_direction != 0) << 25 | (gpu.dma_direction & 3) << 29 |
           static_cast<uint32_t>(odd_frame) << 31;
}
