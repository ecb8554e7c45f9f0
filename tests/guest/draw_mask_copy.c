/* Mask bit, fills, VRAM-to-VRAM copies and VRAM-to-CPU read-back, drawn into the second
   of two display buffers: the display starts at (0, 256) and the drawing area and offset
   put (0, 0) of the drawing commands there. Fills and copies take VRAM coordinates.

   First ordering table: a red quad drawn with the mask bit set (E6h bit 0), then with the
   mask check on (E6h bit 1) a green quad, a white line and a blue 16 x 16 rectangle
   across it, which leave its pixels alone. Then, check still on, a yellow 20 x 20
   CPU-to-VRAM upload over its corner, which does too.

   Second ordering table: a cyan fill across the red quad (fills ignore the mask and write
   bit 15 = 0); a piece of the red quad copied to the right (the copy keeps bit 15, so a
   blue quad drawn over it with the check on leaves it alone); a green piece copied onto
   the red quad (copies ignore the check); then, mask off, a Gouraud tile copied next to
   itself, copied again and smeared down by a copy one row down onto itself (each row is
   read after the one above was written, so the first row fills the block), copied
   across x = 1023 so that it wraps to the left edge, a white fill wrapping the same way,
   and a fill at x = 0x3F5 that starts at 0x3F0. */
#include "graphics.h"

#define OT_LENGTH 16
#define TOP 256 /* VRAM row of the drawing buffer */

static uint32_t ot[OT_LENGTH];
static uint16_t yellow[20 * 20];
static uint32_t words_dma[32];
static uint32_t words_cpu[32];

static void first_pass(void) {
    ot_clear(ot, OT_LENGTH);
    ADD_PACKET(ot, 3, env_mask(true, false), command(POLY_F4, rgb(255, 0, 0)), xy(20, 20),
               xy(80, 20), xy(20, 80), xy(80, 80));
    ADD_PACKET(ot, 2, env_mask(false, true), command(POLY_F4, rgb(0, 255, 0)), xy(50, 50),
               xy(110, 50), xy(50, 110), xy(110, 110));
    ADD_PACKET(ot, 1, command(LINE, rgb(255, 255, 255)), xy(10, 30), xy(140, 30),
               command(RECT_16, rgb(0, 0, 255)), xy(60, 10));
    ot_draw(ot, OT_LENGTH);

    for (uint32_t i = 0; i < 20 * 20; ++i)
        yellow[i] = pixel15(31, 31, 0);
    vram_upload(70, TOP + 70, 20, 20, yellow);
}

static void second_pass(void) {
    ot_clear(ot, OT_LENGTH);
    ADD_PACKET(ot, 15, command(FILL, rgb(0, 255, 255)), xy(16, TOP + 64), size_word(32, 8));
    ADD_PACKET(ot, 14, command(VRAM_COPY, 0), xy(30, TOP + 30), xy(180, TOP + 20),
               size_word(16, 16));
    ADD_PACKET(ot, 13, command(POLY_F4, rgb(0, 0, 255)), xy(170, 10), xy(200, 10), xy(170, 40),
               xy(200, 40));
    ADD_PACKET(ot, 12, command(VRAM_COPY, 0), xy(90, TOP + 90), xy(30, TOP + 40), size_word(8, 8));

    ADD_PACKET(ot, 11, env_mask(false, false), command(POLY_G4, rgb(255, 0, 0)), xy(169, 129),
               rgb(0, 255, 0), xy(209, 129), rgb(0, 0, 255), xy(169, 169), rgb(255, 255, 0),
               xy(209, 169));
    ADD_PACKET(ot, 10, command(VRAM_COPY, 0), xy(170, TOP + 130), xy(220, TOP + 130),
               size_word(40, 40));
    ADD_PACKET(ot, 9, command(VRAM_COPY, 0), xy(170, TOP + 130), xy(270, TOP + 130),
               size_word(40, 40));
    ADD_PACKET(ot, 8, command(VRAM_COPY, 0), xy(270, TOP + 130), xy(270, TOP + 131),
               size_word(40, 40));
    ADD_PACKET(ot, 7, command(VRAM_COPY, 0), xy(170, TOP + 130), xy(1000, TOP + 200),
               size_word(40, 40));
    ADD_PACKET(ot, 6, command(FILL, rgb(255, 255, 255)), xy(1008, TOP + 180), size_word(32, 10));
    ADD_PACKET(ot, 5, command(FILL, rgb(255, 0, 255)), xy(0x3F5, TOP + 170), size_word(1, 5));
    ot_draw(ot, OT_LENGTH);
}

