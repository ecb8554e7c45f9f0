/* A 24-bit display: 320 x 240 pixels of three bytes (red, green, blue), 960 bytes per
   VRAM row, written by the CPU through GP0 (A0h and the pixel words by plain stores).

   The picture: eight colour bars across the top 40 rows (white, yellow, cyan, green,
   magenta, red, blue, black); below them red rises from left to right, green from top
   to bottom, and blue alternates between 32 and 192 in a checkerboard of 32 x 32. */
#include "graphics.h"

#define WIDTH 320
#define HEIGHT 240
#define BAR_ROWS 40

static uint32_t row_words[WIDTH * 3 / 4];

static void pixel_colour(uint32_t x, uint32_t y, uint8_t* out) {
    static const uint8_t bars[8][3] = {
        {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
        {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0},
    };
    if (y < BAR_ROWS) {
        for (uint32_t i = 0; i < 3; ++i)
            out[i] = bars[x / 40][i];
        return;
    }
    out[0] = (uint8_t)(x * 4 / 5);
    out[1] = (uint8_t)((y - BAR_ROWS) * 5 / 4);
    out[2] = ((x >> 5) ^ (y >> 5)) & 1 ? 192 : 32;
}

int main(void) {
    display_init(DISPLAY_320 | DISPLAY_24BIT, 0, 0);

    gp0(0xA0000000u);
    gp0(xy(0, 0));
    gp0(size_word(WIDTH * 3 / 2, HEIGHT));
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        uint8_t* bytes = (uint8_t*)row_words;
        for (uint32_t x = 0; x < WIDTH; ++x)
            pixel_colour(x, y, &bytes[3 * x]);
        for (uint32_t i = 0; i < WIDTH * 3 / 4; ++i)
            gp0(row_words[i]);
    }

    check("GPUSTAT: 24-bit display", 0x00200000, io_read32(GPUSTAT) & 0x00200000, NULL);
    check_pixel("white bar: bytes FF FF", 0, 0, 0xFFFF);
    uint32_t word;
    vram_read_cpu(150, 100, 2, 1, &word);
    check("pixels 100 and 101 of row 100: bytes 50 4B 20 50", 0x50204B50, word, NULL);
    return 0;
}
