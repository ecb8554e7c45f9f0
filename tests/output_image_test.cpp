/*
 * Checks how convertDisplay turns the displayed part of emulated VRAM into the shared RGBA image.
 * The mode byte picks the width and height, 15-bit pixels expand to 8-bit channels with alpha 255,
 * and the display start coordinates wrap at VRAM's edges. In 24-bit mode the bytes, not the
 * pixels, wrap within a 2048-byte VRAM row. Each test resets the machine first, so the display
 * mode and start are back at their reset values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cpu/machine.h"
#include "disc/boot.h"
#include "host/output_image.h"

namespace {

// Reused by every test; each convertDisplay call refills it, and pixelAt indexes it as 4 bytes per
// pixel, row-major by image.width.
OutputImage image;

uint16_t& vramAt(uint32_t x, uint32_t y) {
    return machine.gpu.vram[y * VramWidth + x];
}

const uint8_t* pixelAt(uint32_t column, uint32_t row) {
    return image.rgba + 4 * (row * image.width + column);
}

class OutputImageTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }
};

TEST_F(OutputImageTest, SizeFromTheDisplayMode) {
    struct Case {
        uint32_t mode, width, height;
    } cases[] = {
        {0x00, 256, 240}, {0x01, 320, 240}, {0x02, 512, 240}, {0x03, 640, 240}, {0x41, 368, 240},
        {0x04, 256, 240}, {0x20, 256, 240}, {0x27, 640, 480}, {0x7F, 368, 480},
    };
    for (const Case& c : cases) {
        // Per the table, the low two bits choose 256, 320, 512 or 640 columns, and 0x40 gives 368
        // whatever they hold; 480 lines appear only when 0x04 and 0x20 are both set (0x27, 0x7F).
        const DisplaySize size = displaySize(c.mode);
        EXPECT_EQ(size.width, c.width) << std::hex << c.mode;
        EXPECT_EQ(size.height, c.height) << std::hex << c.mode;
    }
}

TEST_F(OutputImageTest, FifteenBitPixelsAndWrap) {
    // White 0x7FFF gives 31 << 3 = 248 per channel; bit 15 alone (0x8000) gives black, still with
    // alpha 255.
    vramAt(0, 0) = 0x7FFF;
    vramAt(1, 0) = 0x8000;
    // Red sits in the low five bits: red 31, green 16 and blue 1 expand to 248, 128 and 8.
    vramAt(2, 0) = 0x001F | (0x10 << 5) | (0x01 << 10);
    convertDisplay(image);
    ASSERT_EQ(image.width, 256u);
    ASSERT_EQ(image.height, 240u);
    EXPECT_EQ(std::vector<uint8_t>(pixelAt(0, 0), pixelAt(0, 0) + 4),
              (std::vector<uint8_t>{248, 248, 248, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixelAt(1, 0), pixelAt(1, 0) + 4),
              (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixelAt(2, 0), pixelAt(2, 0) + 4),
              (std::vector<uint8_t>{248, 128, 8, 255}));

    // Start column 1000 in a 320-wide mode: columns 1000-1023, then 0-295.
    // Start row 400 with 240 lines: rows 400-511, then 0-127.
    machine.gpu.display_mode = 1;
    machine.gpu.display_start_x = 1000;
    machine.gpu.display_start_y = 400;
    vramAt(1023, 400) = 0x001F;
    vramAt(0, 400) = 0x03E0;
    vramAt(295, 127) = 0x7C00;
    convertDisplay(image);
    // Column 23 reads x = 1023 and column 24 wraps to x = 0; the last pixel (319, 239) reads (295,
    // 127), where only blue 31 is set.
    EXPECT_EQ(pixelAt(23, 0)[0], 248);
    EXPECT_EQ(pixelAt(24, 0)[1], 248);
    EXPECT_EQ(pixelAt(319, 239)[2], 248);
}

TEST_F(OutputImageTest, TwentyFourBitBytesWrapOnTheirOwn) {
    // Row 0 seen as its 2048 raw bytes, filled with i * 7 so that neighbouring bytes differ.
    auto* row = reinterpret_cast<uint8_t*>(&vramAt(0, 0));
    for (uint32_t i = 0; i < 2048; ++i)
        row[i] = static_cast<uint8_t>(i * 7);
    machine.gpu.display_mode = 0x11; // 320 wide, 24-bit

    convertDisplay(image);
    // Pixel 1 begins at byte 3, three bytes per pixel with red first.
    EXPECT_EQ(pixelAt(1, 0)[0], row[3]);
    EXPECT_EQ(pixelAt(319, 0)[2], row[959]); // 960 bytes of the row

    // From X = 900 (byte 1800) the pixel at byte 2046 takes bytes 2046, 2047 and 0.
    machine.gpu.display_start_x = 900;
    convertDisplay(image);
    const uint8_t* straddling = pixelAt(82, 0); // 1800 + 3 x 82 = 2046
    EXPECT_EQ(straddling[0], row[2046]);
    EXPECT_EQ(straddling[1], row[2047]);
    EXPECT_EQ(straddling[2], row[0]);
    // The byte borrowed from the row's start does not disturb alpha.
    EXPECT_EQ(straddling[3], 255);
}

} // namespace