static uint32_t pixel_at(uint32_t x, uint32_t y) {
    uint32_t word;
    vram_read_cpu(x, y, 1, 1, &word);
    return word & 0xFFFF;
}

static void check_read_back(void) {
    /* The same 16 x 4 block of the tile by DMA and by GPUREAD. */
    vram_read_dma(180, TOP + 140, 16, 4, words_dma);
    vram_read_cpu(180, TOP + 140, 16, 4, words_cpu);
    uint32_t differences = 0;
    for (uint32_t i = 0; i < 32; ++i)
        differences += words_dma[i] != words_cpu[i];
    check("read-back: DMA and GPUREAD agree", 0, differences, NULL);
    check("read-back: tile pixels", pixel_at(180, TOP + 140) | pixel_at(181, TOP + 140) << 16,
          words_dma[0], NULL);

    /* Three pixels: two of the cyan fill, then the red quad with its mask bit. */
    vram_read_cpu(46, TOP + 68, 3, 1, words_cpu);
    check("read-back of 3 pixels: fill, fill", 0x7FE07FE0, words_cpu[0], NULL);
    check("read-back of 3 pixels: masked red", 0x801F, words_cpu[1] & 0xFFFF, NULL);
    check("read-back done: channel 2 idle", 0, io_read32(DMA_CHCR(DMA_GPU)) & CHCR_START, NULL);
}

int main(void) {
    display_init(DISPLAY_320, 0, TOP);
    draw_area(0, TOP, 319, TOP + 239, 0, TOP);
    fill(0, TOP, 320, 240, rgb(32, 32, 32));
    first_pass();
    second_pass();

    const uint32_t red_masked = 0x8000 | pixel15(31, 0, 0);
    check_pixel("mask set: red quad has bit 15", 40, TOP + 40, red_masked);
    check_pixel("mask check: green quad keeps off", 60, TOP + 60, red_masked);
    check_pixel("mask check: green quad elsewhere", 100, TOP + 100, pixel15(0, 31, 0));
    check_pixel("mask check: line keeps off", 40, TOP + 30, red_masked);
    check_pixel("mask check: line elsewhere", 15, TOP + 30, pixel15(31, 31, 31));
    check_pixel("mask check: rectangle keeps off", 65, TOP + 22, red_masked);
    check_pixel("mask check: upload keeps off", 75, TOP + 75, red_masked);
    check_pixel("mask check: upload elsewhere", 85, TOP + 85, pixel15(31, 31, 0));
    check_pixel("fill ignores the mask, clears bit 15", 40, TOP + 68, pixel15(0, 31, 31));
    check_pixel("copy ignores the mask check", 33, TOP + 43, pixel15(0, 31, 0));
    check_pixel("copy keeps bit 15", 185, TOP + 25, red_masked);
    check_pixel("quad around the copied piece", 175, TOP + 15, pixel15(0, 0, 31));
    check("copy one row down: first row repeated", pixel_at(180, TOP + 130),
          pixel_at(280, TOP + 160), NULL);
    check("copy across x = 1023 wraps", pixel_at(195, TOP + 140), pixel_at(1, TOP + 210), NULL);
    check_pixel("fill across x = 1023 wraps", 15, TOP + 185, pixel15(31, 31, 31));
    check_pixel("fill at 0x3F5 starts at 0x3F0", 0x3F0, TOP + 170, pixel15(31, 0, 31));
    check_read_back();
    return 0;
}
