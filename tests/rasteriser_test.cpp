/*
 * Tests the software rasteriser, calling drawTriangle and plotPixel directly or feeding GP0
 * command words through gp0Write and gp0Words. SetUp resets the machine and calls drawAnywhere.
 * Hand-written cases then pin the fill rule, size limits, rounding, blending, mask bits and
 * wrapping, mostly by drawing onto cleared VRAM and reading back the nonzero pixels. The last
 * three tests rebuild triangles, rectangles and lines from their plain formulas. They compare each
 * against its fast path pixel for pixel over thousands of random commands, starting from the same
 * VRAM and the same random drawing environment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "disc/boot.h"
#include "gpu/gpu.h"
#include "gpu/rasteriser.h"
#include "support/gpu_commands.h"

namespace {

using Pixel = std::pair<int, int>;

class RasteriserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetMachine();
        drawAnywhere();
    }
    // The GPU lives inside the global machine, so the fixture and every helper share one VRAM.
    static Gpu& gpu() { return machine.gpu; }
};

// Default red 0xF8 is 31 in five bits, so a flat untextured draw onto cleared VRAM leaves every
// pixel it touches nonzero.
RasterVertex vertex(int32_t x, int32_t y, uint8_t r = 0xF8, uint8_t g = 0, uint8_t b = 0,
                    uint8_t u = 0, uint8_t v = 0) {
    return {x, y, r, g, b, u, v};
}

// Scans all of VRAM in row-major order and collects the coordinates of nonzero pixels; it shows
// what was drawn only when the draw started from cleared VRAM and wrote nonzero values.
std::set<Pixel> nonZeroPixels() {
    std::set<Pixel> pixels;
    for (uint32_t i = 0; i < VramWidth * VramHeight; ++i)
        if (machine.gpu.vram[i] != 0) pixels.insert({i % VramWidth, i / VramWidth});
    return pixels;
}

void clearVram() {
    std::fill(std::begin(machine.gpu.vram), std::end(machine.gpu.vram), 0);
}

// ---- Triangles: fill rule, limits, drawing area -------------------------------------------

TEST_F(RasteriserTest, FillRuleDrawsTheSameTenPixelsInEveryVertexOrder) {
    const RasterVertex corners[3] = {vertex(0, 0), vertex(4, 0), vertex(0, 4)};
    // The top and left edges are drawn, the diagonal (a right edge) is not: x + y <= 3.
    const std::set<Pixel> expected = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1},
                                      {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}};
    // Starting sorted, next_permutation visits all six orders, so clockwise and anticlockwise
    // windings must give the same set.
    int order[3] = {0, 1, 2};
    do {
        clearVram();
        drawTriangle(corners[order[0]], corners[order[1]], corners[order[2]], {});
        EXPECT_EQ(nonZeroPixels(), expected) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order, order + 3));
}

TEST_F(RasteriserTest, SquareQuadDrawsItsTopAndLeftEdgesOnceEach) {
    // Additive flat quads of red 1 onto black: a pixel drawn twice would read 2.
    struct Case {
        const char* name;
        Pixel corners[4];
    } cases[] = {
        {"diagonal (4,0)-(0,4)", {{0, 0}, {4, 0}, {0, 4}, {4, 4}}},
        {"diagonal (0,0)-(4,4)", {{4, 0}, {0, 0}, {4, 4}, {0, 4}}},
    };
    std::set<Pixel> square;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            square.insert({x, y});
    for (const Case& c : cases) {
        clearVram();
        // Texture page with semi-transparency mode 1 (add) in bits 5-6, which the following
        // semi-transparent quads use.
        gp0Write(0xE1000020);
        // 0x2A starts the flat semi-transparent quad, colour 8 being red 1 in five bits; its four
        // vertex words follow.
        gp0Write(0x2A000008);
        for (auto [x, y] : c.corners)
            gp0Write(vertexWord(x, y));
        // A 4 x 4 square, since the right and bottom edges are not drawn, and each pixel must read
        // 1 whichever diagonal splits the quad.
        EXPECT_EQ(nonZeroPixels(), square) << c.name;
        for (auto [x, y] : square)
            EXPECT_EQ(vramAt(x, y), 1u) << c.name << " at " << x << "," << y;
    }
}

TEST_F(RasteriserTest, SemiTransparentQuadHasNoSeam) {
    // Background 1 plus red 1 gives 2 where drawn; a pixel on the shared edge quad[1]-quad[2]
    // blended by both triangles would read 3.
    for (uint16_t& pixel : machine.gpu.vram)
        pixel = 1;
    DrawAttributes additive;
    additive.semi_transparent = true;
    // Mode 1 (add) in bits 5-6 of the page; the colour 8 given to each vertex is red 1.
    additive.page = 1 << 5;
    const RasterVertex quad[4] = {vertex(10, 10, 8), vertex(50, 14, 8), vertex(12, 40, 8),
                                  vertex(47, 45, 8)};
    drawTriangle(quad[0], quad[1], quad[2], additive);
    drawTriangle(quad[1], quad[2], quad[3], additive);
    int drawn = 0;
    for (uint16_t pixel : machine.gpu.vram) {
        ASSERT_LE(pixel, 2u) << "a pixel blended twice";
        drawn += pixel == 2;
    }
    // Over 1000 blended pixels are required, so a draw that skips the quad cannot pass.
    EXPECT_GT(drawn, 1000);
}

TEST_F(RasteriserTest, DegenerateAndOversizedTrianglesDrawNothing) {
    // The bounding box may span at most 1023 columns and 511 rows: -1 to 1023 is 1024 wide and
    // rejected while 0 to 1023 is drawn, and likewise 512 against 511 high. Zero-area triangles
    // draw nothing.
    struct Case {
        const char* name;
        RasterVertex a, b, c;
        bool drawn;
    } cases[] = {
        {"collinear", vertex(0, 0), vertex(10, 10), vertex(20, 20), false},
        {"1024 wide", vertex(-1, 0), vertex(1023, 5), vertex(10, 10), false},
        {"1023 wide", vertex(0, 0), vertex(1023, 5), vertex(10, 10), true},
        {"512 high", vertex(0, -1), vertex(5, 511), vertex(10, 10), false},
        {"511 high", vertex(0, 0), vertex(5, 511), vertex(10, 10), true},
    };
    for (const Case& c : cases) {
        clearVram();
        drawTriangle(c.a, c.b, c.c, {});
        EXPECT_EQ(!nonZeroPixels().empty(), c.drawn) << c.name;
    }
}

TEST_F(RasteriserTest, DrawingAreaAtResetAllowsOnlyPixelZero) {
    // Resetting again undoes drawAnywhere from SetUp, leaving the drawing area at 0,0-0,0.
    resetMachine();
    drawTriangle(vertex(-10, -10), vertex(100, -10), vertex(-10, 100), {});
    EXPECT_EQ(nonZeroPixels(), (std::set<Pixel>{{0, 0}}));
    // A white line from (0, 0) and a 10 x 10 rectangle at (-5, -5) both reach only pixel 0, which
    // is already set, so the set stays the same.
    gp0Words({0x40FFFFFF, vertexWord(0, 0), vertexWord(10, 0)});
    gp0Words({0x600000F8, vertexWord(-5, -5), 0x000A000A});
    EXPECT_EQ(nonZeroPixels(), (std::set<Pixel>{{0, 0}}));
}

TEST_F(RasteriserTest, TriangleAttributesStepFromTheFirstVertexWithTruncatedSlopes) {
    vramAt(640, 0) = 0x1111; // 15-bit page 10: texel u = 0
    vramAt(641, 0) = 0x2222; // u = 1
    constexpr uint16_t T0 = 0x1111, T1 = 0x2222;
    // Page field 10 (x = 10 x 64 = 640) with depth 2 (15-bit) at bit 7, shifted into the upper
    // half of the second vertex's texture word.
    constexpr uint32_t Page15At640 = (10 | 2 << 7) << 16;
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        std::vector<std::vector<uint16_t>> rows; // from (0, 0), one past the right edge
    } cases[] = {
        // u 0 -> 1 over 6 pixels: dudx = 682, texel 1 from pixel 4. The second triangle starts
        // from vertex 1 (u = 1 at x = 6), so on row 1 texel 1 begins at its first pixel, x = 3.
        {"textured 6 x 2 quad",
         {0x2D000000, vertexWord(0, 0), 0, vertexWord(6, 0), 1 | Page15At640, vertexWord(0, 2), 0,
          vertexWord(6, 2), 1},
         {{T0, T0, T0, T0, T1, T1, 0}, {T0, T0, T0, T1, T1, T1, 0}, {0, 0, 0, 0, 0, 0, 0}}},
        // Red 255 -> 0 over 14 pixels: drdx = -74605, red 128 at pixel 7 (a floored slope
        // gives 127, 15 in five bits).
        {"Gouraud 14 x 1 quad",
         {0x380000FF, vertexWord(0, 0), 0, vertexWord(14, 0), 0xFF, vertexWord(0, 1), 0,
          vertexWord(14, 1)},
         {{31, 29, 27, 25, 22, 20, 18, 16, 13, 11, 9, 6, 4, 2, 0},
          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        gp0Words({0x02000000, 0, 0x00100020}); // clear 32 x 16 at (0, 0)
        for (uint32_t word : c.words)
            gp0Write(word);
        // Each expected row runs from x = 0 to one column past the right edge, and one extra row
        // of zeros below the quad shows the bottom edge is not drawn.
        for (size_t y = 0; y < c.rows.size(); ++y)
            for (size_t x = 0; x < c.rows[y].size(); ++x)
                EXPECT_EQ(vramAt(x, y), c.rows[y][x]) << c.name << " at " << x << "," << y;
    }
}

// ---- plotPixel -----------------------------------------------------------------------------

// Texture fixtures: a 4-bit page at (256, 0) whose first texels are indexes 0-3, its CLUT at
// (0, 500); an 8-bit page at (512, 0) with a CLUT at (1008, 501); 15-bit texels on row 3.
constexpr uint16_t Page4 = 4, Page8 = 8 | 1 << 7, Page15 = 2 << 7;
// CLUT words hold x / 16 in the low six bits and y from bit 6: 63 x 16 = 1008, row 501. Page words
// hold x / 64 in the low bits and the depth from bit 7 (1 for 8-bit, 2 for 15-bit), so Page4 is x
// = 256 and Page8 is x = 512.
constexpr uint16_t Clut4 = 500 << 6, Clut8 = 63 | 501 << 6;

// The 4-bit texels u = 0-3 are the nibbles of 0x3210 from the low end, indexes 0 to 3. The 8-bit
// page reads u = 1 as 0x03 and u = 2 as 0x14 = 20. CLUT8 entry 3 sits at 1008 + 3 = 1011.
void placeTextures() {
    vramAt(256, 0) = 0x3210;
    vramAt(0, 500) = 0x0000; // transparent
    vramAt(1, 500) = 0x8000; // black, semi-transparent
    vramAt(2, 500) = 0x0014; // red 20
    vramAt(3, 500) = 0x8000 | 31 << 10 | 12;
    vramAt(512, 0) = 0x0302;
    vramAt(513, 0) = 0x0014;
    vramAt(1011, 501) = 0x1111;
    vramAt(4, 501) = 0x2222; // CLUT entry 20 wraps to x = 4
    vramAt(6, 3) = 0x1234;   // 15-bit page 15, u = 70 wraps to x = 6
    // With window 1 | 1 << 10, u = 0 is moved to u = 8, and page 12 starts at x = 768.
    vramAt(776, 0) = 0x4321; // 15-bit page 12, u = 0 through the window
}

TEST_F(RasteriserTest, PlotPixel) {
    placeTextures();
    // The DrawAttributes initialisers run CLUT, page, textured, Gouraud, semi-transparent, raw
    // texture, the same order referenceRectangle uses; the window and mask flags default to off.
    struct Case {
        const char* name;
        DrawAttributes attributes;
        uint32_t r, g, b, u, v;
        uint16_t background, expected;
        uint32_t texture_window = 0;
        bool mask_set = false, mask_check = false;
    } cases[] = {
        {"untextured truncates to 5 bits", {}, 255, 8, 7, 0, 0, 0x7FFF, 0x003F},
        {"4-bit CLUT 0x0000 is transparent",
         {Clut4, Page4, true},
         128,
         128,
         128,
         0,
         0,
         0x1234,
         0x1234},
        {"4-bit CLUT 0x8000 is drawn black",
         {Clut4, Page4, true},
         128,
         128,
         128,
         1,
         0,
         0x7FFF,
         0x0000},
        {"0x8000 is blended when semi-transparent",
         {Clut4, Page4, true, false, true},
         128,
         128,
         128,
         1,
         0,
         0x7FFF,
         0x3DEF},
        {"texel without bit 15 is opaque",
         {Clut4, Page4, true, false, true},
         128,
         128,
         128,
         2,
         0,
         0x7FFF,
         0x0014},
        {"colour 128 keeps red 20", {Clut4, Page4, true}, 128, 128, 128, 2, 0, 0, 20},
        {"colour 255 clamps to 31", {Clut4, Page4, true}, 255, 255, 255, 2, 0, 0, 31},
        {"colour 64 halves", {Clut4, Page4, true}, 64, 64, 64, 3, 0, 0, 15 << 10 | 6},
        {"raw texture ignores the colour",
         {Clut4, Page4, true, false, false, true},
         255,
         0,
         0,
         2,
         0,
         0,
         20},
        {"8-bit index from the high byte",
         {Clut8, Page8, true, false, false, true},
         0,
         0,
         0,
         1,
         0,
         0,
         0x1111},
        {"8-bit CLUT wraps", {Clut8, Page8, true, false, false, true}, 0, 0, 0, 2, 0, 0, 0x2222},
        {"15-bit page wraps",
         {0, 15 | Page15, true, false, false, true},
         0,
         0,
         0,
         70,
         3,
         0,
         0x1234},
        {"texture window",
         {0, 12 | Page15, true, false, false, true},
         0,
         0,
         0,
         0,
         0,
         0,
         0x4321,
         1 | 1 << 10},
        {"mode 0 averages", {0, 0 << 5, false, false, true}, 96, 0, 0, 0, 0, 10, 11},
        {"mode 1 adds", {0, 1 << 5, false, false, true}, 160, 0, 0, 0, 0, 20, 31},
        {"mode 2 subtracts", {0, 2 << 5, false, false, true}, 96, 0, 0, 0, 0, 10, 0},
        {"mode 3 adds a quarter", {0, 3 << 5, false, false, true}, 64, 0, 0, 0, 0, 30, 31},
        {"mode 3 truncates the quarter", {0, 3 << 5, false, false, true}, 56, 0, 0, 0, 0, 10, 11},
        {"mask set", {}, 8, 0, 0, 0, 0, 0, 0x8001, 0, true},
        {"mask check keeps bit 15", {}, 8, 0, 0, 0, 0, 0x8005, 0x8005, 0, false, true},
        {"mask check writes below", {}, 8, 0, 0, 0, 0, 0x7FFF, 0x0001, 0, false, true},
    };
    // Worked cases: untextured 255, 8, 7 truncate to 31, 1, 0 = 0x003F. Mode 0 averages background
    // 10 with 96 >> 3 = 12 to 11. Mode 1 adds 20 + 20 and clamps at 31, and mode 2 clamps 10 - 12
    // at 0. Mode 3 adds (64 >> 3) / 4 = 2 to 30 and (56 >> 3) / 4 = 1 to 10. Texel 0x8000 averaged
    // with 0x7FFF gives 15 per channel, 0x3DEF. Mask set adds bit 15 to red 1, giving 0x8001.
    for (const Case& c : cases) {
        gpu().texture_window = c.texture_window;
        gpu().mask_set = c.mask_set;
        gpu().mask_check = c.mask_check;
        // Pixel (100, 100) lies on no fixture texel or CLUT, so each case sees only its own
        // background.
        vramAt(100, 100) = c.background;
        // Colour 128 leaves a texel as it is, 255 scales red 20 past 31, which clamps, and 64
        // halves 31 and 12 to 15 and 6; the expected values carry no bit 15 from the texel.
        plotPixel(100, 100, c.r, c.g, c.b, c.u, c.v, c.attributes);
        EXPECT_EQ(vramAt(100, 100), c.expected) << c.name;
    }
    // Coordinates outside VRAM, negative x or y = 512, must leave all of VRAM as it was.
    const std::vector<uint16_t> before(std::begin(machine.gpu.vram), std::end(machine.gpu.vram));
    plotPixel(-1, 0, 255, 255, 255, 0, 0, {});
    plotPixel(0, 512, 255, 255, 255, 0, 0, {});
    EXPECT_TRUE(std::equal(before.begin(), before.end(), machine.gpu.vram)) << "outside VRAM";
}

TEST_F(RasteriserTest, MaskBitsForEveryKindOfDrawing) {
    // Draws one of each kind in red 0xF8: a triangle, a line and a 1 x 1 rectangle, then a white
    // fill at (0, 40) and a 1 x 1 copy of that pixel to (0, 50).
    const auto drawAll = [] {
        drawTriangle(vertex(0, 0), vertex(8, 0), vertex(0, 8), {});
        gp0Words({0x400000F8, vertexWord(0, 20), vertexWord(8, 20)});
        gp0Words({0x680000F8, vertexWord(0, 30)});
        gp0Words({0x02FFFFFF, vertexWord(0, 40), 0x00010001});
        gp0Words({0x80000000, vertexWord(0, 40), vertexWord(0, 50), 0x00010001});
    };
    // 0xE6000001 turns on mask_set, so each drawn pixel gets bit 15: red 31 plus 0x8000 = 0x801F.
    gp0Write(0xE6000001);
    drawAll();
    for (auto [x, y] : {Pixel{1, 1}, {0, 20}, {8, 20}, {0, 30}})
        EXPECT_EQ(vramAt(x, y), 0x801Fu) << x << "," << y;
    EXPECT_EQ(vramAt(0, 40), 0x7FFFu) << "the fill never sets bit 15";

    // Every pixel now has bit 15 set and 0xE6000002 turns on mask_check alone, so the four drawn
    // points must stay 0x8001 while the fill and the copy still write 0x7FFF.
    for (uint16_t& pixel : machine.gpu.vram)
        pixel = 0x8001;
    gp0Write(0xE6000002);
    drawAll();
    for (auto [x, y] : {Pixel{1, 1}, {0, 20}, {8, 20}, {0, 30}})
        EXPECT_EQ(vramAt(x, y), 0x8001u) << x << "," << y;
    EXPECT_EQ(vramAt(0, 40), 0x7FFFu) << "the fill ignores mask_check";
    EXPECT_EQ(vramAt(0, 50), 0x7FFFu) << "so does the copy";
}

// ---- Lines -----------------------------------------------------------------------------------

// Draws one additive line (every point adds red 1 onto a cleared VRAM) and returns its points
// with how often each was plotted.
std::vector<std::pair<Pixel, int>> additiveLine(Pixel from, Pixel to) {
    clearVram();
    gp0Words({0xE1000020, 0x42000008, vertexWord(from.first, from.second),
              vertexWord(to.first, to.second)});
    std::vector<std::pair<Pixel, int>> points;
    for (uint32_t i = 0; i < VramWidth * VramHeight; ++i)
        if (machine.gpu.vram[i] != 0)
            points.push_back({{i % VramWidth, i / VramWidth}, machine.gpu.vram[i]});
    return points;
}

TEST_F(RasteriserTest, LineStepsAtMostOnePixelAndPlotsEachPointOnce) {
    using Points = std::vector<std::pair<Pixel, int>>;
    // The steep case by referenceLine's formula with n = 3: i = 1 gives x = -floor(-1/6) = 1 and y
    // = floor(9/6) = 1, and i = 2 gives x = -floor(-5/6) = 1 and y = floor(15/6) = 2.
    struct Case {
        const char* name;
        Pixel from, to;
        Points expected;
    } cases[] = {
        {"(0,0)-(3,0)", {0, 0}, {3, 0}, {{{0, 0}, 1}, {{1, 0}, 1}, {{2, 0}, 1}, {{3, 0}, 1}}},
        {"(0,0)-(4,0)",
         {0, 0},
         {4, 0},
         {{{0, 0}, 1}, {{1, 0}, 1}, {{2, 0}, 1}, {{3, 0}, 1}, {{4, 0}, 1}}},
        {"length 0", {5, 5}, {5, 5}, {{{5, 5}, 1}}},
        {"steep, nearest pixel",
         {0, 0},
         {2, 3},
         {{{0, 0}, 1}, {{1, 1}, 1}, {{1, 2}, 1}, {{2, 3}, 1}}},
        {"right to left", {3, 1}, {0, 0}, {{{0, 0}, 1}, {{1, 0}, 1}, {{2, 1}, 1}, {{3, 1}, 1}}},
        {"1025 steps draws nothing", {-2, 0}, {1023, 0}, {}},
    };
    // From -2 to 1023 is 1025 steps and draws nothing; from -1 it is 1024 steps, whose 1025 points
    // lose x = -1 outside VRAM, leaving 1024.
    for (const Case& c : cases)
        EXPECT_EQ(additiveLine(c.from, c.to), c.expected) << c.name;
    EXPECT_EQ(additiveLine({-1, 0}, {1023, 0}).size(), 1024u) << "1024 steps are drawn";
}

TEST_F(RasteriserTest, LinePointsAreTheNearestPixelsWithHalvesLeftAndDown) {
    // (0,1)-(2,0) has n = 2; at i = 1, x = -floor(-2/4) = 1 and y = 1 + floor(0/4) = 1, so the
    // exact half rounds to the larger y. For (1,0)-(0,2), x = 1 - floor(4/4) = 0.
    struct Case {
        const char* name;
        Pixel from, to;
        std::vector<Pixel> drawn, skipped;
    } cases[] = {
        {"(0,0)-(80,1) steps down at i = 40", {0, 0}, {80, 1}, {{39, 0}, {40, 1}}, {{40, 0}}},
        {"(0,0)-(1,80) steps right at y = 41", {0, 0}, {1, 80}, {{0, 40}, {1, 41}}, {{1, 40}}},
        {"(0,0)-(14,1) steps down at i = 7", {0, 0}, {14, 1}, {{6, 0}, {7, 1}}, {{7, 0}}},
        {"(0,1)-(2,0): the half goes down", {0, 1}, {2, 0}, {{1, 1}}, {{1, 0}}},
        {"(1,0)-(0,2): the half goes left", {1, 0}, {0, 2}, {{0, 1}}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        // n is the step count, so a line has n + 1 distinct points, each plotted once, and drawing
        // it backwards must give the same set.
        const int n =
            std::max(std::abs(c.to.first - c.from.first), std::abs(c.to.second - c.from.second));
        std::set<Pixel> forward;
        for (auto [pixel, count] : additiveLine(c.from, c.to)) {
            forward.insert(pixel);
            EXPECT_EQ(count, 1) << c.name << " plots " << pixel.first << "," << pixel.second;
        }
        EXPECT_EQ(forward.size(), static_cast<size_t>(n + 1)) << c.name;
        for (Pixel pixel : c.drawn)
            EXPECT_TRUE(forward.count(pixel))
                << c.name << " misses " << pixel.first << "," << pixel.second;
        for (Pixel pixel : c.skipped)
            EXPECT_FALSE(forward.count(pixel))
                << c.name << " plots " << pixel.first << "," << pixel.second;
        std::set<Pixel> backward;
        for (auto [pixel, count] : additiveLine(c.to, c.from))
            backward.insert(pixel);
        EXPECT_EQ(backward, forward) << c.name << " drawn the other way";
    }
}

TEST_F(RasteriserTest, GouraudLineColoursRoundTowardZeroAndLinesClip) {
    // Opcode 0x50 is a Gouraud line, given as colour, vertex, colour, vertex.
    gp0Words({0x50000000 | 255, vertexWord(0, 0), 0, vertexWord(4, 0)});
    // (255 x 4096 + i x -261120 + 2048) >> 12: 255, 191, 128, 64, 0.
    const uint16_t expected[] = {31, 23, 16, 8, 0};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(vramAt(x, 0), expected[x]) << x;
    // Over 14 steps the slope is -74605, toward zero: red 128 at i = 7 (a floored slope gives
    // 127, 15 in five bits).
    gp0Words({0x50000000 | 255, vertexWord(0, 1), 0, vertexWord(14, 1)});
    const uint16_t expected14[] = {31, 29, 27, 25, 22, 20, 18, 16, 13, 11, 9, 6, 4, 2, 0};
    for (int x = 0; x < 15; ++x)
        EXPECT_EQ(vramAt(x, 1), expected14[x]) << x;
    // Only x 10-12 on row 11 fall inside the drawing area; the rest of the line is clipped point
    // by point.
    setDrawingArea(10, 10, 12, 12);
    gp0Words({0x40FFFFFF, vertexWord(0, 11), vertexWord(20, 11)});
    EXPECT_EQ(vramAt(9, 11), 0u);
    EXPECT_EQ(vramAt(10, 11), 0x7FFFu);
    EXPECT_EQ(vramAt(12, 11), 0x7FFFu);
    EXPECT_EQ(vramAt(13, 11), 0u);
}

// ---- Rectangles, fills and copies ---------------------------------------------------------------

TEST_F(RasteriserTest, RectangleSizesFlipsAndClipping) {
    // 15-bit texels: VRAM(u, v) = u + 1 | v << 10 on the page at (0, 0).
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t u = 0; u < 256; ++u)
            vramAt(u, v) = static_cast<uint16_t>((u + 1) | (v % 32) << 10);
    const auto texelAt = [](int x, int y) { return vramAt(x, y); };
    // The expected texel for column j and row i is at ((first_u + step_u j) & 0xFF, (first_v +
    // step_v i) & 0xFF). Texpage 0x100 is a 15-bit page at (0, 0), 0x1100 adds the x-flip and
    // 0x2100 the y-flip. Opcodes 0x6D, 0x75 and 0x7D are squares of 1, 8 and 16, and 0x65 takes
    // the size word, 33 x 3 here.
    struct Case {
        const char* name;
        uint32_t texpage;
        std::vector<uint32_t> words;
        int width, height;
        int first_u, step_u, first_v, step_v;
    } cases[] = {
        {"1 x 1", 0x100, {0x6D000000, vertexWord(600, 300), 0x0000050A}, 1, 1, 10, 1, 5, 1},
        {"8 x 8", 0x100, {0x75000000, vertexWord(600, 300), 0x0000050A}, 8, 8, 10, 1, 5, 1},
        {"16 x 16", 0x100, {0x7D000000, vertexWord(600, 300), 0x0000050A}, 16, 16, 10, 1, 5, 1},
        {"variable",
         0x100,
         {0x65000000, vertexWord(600, 300), 0x0000050A, 0x00030021},
         33,
         3,
         10,
         1,
         5,
         1},
        {"x-flip starts at U + 1 and wraps u",
         0x1100,
         {0x7D000000, vertexWord(600, 300), 0x0000050A},
         16,
         16,
         11,
         -1,
         5,
         1},
        {"x-flip from U = 0: 1, 0, 255, ...",
         0x1100,
         {0x75000000, vertexWord(600, 300), 0x00000500},
         8,
         8,
         1,
         -1,
         5,
         1},
        {"y-flip wraps v",
         0x2100,
         {0x7D000000, vertexWord(600, 300), 0x0000030A},
         16,
         16,
         10,
         1,
         3,
         -1},
    };
    for (const Case& c : cases) {
        gp0Write(0x02000000);
        // Clears 128 x 64 from (576, 280), more than the checked window of 596-639 by 296-319, so
        // pixels outside the rectangle must read 0.
        gp0Words({vertexWord(576, 280), 0x00400080}); // clear around the target
        gp0Write(0xE1000000 | c.texpage);
        for (uint32_t word : c.words)
            gp0Write(word);
        for (int y = 296; y < 320; ++y)
            for (int x = 596; x < 640; ++x) {
                const int j = x - 600, i = y - 300;
                const bool inside = j >= 0 && j < c.width && i >= 0 && i < c.height;
                const uint16_t expected = inside ? texelAt((c.first_u + c.step_u * j) & 0xFF,
                                                           (c.first_v + c.step_v * i) & 0xFF)
                                                 : 0;
                ASSERT_EQ(vramAt(x, y), expected) << c.name << " at " << x << "," << y;
            }
    }
    clearVram();
    // A zero width or a zero height draws nothing.
    gp0Words({0x60FFFFFF, vertexWord(1, 1), 0x00050000}); // width 0
    gp0Words({0x60FFFFFF, vertexWord(1, 1), 0x00000005}); // height 0
    EXPECT_TRUE(nonZeroPixels().empty());
    // Clipped to 3-5 by 4-6: 3 x 3 = 9 pixels, corners included.
    setDrawingArea(3, 4, 5, 6);
    gp0Words({0x60FFFFFF, vertexWord(1, 1), 0x000A000A});
    EXPECT_EQ(nonZeroPixels().size(), 9u);
    EXPECT_EQ(vramAt(3, 4), 0x7FFFu);
    EXPECT_EQ(vramAt(5, 6), 0x7FFFu);
}

TEST_F(RasteriserTest, FillsRoundAndWrap) {
    struct Case {
        const char* name;
        uint32_t corner, size;
        std::vector<Pixel> filled, untouched;
    } cases[] = {
        {"x rounds down, width up",
         0x000003F5,
         0x00010001,
         {{0x3F0, 0}, {0x3FF, 0}},
         {{0x3EF, 0}, {0, 0}, {0x3F0, 1}}},
        {"crossing x = 1024 wraps",
         0x000503F0,
         0x00010020,
         {{1008, 5}, {1023, 5}, {0, 5}, {15, 5}},
         {{16, 5}, {1007, 5}}},
        {"crossing y = 512 wraps",
         0x01FE0000,
         0x00040010,
         {{0, 510}, {0, 511}, {0, 0}, {0, 1}},
         {{0, 2}, {0, 509}}},
        {"height 0 fills nothing", 0x00000000, 0x00000010, {}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        resetMachine(); // drawing area 0,0-0,0 and mask bits are ignored
        gp0Write(0xE6000003);
        // Colour 0xF8 in the blue byte is blue 31, 0x7C00; matching that exactly also shows that
        // mask_set, turned on just before, adds no bit 15 to fills.
        gp0Words({0x02F80000, c.corner, c.size});
        for (auto [x, y] : c.filled)
            EXPECT_EQ(vramAt(x, y), 0x7C00u) << c.name << " at " << x << "," << y;
        for (auto [x, y] : c.untouched)
            EXPECT_EQ(vramAt(x, y), 0u) << c.name << " at " << x << "," << y;
    }
}

TEST_F(RasteriserTest, CopiesWrapOverlapAndKeepBit15) {
    // Source row 511 at x 1020-1027 wraps to 1020-1023 and 0-3, each pixel carrying bit 15. With
    // mask_check on, the copy to x 1022-1029 on row 100 wraps the same way onto zero pixels.
    for (uint32_t x = 0; x < 8; ++x)
        vramAt((1020 + x) % 1024, 511) = static_cast<uint16_t>(0x8000 | x);
    gp0Words({0xE6000002, 0x80000000, 0x01FF03FC, vertexWord(1022, 100), 0x00010008});
    for (uint32_t x = 0; x < 8; ++x)
        EXPECT_EQ(vramAt((1022 + x) % 1024, 100), 0x8000 | x) << x;

    for (uint32_t x = 0; x < 4; ++x)
        vramAt(200 + x, 0) = static_cast<uint16_t>(x + 1);
    // Copies 4 x 4 one row down over itself; the expected result needs each row read after the row
    // above was written, so row 0 spreads into rows 1-4.
    gp0Words({0x80000000, vertexWord(200, 0), vertexWord(200, 1), 0x00040004});
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(vramAt(200 + x, y), x + 1) << "row " << y << " repeats row 0";

    // Likewise within a row: each pixel is read after its left neighbour was written, so value 1
    // spreads across x 200-204.
    gp0Words({0x80000000, vertexWord(200, 0), vertexWord(201, 0), 0x00010004});
    for (uint32_t x = 0; x < 5; ++x)
        EXPECT_EQ(vramAt(200 + x, 0), 1u) << "copying one pixel right repeats the first";
}

// ---- The fast paths against the direct formulas, pixel for pixel ------------------------------

// drawTriangle by the formulas: edge functions and fill rule at every pixel, each attribute
// from the first vertex with slopes (N x 4096) / area toward zero, then plotPixel.
int64_t edgeValue(const RasterVertex& s, const RasterVertex& t, int64_t x, int64_t y) {
    return (y - s.y) * (t.x - s.x) - (x - s.x) * (t.y - s.y);
}

void referenceTriangle(const RasterVertex& first, const RasterVertex& second, const RasterVertex& c,
                       const DrawAttributes& attributes) {
    RasterVertex p = first, q = second;
    // A negative area swaps p and q, so every inside pixel has three non-negative edge values;
    // zero area draws nothing.
    int64_t area = edgeValue(p, q, c.x, c.y);
    if (area == 0) return;
    if (area < 0) {
        std::swap(p, q);
        area = -area;
    }
    // Each edge's value weights the opposite vertex: edge q-c gives p's weight, c-p gives q's and
    // p-q gives c's.
    const RasterVertex* from[3] = {&q, &c, &p}; // the edges of wP, wQ and wC
    const RasterVertex* to[3] = {&c, &p, &q};
    const int32_t min_x = std::min({p.x, q.x, c.x}), max_x = std::max({p.x, q.x, c.x});
    const int32_t min_y = std::min({p.y, q.y, c.y}), max_y = std::max({p.y, q.y, c.y});
    // The same size limit as drawTriangle: a 1024-wide or 512-high bounding box is skipped.
    if (max_x - min_x > 1023 || max_y - min_y > 511) return;
    // An attribute's weighted sum wP P.a + wQ Q.a + wC C.a at (x, y), and its value there.
    const auto sum = [&](uint8_t RasterVertex::*field, int64_t x, int64_t y) {
        return edgeValue(q, c, x, y) * (p.*field) + edgeValue(c, p, x, y) * (q.*field) +
               edgeValue(p, q, x, y) * (c.*field);
    };
    const auto value = [&](uint8_t RasterVertex::*field, int64_t x, int64_t y) {
        // Slopes are per pixel in 1/4096 steps, and C++ division truncates toward zero: -255 x
        // 4096 / 14 gives -74605 rather than the floored -74606.
        const int64_t dadx = (sum(field, 1, 0) - sum(field, 0, 0)) * 4096 / area;
        const int64_t dady = (sum(field, 0, 1) - sum(field, 0, 0)) * 4096 / area;
        // Values step from the first vertex as passed in, before any swap, and round by adding
        // 2048 before the shift.
        const int64_t a =
            (first.*field * 4096 + (x - first.x) * dadx + (y - first.y) * dady + 2048) >> 12;
        EXPECT_TRUE(a >= 0 && a <= 255) << a << " at " << x << "," << y;
        return static_cast<uint32_t>(a);
    };
    const Gpu& gpu = machine.gpu;
    for (int32_t y = std::max(min_y, gpu.draw_area_top); y <= std::min(max_y, gpu.draw_area_bottom);
         ++y)
        for (int32_t x = std::max(min_x, gpu.draw_area_left);
             x <= std::min(max_x, gpu.draw_area_right); ++x) {
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const RasterVertex &s = *from[k], &t = *to[k];
                const int64_t w = edgeValue(s, t, x, y);
                // A pixel exactly on an edge is drawn only for edges heading up, or level and
                // heading right, the top and left edges the fill-rule tests expect.
                const bool draws_zero = t.y < s.y || (t.y == s.y && t.x > s.x);
                inside = inside && w >= 0 && (w > 0 || draws_zero);
            }
            if (!inside) continue;
            const bool gouraud = attributes.gouraud, textured = attributes.textured;
            // Flat colour comes from p, and untextured pixels get u = v = 0.
            plotPixel(x, y, gouraud ? value(&RasterVertex::r, x, y) : p.r,
                      gouraud ? value(&RasterVertex::g, x, y) : p.g,
                      gouraud ? value(&RasterVertex::b, x, y) : p.b,
                      textured ? value(&RasterVertex::u, x, y) : 0,
                      textured ? value(&RasterVertex::v, x, y) : 0, attributes);
        }
}

// drawLine by the formulas: point i at x0 - floor((n - 2 i dx) / 2n), y0 + floor((2 i dy + n)
// / 2n), colours from slopes (c1 - c0) x 4096 / n toward zero, then plotPixel.
int64_t floorDivide(int64_t dividend, int64_t divisor) {
    // C++ division truncates toward zero; a negative remainder lowers the quotient by one, which
    // floors for the positive divisors used here: -5 / 6 gives 0 - 1 = -1.
    return dividend / divisor - (dividend % divisor < 0 ? 1 : 0);
}

void referenceLine(bool gouraud) {
    const Gpu& gpu = machine.gpu;
    const uint32_t* words = gpu.command_words;
    // Gouraud lines hold colour, vertex, colour, vertex; flat lines hold colour, vertex, vertex,
    // so the end colour is word 0 and every slope is zero.
    const uint32_t end = words[gouraud ? 3 : 2], c1 = gouraud ? words[2] : words[0];
    const int64_t x0 = vertexX(words[1]) + gpu.draw_offset_x;
    const int64_t y0 = vertexY(words[1]) + gpu.draw_offset_y;
    const int64_t dx = vertexX(end) + gpu.draw_offset_x - x0;
    const int64_t dy = vertexY(end) + gpu.draw_offset_y - y0;
    const int64_t n = std::max(std::abs(dx), std::abs(dy));
    // More than 1024 steps draws nothing.
    if (n > 1024) return;
    DrawAttributes attributes;
    attributes.page = static_cast<uint16_t>(gpu.texpage);
    attributes.gouraud = gouraud;
    // Bit 25 of the command word marks a semi-transparent line.
    attributes.semi_transparent = (words[0] >> 25) & 1;
    for (int64_t i = 0; i <= n; ++i) {
        const int64_t x = n == 0 ? x0 : x0 - floorDivide(n - 2 * i * dx, 2 * n);
        const int64_t y = n == 0 ? y0 : y0 + floorDivide(2 * i * dy + n, 2 * n);
        const auto colour = [&](int channel) {
            const int64_t c0 = colourChannel(words[0], channel);
            // n == 0 has one point, drawn in the start colour.
            const int64_t slope = n == 0 ? 0 : (colourChannel(c1, channel) - c0) * 4096 / n;
            return static_cast<uint32_t>((c0 * 4096 + i * slope + 2048) >> 12);
        };
        // Each point is clipped against the drawing area on its own, so a line partly outside
        // keeps its inside points.
        if (x < gpu.draw_area_left || x > gpu.draw_area_right || y < gpu.draw_area_top ||
            y > gpu.draw_area_bottom)
            continue;
        plotPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), colour(0), colour(1), colour(2),
                  0, 0, attributes);
    }
}

// drawRectangle by the formulas, one plotPixel per pixel; x-flip starts at U + 1.
void referenceRectangle(uint32_t command) {
    const Gpu& gpu = machine.gpu;
    const uint32_t* words = gpu.command_words;
    const bool textured = command & 4;
    const int32_t x = vertexX(words[1]) + gpu.draw_offset_x;
    const int32_t y = vertexY(words[1]) + gpu.draw_offset_y;
    const uint32_t texture = textured ? words[2] : 0, size = words[textured ? 3 : 2];
    const int32_t sizes[4] = {0, 1, 8, 16};
    // Bits 3-4 of the command choose the size: 0 reads the size word, with 10 bits of width and 9
    // of height, while 1, 2 and 3 give squares of 1, 8 and 16.
    const int32_t width = (command & 0x18) ? sizes[(command >> 3) & 3] : size & 0x3FF;
    const int32_t height = (command & 0x18) ? sizes[(command >> 3) & 3] : (size >> 16) & 0x1FF;
    DrawAttributes attributes{static_cast<uint16_t>(texture >> 16),
                              static_cast<uint16_t>(gpu.texpage),
                              textured,
                              false,
                              (command & 2) != 0,
                              (command & 1) != 0};
    for (int32_t i = 0; i < height; ++i) {
        if (y + i < gpu.draw_area_top || y + i > gpu.draw_area_bottom) continue;
        // Texpage bit 13 flips v to count down from V; bit 12 flips u to start at U + 1, so U = 0
        // gives 1, 0, 255 after the & 0xFF.
        const uint32_t v = ((texture >> 8) + ((gpu.texpage >> 13) & 1 ? -i : i)) & 0xFF;
        for (int32_t j = 0; j < width; ++j) {
            if (x + j < gpu.draw_area_left || x + j > gpu.draw_area_right) continue;
            const uint32_t u = (texture + ((gpu.texpage >> 12) & 1 ? 1 - j : j)) & 0xFF;
            plotPixel(x + j, y + i, words[0] & 0xFF, (words[0] >> 8) & 0xFF,
                      (words[0] >> 16) & 0xFF, u, v, attributes);
        }
    }
}

// One random drawing environment: the state plotPixel reads besides its arguments.
struct Environment {
    uint32_t texpage, texture_window;
    int32_t left, top, right, bottom;
    bool mask_set, mask_check;

    // Writes the environment into the GPU before a draw, so the fast path and the reference run
    // under the same state.
    void apply() const {
        Gpu& gpu = machine.gpu;
        gpu.texpage = texpage;
        gpu.texture_window = texture_window;
        gpu.draw_area_left = left;
        gpu.draw_area_top = top;
        gpu.draw_area_right = right;
        gpu.draw_area_bottom = bottom;
        gpu.mask_set = mask_set;
        gpu.mask_check = mask_check;
    }
};

Environment randomEnvironment(std::mt19937& random) {
    Environment e;
    // texpage keeps 14 bits, enough for the flip bits 12 and 13; a window is set about one time in
    // three and each mask flag one time in four.
    e.texpage = random() & 0x3FFF;
    e.texture_window = random() % 3 == 0 ? random() & 0xFFFFF : 0;
    e.mask_set = random() % 4 == 0;
    e.mask_check = random() % 4 == 0;
    // Half the environments use all of VRAM as drawing area, the rest random corners put in order,
    // which may be as small as one pixel.
    if (random() % 2) {
        e.left = e.top = 0;
        e.right = 1023;
        e.bottom = 511;
    } else {
        e.left = random() % 1024;
        e.top = random() % 512;
        e.right = random() % 1024;
        e.bottom = random() % 512;
        if (e.left > e.right) std::swap(e.left, e.right);
        if (e.top > e.bottom) std::swap(e.top, e.bottom);
    }
    return e;
}

// VRAM full of random pixels: some zero (transparent texels), about half with bit 15.
void randomVram(std::mt19937& random) {
    // About 1 in 16 pixels is zero, and the plain random 16-bit values set bit 15 about half the
    // time.
    for (uint16_t& pixel : machine.gpu.vram)
        pixel = random() % 16 == 0 ? 0 : static_cast<uint16_t>(random());
}

// Runs draw(k) for k = 0 .. count-1 with fast and with reference, from the same VRAM, and
// compares VRAM after every batch. Returns how many pixels the batches changed.
template <typename Fast, typename Reference>
int64_t compareWithReference(const char* what, int count, Fast fast, Reference reference) {
    int64_t changed = 0;
    // The VRAM that both versions start each batch from.
    std::vector<uint16_t> start(std::begin(machine.gpu.vram), std::end(machine.gpu.vram));
    constexpr int Batch = 50;
    for (int first = 0; first < count; first += Batch) {
        const int last = std::min(count, first + Batch);
        for (int k = first; k < last; ++k)
            fast(k);
        const std::vector<uint16_t> drawn(std::begin(machine.gpu.vram), std::end(machine.gpu.vram));
        // Restoring before the reference runs makes both versions draw onto identical VRAM, so a
        // mismatch is traced to a range of at most 50 draws.
        std::copy(start.begin(), start.end(), machine.gpu.vram);
        for (int k = first; k < last; ++k)
            reference(k);
        const auto mismatch = std::mismatch(drawn.begin(), drawn.end(), machine.gpu.vram);
        EXPECT_TRUE(mismatch.first == drawn.end())
            << what << " " << first << "-" << last - 1 << " differ at pixel ("
            << (mismatch.first - drawn.begin()) % VramWidth << ", "
            << (mismatch.first - drawn.begin()) / VramWidth << "): fast " << std::hex
            << *mismatch.first << ", reference " << *mismatch.second;
        // After a mismatch later batches would start from differing VRAM, so the run stops there.
        if (mismatch.first != drawn.end()) return changed;
        for (size_t i = 0; i < start.size(); ++i)
            changed += start[i] != drawn[i];
        // VRAM now holds the reference result, equal to the fast one, and becomes the next batch's
        // start.
        start.assign(std::begin(machine.gpu.vram), std::end(machine.gpu.vram));
    }
    return changed;
}

// A command as its words in command_words, with the environment it runs in.
struct Command {
    uint32_t words[4];
    Environment environment;
};

// compareWithReference for commands: fast and reference take the command's word 0.
template <typename Fast, typename Reference>
int64_t compareCommands(const char* what, const std::vector<Command>& commands, Fast fast,
                        Reference reference) {
    // Wraps run into a step per command: apply its environment, copy its four words into
    // command_words, where the references read them, then call run with word 0.
    const auto draw = [&](auto run) {
        return [&, run](int k) {
            const Command& c = commands[k];
            c.environment.apply();
            std::copy(std::begin(c.words), std::end(c.words), machine.gpu.command_words);
            run(c.words[0]);
        };
    };
    return compareWithReference(what, static_cast<int>(commands.size()), draw(fast),
                                draw(reference));
}

TEST_F(RasteriserTest, TrianglesMatchTheDirectFormulaPixelForPixel) {
    std::mt19937 random(1234);
    randomVram(random);
    struct Triangle {
        RasterVertex vertices[3];
        DrawAttributes attributes;
        Environment environment;
    };
    // Centres run from -150 to 1149 across and -150 to 649 down, so many triangles cross the VRAM
    // or drawing-area edges.
    std::vector<Triangle> triangles(3000);
    // Mostly small and medium; one in twenty near or past the size limits.
    const int32_t sizes[] = {4, 16, 64, 200, 600, 1030};
    for (Triangle& t : triangles) {
        // One in twenty is 600 or 1030 across, with heights capped at 520, so some bounding boxes
        // pass the 1023-column or 511-row limit.
        const int32_t size = random() % 20 == 0 ? sizes[4 + random() % 2] : sizes[random() % 4];
        const int32_t centre_x = static_cast<int32_t>(random() % 1300) - 150;
        const int32_t centre_y = static_cast<int32_t>(random() % 800) - 150;
        for (RasterVertex& v : t.vertices) {
            v.x = centre_x + static_cast<int32_t>(random() % size) - size / 2;
            v.y = centre_y + static_cast<int32_t>(random() % std::min(size, 520)) - size / 2;
            v.r = random(), v.g = random(), v.b = random(), v.u = random(), v.v = random();
        }
        // Any CLUT and a 14-bit page; textured three times in four, Gouraud half the time,
        // semi-transparent and raw a quarter of the time each.
        t.attributes = {static_cast<uint16_t>(random()),
                        static_cast<uint16_t>(random() & 0x3FFF),
                        random() % 4 != 0,
                        random() % 2 == 0,
                        random() % 4 == 0,
                        random() % 4 == 0};
        t.environment = randomEnvironment(random);
    }
    const auto draw = [&](auto triangle) {
        return [&, triangle](int k) {
            const Triangle& t = triangles[k];
            t.environment.apply();
            triangle(t.vertices[0], t.vertices[1], t.vertices[2], t.attributes);
        };
    };
    const int64_t changed = compareWithReference("triangles", static_cast<int>(triangles.size()),
                                                 draw(drawTriangle), draw(referenceTriangle));
    // Over 1.5 million changed pixels shows the random draws really cover VRAM, so the match is
    // not from drawing nothing.
    EXPECT_GT(changed, 1'500'000);
}

TEST_F(RasteriserTest, RectanglesMatchTheDirectFormulaPixelForPixel) {
    std::mt19937 random(99);
    randomVram(random);
    std::vector<Command> rectangles(400);
    for (Command& r : rectangles) {
        // Opcodes 0x60-0x7F: the low five bits pick raw, semi-transparent, textured and size
        // variants at random.
        r.words[0] = (0x60 | (random() & 0x1F)) << 24 | (random() & 0xFFFFFF);
        r.words[1] = vertexWord(static_cast<int32_t>(random() % 1200) - 100,
                                static_cast<int32_t>(random() % 700) - 100);
        // Textured rectangles read word 2 as texture and word 3 as size, and untextured ones read
        // word 2 as size; masking with 0x00FF00FF keeps sizes within 255 x 255.
        r.words[2] = r.words[0] & 0x04000000 ? random() : random() & 0x00FF00FF; // texture or size
        r.words[3] = random() & 0x00FF00FF;
        r.environment = randomEnvironment(random);
    }
    const int64_t changed = compareCommands(
        "rectangles", rectangles, [](uint32_t word) { drawRectangle(word >> 24); },
        [](uint32_t word) { referenceRectangle(word >> 24); });
    EXPECT_GT(changed, 100'000);
}

TEST_F(RasteriserTest, LinesMatchTheDirectFormulaPointForPoint) {
    std::mt19937 random(5);
    randomVram(random);
    std::vector<Command> lines(600);
    // Mostly short, some long, a few past 1024 steps; flat and Gouraud, any direction.
    for (Command& l : lines) {
        // One line in eight may end up to 1100 away, past the 1024-step limit; the rest reach up
        // to 300 or 20.
        const int32_t reach = random() % 8 == 0 ? 1100 : random() % 2 ? 300 : 20;
        const int32_t x0 = static_cast<int32_t>(random() % 1100) - 40;
        const int32_t y0 = static_cast<int32_t>(random() % 560) - 20;
        const auto near = [&](int32_t centre) {
            return centre + static_cast<int32_t>(random() % (2 * reach + 1)) - reach;
        };
        // 0x12 sets the Gouraud bit 0x10 (opcode 0x50) and the semi-transparency bit 0x02 at
        // random.
        l.words[0] = (0x40 | (random() & 0x12)) << 24 | (random() & 0xFFFFFF);
        l.words[1] = vertexWord(x0, y0);
        l.words[2] = random() & 0xFFFFFF;
        l.words[3] = vertexWord(near(x0), near(y0));
        // A flat line reads its end vertex from word 2, so word 2 takes the generated end point.
        if (!(l.words[0] & 0x10000000)) l.words[2] = l.words[3];
        l.environment = randomEnvironment(random);
    }
    const int64_t changed = compareCommands(
        "lines", lines, [](uint32_t word) { drawLine((word >> 28) & 1); },
        [](uint32_t word) { referenceLine((word >> 28) & 1); });
    EXPECT_GT(changed, 20'000);
}

} // namespace
