/*
 * Exercises the GPU model through GP0 and GP1 writes and through GPUREAD and GPUSTAT reads. It
 * covers how many words each GP0 command byte takes, the environment commands and the information
 * latch, the status bits, display control, and what the two GP1 resets clear. It also covers
 * rectangle transfers from CPU to VRAM and back, and polygon and polyline drawing. SetUp resets
 * the machine and most table tests reset again for each case. Results are read from Gpu fields
 * such as command_index, texpage and the drawing area, and from VRAM through vramAt.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cpu/bus.h"
#include "disc/boot.h"
#include "gpu/gpu.h"
#include "support/gpu_commands.h"

namespace {

// gpu() is a short reference to the machine's GPU state.
class GpuTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }
    static Gpu& gpu() { return machine.gpu; }
};

// Writes each command byte, then filler words, checking that command_index counts the words held
// so far and returns to 0 on the last one. For example, 0x2C, a textured quad, takes 9 words, 0x02
// takes 3, and 0xE0-0xFF take one.
TEST_F(GpuTest, CommandLengthsByCommandByte) {
    struct Case {
        uint32_t command;
        uint32_t words;
    } cases[] = {
        {0x00, 1}, {0x01, 1}, {0x02, 3}, {0x03, 1}, {0x1F, 1}, {0x20, 4}, {0x23, 4},  {0x24, 7},
        {0x27, 7}, {0x28, 5}, {0x2C, 9}, {0x30, 6}, {0x34, 9}, {0x38, 8}, {0x3C, 12}, {0x3F, 12},
        {0x40, 3}, {0x43, 3}, {0x44, 3}, {0x50, 4}, {0x57, 4}, {0x60, 3}, {0x62, 3},  {0x64, 4},
        {0x67, 4}, {0x68, 2}, {0x6C, 3}, {0x70, 2}, {0x74, 3}, {0x78, 2}, {0x7C, 3},  {0x7F, 3},
        {0x80, 4}, {0x9F, 4}, {0xA0, 3}, {0xBF, 3}, {0xC0, 3}, {0xDF, 3}, {0xE0, 1},  {0xE1, 1},
        {0xE6, 1}, {0xE7, 1}, {0xFF, 1},
    };
    for (const Case& c : cases) {
        resetMachine();
        gp0Write(c.command << 24);
        for (uint32_t held = 1; held < c.words; ++held) {
            // ASSERT ends the whole test at the first wrong count, instead of reporting every
            // later filler word.
            ASSERT_EQ(gpu().command_index, held) << std::hex << "command 0x" << c.command;
            gp0Write(0x00010001);
        }
        EXPECT_EQ(gpu().command_index, 0u) << std::hex << "command 0x" << c.command;
    }
}

// GP0 E2h-E5h store fields that GP1 10h with request 2-5 latches into GPUREAD, and request 7 gives
// 2. Requests 0, 1 and 6 leave the latch as it was, which is 0 after reset. Only bits 0-2 select,
// so 0xA acts as 2.
TEST_F(GpuTest, EnvironmentCommandsAndInformationRequests) {
    struct Case {
        const char* name;
        uint32_t gp0;
        uint32_t request; // GP1 10h bits 0-2
        uint32_t latch;
    } cases[] = {
        {"texture window keeps 20 bits", 0xE2FFFFFF, 2, 0xFFFFF},
        {"drawing area top-left", 0xE3012345, 3, 0x12345},
        {"drawing area bottom-right", 0xE4FFFFFF, 4, 0x7FFFF},
        {"offset x -1024", 0xE5000400, 5, 0x400},
        {"offset y -1", 0xE53FF800, 5, 0x3FF800},
        {"version", 0xE0000000, 7, 2},
        {"request 0 keeps the latch", 0xE2000123, 0, 0},
        {"request 1 keeps the latch", 0xE2000123, 1, 0},
        {"request 6 keeps the latch", 0xE2000123, 6, 0},
        {"only bits 0-2 select", 0xE2000123, 0xA, 0x123},
    };
    for (const Case& c : cases) {
        resetMachine();
        gp0Write(c.gp0);
        gp1Write(0x10000000 | c.request);
        EXPECT_EQ(readGpuData(), c.latch) << c.name;
    }
    resetMachine();
    // The x offset is 11-bit signed, so 0x400 is -1024. The y offset sits in bits 11-21, so
    // 0xE53FF800 carries y 0x7FF, which is -1, and x 0.
    gp0Write(0xE5000400);
    EXPECT_EQ(gpu().draw_offset_x, -1024);
    EXPECT_EQ(gpu().draw_offset_y, 0);
    gp0Write(0xE53FF800);
    EXPECT_EQ(gpu().draw_offset_x, 0);
    EXPECT_EQ(gpu().draw_offset_y, -1);
    // E1h keeps 14 bits of texpage (0xFFFFFF gives 0x3FFF), and E6h bits 0 and 1 set mask_set and
    // mask_check.
    gp0Words({0xE1FFFFFF, 0xE6000003});
    EXPECT_EQ(gpu().texpage, 0x3FFFu);
    EXPECT_TRUE(gpu().mask_set && gpu().mask_check);
}

// Cases start from the reset value 0x1C802000. Texpage bits 0-10 and the mask bits 11-12 show
// directly, and GP1 03h with 0 clears bit 23. GP1 08h with 0x7F fills bits 16-22. DMA direction 1
// or 2 sets bits 29-30 together with bit 25, hence 0x3E802000 and 0x5E802000.
TEST_F(GpuTest, StatusRegister) {
    EXPECT_EQ(busRead(Gp1Address, 4), 0x1C802000u);
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> gp0, gp1;
        uint32_t status;
    } cases[] = {
        {"texpage bits 0-10", {0xE1003FFF}, {}, 0x1C8027FF},
        {"mask bits", {0xE6000003}, {}, 0x1C801800 | 0x2000},
        {"display enabled", {}, {0x03000000}, 0x1C002000},
        {"display mode 368 and bits 0-5", {}, {0x0800007F}, 0x1CFF2000},
        {"dma direction 2", {}, {0x04000002}, 0x5E802000},
        {"dma direction 1", {}, {0x04000001}, 0x3E802000},
    };
    for (const Case& c : cases) {
        resetMachine();
        for (uint32_t word : c.gp0)
            gp0Write(word);
        for (uint32_t word : c.gp1)
            gp1Write(word);
        EXPECT_EQ(readGpuStatus(), c.status) << c.name;
    }
}

// Bit 31 stays 0 while GP1 08h leaves bit 5 clear; with 0x20 it follows the low bit of
// frame_count.
TEST_F(GpuTest, StatusBit31FollowsOddFramesOnlyWhenInterlaced) {
    for (uint64_t frame = 0; frame < 4; ++frame) {
        machine.frame_count = frame;
        gp1Write(0x08000000);
        EXPECT_EQ(readGpuStatus() >> 31, 0u) << frame;
        gp1Write(0x08000020);
        EXPECT_EQ(readGpuStatus() >> 31, frame & 1) << frame;
    }
}

// GP1 05h drops bit 0 of x, leaving 0x3FE, and keeps 9 bits of y. GP1 08h keeps 8 bits. GP1 03h
// enables the display when bit 0 is 0.
TEST_F(GpuTest, DisplayControl) {
    gp1Write(0x05FFFFFF);
    EXPECT_EQ(gpu().display_start_x, 0x3FEu);
    EXPECT_EQ(gpu().display_start_y, 0x1FFu);
    gp1Write(0x08FFFFFF);
    EXPECT_EQ(gpu().display_mode, 0xFFu);
    gp1Write(0x03000000);
    EXPECT_TRUE(gpu().display_enabled);
    gp1Write(0x03000001);
    EXPECT_FALSE(gpu().display_enabled);
}

// GP1 01h leaves texpage and the display mode alone. GP1 00h returns the status to its reset value
// apart from bits 11-12, which E6h set, and keeps the texture window, drawing area and offset.
TEST_F(GpuTest, ResetsKeepTheDrawingEnvironment) {
    gp0Words({0xE1000FFF, 0xE2012345, 0xE3000401, 0xE4000802, 0xE5000003, 0xE6000003});
    gp1Write(0x03000000);
    gp1Write(0x08000012);
    gp1Write(0x04000002);
    gp1Write(0x01000000);
    EXPECT_EQ(gpu().texpage, 0xFFFu);
    EXPECT_EQ(gpu().display_mode, 0x12u);
    gp1Write(0x00000000);
    EXPECT_EQ(readGpuStatus(), 0x1C802000u | 0x1800);
    EXPECT_EQ(gpu().texture_window, 0x12345u);
    EXPECT_EQ(gpu().draw_area_left, 1);
    EXPECT_EQ(gpu().draw_area_right, 2);
    EXPECT_EQ(gpu().draw_offset_x, 3);
}

// GP1 00h and 01h both drop a half-received command and an unfinished CPU-to-VRAM write, so the
// E1h that follows acts as a command. A started polyline and a pending VRAM read survive either
// reset.
TEST_F(GpuTest, ResetsEndCommandsAndWritesButNotPolylinesOrReadBack) {
    for (uint32_t reset : {0x00000000u, 0x01000000u}) {
        resetMachine();
        gp0Words({0x20000000, 0x00000000}); // half a polygon
        gp1Write(reset);
        gp0Write(0xE1000005);
        EXPECT_EQ(gpu().texpage, 5u) << reset;

        // A 2 x 2 write at (0, 0) takes 0xE1000007 as pixels: 0x0007 at (0, 0) and 0xE100 at (1,
        // 0). The reset then stops the write before row 1.
        gp0Words({0xA0000000, 0, 0x00020002, 0xE1000007}); // 2 of 4 pixels
        EXPECT_EQ(vramAt(1, 0), 0xE100u);
        gp1Write(reset);
        gp0Write(0xE1000006);
        EXPECT_EQ(gpu().texpage, 6u) << reset;
        EXPECT_EQ(vramAt(0, 1), 0u);

        // A 4 x 1 read leaves 2 words pending, then 0x48000000 opens a polyline; the reset leaves
        // both in place.
        gp0Words({0xC0000000, 0, 0x00010004, 0x48000000});
        gp1Write(reset);
        EXPECT_TRUE(gpu().polyline_active) << reset;
        EXPECT_EQ(gpu().read_remaining, 2u) << reset;
    }
}

// Each case sends two pixels per word, low half first. A 3 x 1 rectangle needs 2 words and drops
// the upper half of the second, 3 x 3 needs 5, and a size of 0 means 1024 x 512.
TEST_F(GpuTest, CpuToVramTransfers) {
    struct Case {
        const char* name;
        uint32_t corner, size, words;
    } cases[] = {
        {"3 x 1 drops the upper half of the second word", 0x00050010, 0x00010003, 2},
        {"2 x 2", 0x00000000, 0x00020002, 2},
        {"3 x 3", 0x00000000, 0x00030003, 5},
        {"size 0 is 1024 x 512", 0x00000000, 0x00000000, 1024 * 512 / 2},
    };
    for (const Case& c : cases) {
        resetMachine();
        gp0Words({0xA0000000, c.corner, c.size});
        EXPECT_TRUE(gpu().vram_write_active) << c.name;
        // Pixel p carries p + 1 in bits 0-14, and bit 15 when p is odd.
        for (uint32_t i = 0; i < c.words; ++i)
            gp0Write((0x8000 | ((2 * i + 2) & 0x7FFF)) << 16 | ((2 * i + 1) & 0x7FFF));
        EXPECT_FALSE(gpu().vram_write_active) << c.name;
        // A size field of 0 stands for the full width 1024 or height 512.
        const uint32_t width = c.size & 0x3FF ? c.size & 0x3FF : 1024;
        const uint32_t height = c.size >> 16 ? c.size >> 16 : 512;
        // Samples about 64 pixels spread over the rectangle, with a step of at least 1 for small
        // ones.
        for (uint32_t i = 0; i < width * height; i += std::max(1u, width * height / 64)) {
            const uint32_t x = (c.corner & 0x3FF) + i % width, y = (c.corner >> 16) + i / width;
            // The value the writer loop placed at pixel index i.
            const uint32_t expected = ((i + 1) & 0x7FFF) | (i % 2 ? 0x8000 : 0);
            EXPECT_EQ(vramAt(x, y), expected) << c.name << " pixel " << i;
        }
        // The pixel just right of row 0 must stay 0, so a dropped upper half is not written past
        // the rectangle.
        const uint32_t after_x = (c.corner & 0x3FF) + width;
        if (after_x < 1024) {
            EXPECT_EQ(vramAt(after_x, c.corner >> 16), 0u) << c.name;
        }
    }
}

// E6h bit 0 makes written pixels gain bit 15, and the 2 x 2 rectangle at (1023, 511) wraps to x 0
// and y 0. Words that look like GP0 commands are taken as pixels, so texpage stays 0. For example,
// 0xE1000000 gives 0x8000 at (1023, 511) and 0xE100 at (0, 511).
TEST_F(GpuTest, CpuToVramWrapsMasksAndTakesCommandsAsPixels) {
    gp0Words({0xE6000001, 0xA0000000, 0x01FF03FF, 0x00020002});
    gp0Words({0xE1000000, 0x00000001});
    EXPECT_EQ(vramAt(1023, 511), 0x8000u);
    EXPECT_EQ(vramAt(0, 511), 0xE100u);
    EXPECT_EQ(vramAt(1023, 0), 0x8001u);
    EXPECT_EQ(vramAt(0, 0), 0x8000u);
    EXPECT_EQ(gpu().texpage, 0u);

    // E6h with only bit 1 turns the set bit off and mask checking on, so 0x5678 is not stored over
    // the 0x8000 pixel at (1023, 511).
    gp0Words({0xE6000002, 0xA0000000, 0x01FF03FF, 0x00010002, 0x12345678});
    EXPECT_EQ(vramAt(1023, 511), 0x8000u) << "mask_check keeps a pixel with bit 15";
    vramAt(5, 5) = 0x7FFF;
    // A 1 x 1 write takes the low half of 0xFFFF0001. (5, 5) lacks bit 15, so 0x0001 replaces it.
    gp0Words({0xA0000000, 0x00050005, 0x00010001, 0xFFFF0001});
    EXPECT_EQ(vramAt(5, 5), 0x0001u) << "mask_check writes a pixel without bit 15";
}

TEST_F(GpuTest, VramToCpuTransfers) {
    // Pixel i of a rectangle at (1022, 511), wrapping both ways, holds 0x100 + i.
    const auto fill = [](uint32_t width) {
        for (uint32_t i = 0; i < 8; ++i)
            vramAt((1022 + i % width) % 1024, (511 + i / width) % 512) = 0x100 + i;
    };
    fill(3);
    // Latches request 7, so GPUREAD gives 2 once the read is used up.
    gp1Write(0x10000007);
    // A 3 x 1 read at (1022, 511) takes 2 words. The second word's upper half is pixel index 3,
    // read from (1022, 0), one row down with wrap, where fill(3) stored 0x103.
    gp0Words({0xC0000000, 0x01FF03FE, 0x00010003});
    EXPECT_EQ(gpu().read_remaining, 2u);
    EXPECT_EQ(readGpuData(), 0x01010100u);
    EXPECT_EQ(readGpuData(), 0x01030102u) << "the fourth pixel continues the formula";
    EXPECT_EQ(readGpuData(), 2u) << "then the latch";

    fill(4);
    // A 4 x 2 read gives 4 words, read here at the GP0 address. After them, readGpuData returns
    // the latch again.
    gp0Words({0xC0000000, 0x01FF03FE, 0x00020004});
    for (uint32_t expected : {0x01010100u, 0x01030102u, 0x01050104u, 0x01070106u})
        EXPECT_EQ(busRead(Gp0Address, 4), expected);
    EXPECT_EQ(readGpuData(), 2u);

    // A size of 0 reads all of VRAM, 1024 x 512 pixels or 262,144 words.
    gp0Words({0xC0000000, 0, 0});
    EXPECT_EQ(gpu().read_remaining, 1024u * 512 / 2);
}

TEST_F(GpuTest, PolygonDecodesVerticesColoursAndTexturePage) {
    drawAnywhere();
    // Drawing offset x 2 and y 3 (y in bits 11-21), plus E1h bit 9, which the textured polygon
    // below keeps.
    gp0Words({0xE5000000 | 2 | 3 << 11, 0xE1000200});
    // Flat untextured triangle around (4, 5) after the offset; vertex 0x07FF07FF is (-1, -1).
    gp0Words({0x20102030, 0x07FF07FF, vertexWord(8, -1), vertexWord(-1, 8)});
    // Colour 0x102030 is r 0x30, g 0x20, b 0x10; each drops 3 bits, giving 6 | 4 << 5 | 2 << 10.
    EXPECT_EQ(vramAt(4, 5), 6 | 4 << 5 | 2 << 10);
    // (-1, -1) plus the offset (2, 3) is (1, 2), the first vertex.
    EXPECT_EQ(vramAt(1, 2), 6 | 4 << 5 | 2 << 10) << "top-left corner drawn";

    // Gouraud quad: colours per vertex; both triangles drawn.
    gp0Words({0xE5000000, 0x38000000 | 0xF8, vertexWord(100, 100), 0xF8, vertexWord(110, 100), 0xF8,
              vertexWord(100, 110), 0xF8, vertexWord(110, 110)});
    // E5000000 cleared the offset; each vertex's red 0xF8 becomes 31 after dropping 3 bits.
    EXPECT_EQ(vramAt(101, 101), 31u);
    EXPECT_EQ(vramAt(109, 109), 31u);

    // Textured: CLUT from the first texture word, page from the second; texpage bits 0-8
    // follow the polygon, bit 9 keeps E1h's value.
    vramAt(64 * 3, 256) = 0x0001;                    // 4-bit texel index 1 at u = 0, page (3, 1)
    vramAt(16 * 2 + 1, 7) = 0x7C00 | 1;              // CLUT (2, 7) entry 1
    // The CLUT x is counted in units of 16 pixels, so CLUT (2, 7) entry 1 is at column 33. Page
    // 0x73 selects x 3 x 64 = 192, y 256, semi-transparency 3 and 4-bit texels. With colour
    // 0x808080 the CLUT value 0x7C01 comes out unchanged.
    const uint32_t clut = 2 | 7 << 6, page = 0x0073; // 4-bit, semi-transparency mode 3
    gp0Words({0x25808080, vertexWord(200, 200), clut << 16, vertexWord(210, 200), page << 16,
              vertexWord(200, 210), 0});
    EXPECT_EQ(vramAt(201, 201), 0x7C01u);
    // 0x273 is the polygon's page bits 0x073 plus bit 9, 0x200, from the earlier E1h.
    EXPECT_EQ(gpu().texpage, 0x0273u);

    // Textured quad 0x2D whose page word holds 0x01FF in its high half. With bit 9 kept from E1h,
    // texpage bits 0-9 read 0x3FF.
    gp0Words({0xE1000200, 0x2D000000, 0, 0x01FF0000, 0, 0x01FF0000, 0, 0, 0, 0});
    EXPECT_EQ(gpu().texpage & 0x3FF, 0x3FFu) << "page attribute 0x1FF keeps the dither bit";
}

TEST_F(GpuTest, FlatPolylineDrawsSegmentsUntilTheTerminator) {
    drawAnywhere();
    // A flat red polyline through (0, 0), (3, 0) and (3, 2): two segments, with (3, 3) left blank.
    gp0Words({0x480000F8, vertexWord(0, 0), vertexWord(3, 0), vertexWord(3, 2)});
    EXPECT_TRUE(gpu().polyline_active);
    gp0Write(0x5FFF5FFF);
    EXPECT_FALSE(gpu().polyline_active);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}})
        EXPECT_EQ(vramAt(x, y), 31u) << x << "," << y;
    EXPECT_EQ(vramAt(3, 3), 0u);
    gp0Write(0xE1000001);
    EXPECT_EQ(gpu().texpage, 1u) << "commands resume after the terminator";
}

TEST_F(GpuTest, PolylineEndedBySecondWordDrawsNothing) {
    drawAnywhere();
    // 0x55555555 in the first vertex's place already counts as the terminator, so no segment is
    // drawn and the next word starts a new command.
    gp0Words({0x48FFFFFF, 0x55555555});
    EXPECT_FALSE(gpu().polyline_active);
    gp0Words({vertexWord(0, 0)}); // a new one-word command
    EXPECT_TRUE(std::all_of(std::begin(machine.gpu.vram), std::end(machine.gpu.vram),
                            [](uint16_t pixel) { return pixel == 0; }));
}

// Colours 0x80, 0x40 and 0x00 along (0, 0)-(2, 0)-(2, 2), blended additively onto empty VRAM. Each
// plotted pixel therefore reads its colour >> 3, summed if plotted twice.
TEST_F(GpuTest, GouraudPolylineStartsEachSegmentAtThePreviousEndColour) {
    drawAnywhere();
    // Semi-transparent (additive, mode 1): a shared end point plotted twice would show it.
    gp0Words({0xE1000020, 0x5A000000 | 0x000080, vertexWord(0, 0), 0x000040, vertexWord(2, 0),
              0x000000, vertexWord(2, 2), 0x50005000});
    // 0x80 is 128, and 128 >> 3 = 16.
    EXPECT_EQ(vramAt(0, 0), 16u);
    EXPECT_EQ(vramAt(1, 0), 12u); // 128 + (1 x -64) / 2 = 96
    // Both segments plot (2, 0) with colour 64, and 64 >> 3 = 8; additive blending sums the two to
    // 16.
    EXPECT_EQ(vramAt(2, 0), 8u + 8u) << "segment end and next start are the same point";
    EXPECT_EQ(vramAt(2, 1), 4u); // 64 + (1 x -64) / 2 = 32
    EXPECT_EQ(vramAt(2, 2), 0u);
    EXPECT_FALSE(gpu().polyline_active);
}

} // namespace
