/* Textured polygons. Three 64 x 64 textures and their colour tables go into VRAM by
   GP0 A0h and block-mode DMA on channel 2: a 4-bit one at (512, 0) with its 16-entry
   table at (0, 480), an 8-bit one at (576, 0) with its 256-entry table at (0, 481), and
   a 15-bit one at (640, 0). The polygons then go through an ordering table.

   The 4-bit texture has diagonal bands of 4 x 8 cells through all 16 table entries:
   entry 0 is 0x0000 (transparent), entry 15 is 0x8000 (black, blended when the polygon
   is semi-transparent), and the odd entries 1-13 carry bit 15, so only they blend. The
   8-bit one is a ramp from green (left) to red (right) in four blue bands (its entry 0,
   transparent, is used only by texel column 0 of the top band, which leaves a notch of
   background at the top of the 8-bit quads' left edges). The 15-bit one is a red/green
   gradient with a transparent 16 x 16 hole in its middle.

   320 x 240 picture on a grey (16) fill, 63 x 63 quads mapped 1:1 (u, v = 0-63):
   - top row, raw texture: 4-bit, 8-bit, 15-bit, 4-bit inside a texture window that
     repeats texels 16-31 in both directions;
   - middle row, modulated: 4-bit at the neutral colour 0x80 (same as raw), 8-bit with
     (255, 128, 64) (red doubled and clamped, green as is, blue halved), 15-bit Gouraud
     from white to black corners, and a 15-bit flat triangle with the lower-right half of
     the texture;
   - bottom row: the 4-bit texture semi-transparent, blend modes 0-3 taken from each
     polygon's own page attribute. */
#include "graphics.h"

#define OT_LENGTH 4
#define TEXTURE_SIZE 64
#define TEX4_X 512
#define TEX8_X 576
#define TEX15_X 640
#define CLUT4_Y 480
#define CLUT8_Y 481

static uint32_t ot[OT_LENGTH];
static uint16_t texture4[TEXTURE_SIZE * TEXTURE_SIZE / 4];
static uint16_t texture8[TEXTURE_SIZE * TEXTURE_SIZE / 2];
static uint16_t texture15[TEXTURE_SIZE * TEXTURE_SIZE];
static uint16_t clut4[16];
static uint16_t clut8[256];

static const uint16_t palette[16] = {
    0x0000,
    0x8000 | 31,
    31 | 16 << 5,
    0x8000 | 31 | 31 << 5,
    16 | 31 << 5,
    0x8000 | 31 << 5,
    31 << 5 | 16 << 10,
    0x8000 | 31 << 5 | 31 << 10,
    16 << 5 | 31 << 10,
    0x8000 | 31 << 10,
    16 | 31 << 10,
    0x8000 | 31 | 31 << 10,
    31 | 16 << 5 | 24 << 10,
    0x8000 | 0x7FFF,
    8 | 8 << 5 | 8 << 10,
    0x8000,
};

static void make_textures(void) {
    for (uint32_t i = 0; i < 16; ++i)
        clut4[i] = palette[i];
    for (uint32_t i = 0; i < 256; ++i)
        clut8[i] = pixel15(i >> 3, 31 - (i >> 3), (i & 3) * 10);
    clut8[0] = 0;
    for (uint32_t v = 0; v < TEXTURE_SIZE; ++v) {
        for (uint32_t u = 0; u < TEXTURE_SIZE; ++u) {
            const uint32_t index4 = ((u >> 2) + (v >> 3)) & 15;
            texture4[v * 16 + u / 4] |= (uint16_t)(index4 << (4 * (u % 4)));
            const uint32_t index8 = u * 4 + v / 16;
            texture8[v * 32 + u / 2] |= (uint16_t)(index8 << (8 * (u % 2)));
            const bool hole = u >= 24 && u < 40 && v >= 24 && v < 40;
            texture15[v * 64 + u] =
                hole ? 0
                     : (uint16_t)(pixel15(u / 2, v / 2, 31 - (u + v) / 4) | (u >= 32 ? 0x8000 : 0));
        }
    }
}

static void upload_textures(void) {
    vram_upload(TEX4_X, 0, TEXTURE_SIZE / 4, TEXTURE_SIZE, texture4);
    vram_upload(TEX8_X, 0, TEXTURE_SIZE / 2, TEXTURE_SIZE, texture8);
    vram_upload(TEX15_X, 0, TEXTURE_SIZE, TEXTURE_SIZE, texture15);
    vram_upload(0, CLUT4_Y, 16, 1, clut4);
    vram_upload(0, CLUT8_Y, 256, 1, clut8);
}

/* A flat textured quad at (x, y), 63 x 63, texels 0-63. Writes 9 words. */
static uint32_t textured_quad(uint32_t* words, uint32_t code, uint32_t colour, int32_t x, int32_t y,
                              uint32_t clut, uint32_t page) {
    const uint32_t quad[] = {command(POLY_F4 | TEXTURED | code, colour),
                             xy(x, y),
                             uv_attr(0, 0, clut),
                             xy(x + 63, y),
                             uv_attr(63, 0, page),
                             xy(x, y + 63),
                             uv(0, 63),
                             xy(x + 63, y + 63),
                             uv(63, 63)};
    for (uint32_t i = 0; i < 9; ++i)
        words[i] = quad[i];
    return 9;
}

static void add_quad(uint32_t code, uint32_t colour, int32_t x, int32_t y, uint32_t clut,
                     uint32_t page) {
    uint32_t words[9];
    add_packet(ot, 1, words, textured_quad(words, code, colour, x, y, clut, page));
}

int main(void) {
    const uint32_t clut4_id = clut_at(0, CLUT4_Y);
    const uint32_t clut8_id = clut_at(0, CLUT8_Y);
    const uint32_t page4 = texpage_at(TEX4_X, 0, BLEND_AVERAGE, TEXTURE_4BIT);
    const uint32_t page8 = texpage_at(TEX8_X, 0, BLEND_AVERAGE, TEXTURE_8BIT);
    const uint32_t page15 = texpage_at(TEX15_X, 0, BLEND_AVERAGE, TEXTURE_15BIT);

    display_init(DISPLAY_320, 0, 0);
    draw_area(0, 0, 319, 239, 0, 0);
    make_textures();
    upload_textures();
    check("block DMA: channel 2 done", 0, io_read32(DMA_CHCR(DMA_GPU)) & CHCR_START, NULL);

    ot_clear(ot, OT_LENGTH);
    ADD_PACKET(ot, 3, command(FILL, rgb(128, 128, 128)), xy(0, 0), size_word(320, 240));

    /* Top row, raw. The window quad carries its E2h words in its own packet. */
    add_quad(RAW_TEXTURE, 0x808080, 10, 10, clut4_id, page4);
    add_quad(RAW_TEXTURE, 0x808080, 84, 10, clut8_id, page8);
    add_quad(RAW_TEXTURE, 0x808080, 158, 10, 0, page15);
    uint32_t words[11];
    words[0] = env_texture_window(0x1E, 0x1E, 2, 2);
    textured_quad(&words[1], RAW_TEXTURE, 0x808080, 232, 10, clut4_id, page4);
    words[10] = env_texture_window(0, 0, 0, 0);
    add_packet(ot, 1, words, 11);

    /* Middle row, modulated. */
    add_quad(0, rgb(128, 128, 128), 10, 84, clut4_id, page4);
    add_quad(0, rgb(255, 128, 64), 84, 84, clut8_id, page8);
    ADD_PACKET(ot, 1, command(POLY_G4 | TEXTURED, rgb(255, 255, 255)), xy(158, 84),
               uv_attr(0, 0, 0), rgb(128, 128, 128), xy(221, 84), uv_attr(63, 0, page15),
               rgb(128, 128, 128), xy(158, 147), uv(0, 63), rgb(0, 0, 0), xy(221, 147), uv(63, 63));
    ADD_PACKET(ot, 1, command(POLY_F3 | TEXTURED, rgb(128, 128, 128)), xy(232, 147),
               uv_attr(0, 63, 0), xy(295, 84), uv_attr(63, 0, page15), xy(295, 147), uv(63, 63));

    /* Bottom row, semi-transparent, the mode in each page attribute. */
    for (uint32_t mode = 0; mode < 4; ++mode)
        add_quad(SEMI_TRANSPARENT, rgb(128, 128, 128), 10 + 74 * (int32_t)mode, 158, clut4_id,
                 texpage_at(TEX4_X, 0, mode, TEXTURE_4BIT));
    ot_draw(ot, OT_LENGTH);

    const uint32_t grey = pixel15(16, 16, 16);
    check_pixel("4-bit raw: entry 2 (orange)", 10 + 8, 10 + 4, pixel15(31, 16, 0));
    check_pixel("4-bit raw: entry 0 is transparent", 10 + 2, 10 + 4, grey);
    check_pixel("4-bit raw: entry 15 drawn black", 10 + 61, 10 + 4, 0);
    check_pixel("8-bit raw: entry 21", 84 + 5, 10 + 20, pixel15(2, 29, 10));
    check_pixel("15-bit raw: texel (40, 10)", 158 + 40, 10 + 10, pixel15(20, 5, 19));
    check_pixel("15-bit raw: 0x0000 is transparent", 158 + 30, 10 + 30, grey);
    check_pixel("window: texel 16 + (u mod 16)", 232 + 4, 10 + 4, pixel15(0, 31, 31));
    check_pixel("modulated by 0x80: unchanged", 10 + 8, 84 + 4, pixel15(31, 16, 0));
    check_pixel("modulated by (255, 128, 64)", 84 + 5, 84 + 20, pixel15(3, 29, 5));
    check_pixel("semi mode 0: entry 1 blends", 10 + 5, 158 + 2, pixel15(23, 8, 8));
    check_pixel("semi mode 0: entry 2 is opaque", 10 + 8, 158 + 4, pixel15(31, 16, 0));
    check_pixel("semi mode 0: entry 15 halves", 10 + 61, 158 + 4, pixel15(8, 8, 8));
    check_pixel("semi mode 2: entry 1 subtracts", 158 + 5, 158 + 2, pixel15(0, 16, 16));
    return 0;
}
