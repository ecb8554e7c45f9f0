/* Lines, polylines, rectangles and sprites through an ordering table.

   320 x 240 picture on a dark blue fill (2, 2, 4):
   - top left: a fan of 16 flat lines from (55, 57), each in its own colour;
   - top middle: Gouraud lines (red to blue, green to magenta, white to black);
   - top right: a flat yellow zigzag polyline and a closed Gouraud star polyline;
   - at y = 112: a line from x = 10 to 13, which plots each of the four x once, and a
     line of length 0 at x = 20;
   - bottom left: a 60 x 40 red rectangle under a white semi-transparent one (mode 0),
     a green line across both in mode 1, sixteen 1 x 1 dots, an 8 x 8, a 16 x 16 and a
     1 x 20 rectangle;
   - bottom right: a 32 x 32 sprite of a 4-bit "F" on four coloured quarters, with its
     top-left corner cut out (transparent): as is, flipped in x, flipped in y, flipped in
     both (an x-flip from U = 31 reads u = 32, 31, ... 1: the first column, past the
     glyph, is transparent); below it modulated, a 16 x 16 and an 8 x 8 textured rectangle, a
     semi-transparent sprite (mode 3, only the white "F" has bit 15) partly over a
     magenta bar, and a sprite cut by the right edge of the drawing area. */
#include "graphics.h"

#define OT_LENGTH 4
#define SPRITE_SIZE 32
#define TEXTURE_X 512
#define CLUT_Y 480

static uint32_t ot[OT_LENGTH];
static uint16_t glyph[SPRITE_SIZE * SPRITE_SIZE / 4];
static const uint16_t glyph_clut[16] = {
    0x0000, 31, 31 << 5, 31 << 10, 31 | 31 << 5, 0x8000 | 0x7FFF,
};

static const uint32_t colours[16] = {
    0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF80, 0x00FF00, 0x80FF00, 0xFFFF00, 0xFF8000,
    0xFF0000, 0xFF0080, 0xFF00FF, 0x8000FF, 0xFFFFFF, 0x808080, 0x4080C0, 0xC08040,
};

static uint32_t glyph_index(uint32_t u, uint32_t v) {
    if (u + v < 6) return 0;
    const bool stem = u >= 6 && u < 12 && v >= 4 && v < 28;
    const bool top_bar = u >= 6 && u < 26 && v >= 4 && v < 10;
    const bool middle_bar = u >= 6 && u < 20 && v >= 14 && v < 19;
    if (stem || top_bar || middle_bar) return 5;
    return 1 + (u >= 16 ? 1 : 0) + (v >= 16 ? 2 : 0);
}

static void make_glyph(void) {
    for (uint32_t v = 0; v < SPRITE_SIZE; ++v)
        for (uint32_t u = 0; u < SPRITE_SIZE; ++u)
            glyph[v * 8 + u / 4] |= (uint16_t)(glyph_index(u, v) << (4 * (u % 4)));
    vram_upload(TEXTURE_X, 0, SPRITE_SIZE / 4, SPRITE_SIZE, glyph);
    vram_upload(0, CLUT_Y, 16, 1, glyph_clut);
}

static void lines(void) {
    static const int8_t ends[16][2] = {
        {50, 0},  {50, 20},   {50, 50},   {20, 50},   {0, 50},  {-20, 50}, {-50, 50}, {-50, 20},
        {-50, 0}, {-50, -20}, {-50, -50}, {-20, -50}, {0, -50}, {20, -50}, {50, -50}, {50, -20},
    };
    for (uint32_t i = 0; i < 16; ++i)
        ADD_PACKET(ot, 2, command(LINE, colours[i]), xy(55, 57),
                   xy(55 + ends[i][0], 57 + ends[i][1]));

    ADD_PACKET(ot, 2, command(LINE | LINE_GOURAUD, rgb(255, 0, 0)), xy(120, 10), rgb(0, 0, 255),
               xy(200, 10));
    ADD_PACKET(ot, 2, command(LINE | LINE_GOURAUD, rgb(0, 255, 0)), xy(120, 20), rgb(255, 0, 255),
               xy(200, 100));
    ADD_PACKET(ot, 2, command(LINE | LINE_GOURAUD, rgb(255, 255, 255)), xy(205, 10), rgb(0, 0, 0),
               xy(205, 100));

    ADD_PACKET(ot, 2, command(POLYLINE, rgb(255, 255, 0)), xy(215, 10), xy(235, 40), xy(255, 10),
               xy(275, 40), xy(295, 10), xy(315, 40), POLYLINE_END);
    ADD_PACKET(ot, 2, command(POLYLINE | LINE_GOURAUD, rgb(255, 0, 0)), xy(265, 50), rgb(0, 255, 0),
               xy(290, 105), rgb(0, 0, 255), xy(225, 70), rgb(255, 255, 0), xy(305, 70),
               rgb(0, 255, 255), xy(240, 105), rgb(255, 0, 0), xy(265, 50), POLYLINE_END);

    ADD_PACKET(ot, 2, command(LINE, rgb(255, 255, 255)), xy(10, 112), xy(13, 112));
    ADD_PACKET(ot, 2, command(LINE, rgb(255, 255, 255)), xy(20, 112), xy(20, 112));
}

static void rectangles(void) {
    ADD_PACKET(ot, 2, command(RECT_VARIABLE, rgb(255, 0, 0)), xy(10, 125), size_word(60, 40));
    ADD_PACKET(ot, 1, env_texpage(BLEND_AVERAGE << 5),
               command(RECT_VARIABLE | SEMI_TRANSPARENT, rgb(255, 255, 255)), xy(40, 145),
               size_word(50, 30), env_texpage(BLEND_ADD << 5),
               command(LINE | SEMI_TRANSPARENT, rgb(0, 128, 0)), xy(5, 160), xy(100, 160));
    for (uint32_t i = 0; i < 16; ++i)
        ADD_PACKET(ot, 2, command(RECT_1, colours[i]), xy(10 + 4 * (int32_t)i, 190));
    ADD_PACKET(ot, 2, command(RECT_8, rgb(0, 255, 0)), xy(10, 200));
    ADD_PACKET(ot, 2, command(RECT_16, rgb(0, 0, 255)), xy(22, 200));
    ADD_PACKET(ot, 2, command(RECT_VARIABLE, rgb(255, 255, 255)), xy(42, 200), size_word(1, 20));
}

/* A sprite packet: its texture page (with the flip bits) in an E1h word first. */
static void sprite(uint32_t code, uint32_t colour, int32_t x, int32_t y, uint32_t u, uint32_t v,
                   uint32_t size, uint32_t blend, uint32_t flips) {
    const uint32_t page = texpage_at(TEXTURE_X, 0, blend, TEXTURE_4BIT) | flips;
    const uint32_t clut = clut_at(0, CLUT_Y);
    if (size == SPRITE_SIZE)
        ADD_PACKET(ot, 0, env_texpage(page), command(code | TEXTURED, colour), xy(x, y),
                   uv_attr(u, v, clut), size_word(SPRITE_SIZE, SPRITE_SIZE));
    else
        ADD_PACKET(ot, 0, env_texpage(page), command(code | TEXTURED, colour), xy(x, y),
                   uv_attr(u, v, clut));
}

static void sprites(void) {
    const uint32_t raw = RECT_VARIABLE | RAW_TEXTURE;
    const uint32_t both = TEXPAGE_FLIP_X | TEXPAGE_FLIP_Y;
    sprite(raw, 0x808080, 110, 125, 0, 0, SPRITE_SIZE, 0, 0);
    sprite(raw, 0x808080, 150, 125, 31, 0, SPRITE_SIZE, 0, TEXPAGE_FLIP_X);
    sprite(raw, 0x808080, 190, 125, 0, 31, SPRITE_SIZE, 0, TEXPAGE_FLIP_Y);
    sprite(raw, 0x808080, 230, 125, 31, 31, SPRITE_SIZE, 0, both);
    sprite(RECT_VARIABLE, rgb(255, 128, 64), 110, 165, 0, 0, SPRITE_SIZE, 0, 0);
    sprite(RECT_16, 0x808080, 150, 165, 8, 8, 16, 0, 0);
    sprite(RECT_8, 0x808080, 190, 165, 0, 0, 8, 0, 0);
    /* Over a magenta bar, so that the blended "F" shows against two backgrounds. */
    ADD_PACKET(ot, 2, command(RECT_VARIABLE, rgb(255, 0, 255)), xy(226, 176), size_word(40, 10));
    sprite(RECT_VARIABLE | SEMI_TRANSPARENT, 0x808080, 230, 165, 0, 0, SPRITE_SIZE,
           BLEND_ADD_QUARTER, 0);
    sprite(raw, 0x808080, 290, 165, 0, 0, SPRITE_SIZE, 0, 0);
}

int main(void) {
    display_init(DISPLAY_320, 0, 0);
    draw_area(0, 0, 319, 239, 0, 0);
    make_glyph();

    ot_clear(ot, OT_LENGTH);
    ADD_PACKET(ot, 3, command(FILL, rgb(16, 16, 32)), xy(0, 0), size_word(320, 240));
    lines();
    rectangles();
    sprites();
    ot_draw(ot, OT_LENGTH);

    const uint32_t background = pixel15(2, 2, 4);
    const uint32_t white = pixel15(31, 31, 31);
    check_pixel("line 10..13: x = 12 plotted", 12, 112, white);
    check_pixel("line 10..13: x = 13 plotted", 13, 112, white);
    check_pixel("line 10..13: nothing past its end", 14, 112, background);
    check_pixel("line of length 0", 20, 112, white);
    check_pixel("Gouraud line: middle colour", 160, 10, pixel15(16, 0, 16));
    check_pixel("semi rectangle on red, mode 0", 50, 150, pixel15(31, 15, 15));
    check_pixel("semi line on red, mode 1", 20, 160, pixel15(31, 16, 0));
    check_pixel("16 x 16: last pixel", 22 + 15, 200 + 15, pixel15(0, 0, 31));
    check_pixel("16 x 16: one past", 22 + 16, 200, background);
    check_pixel("sprite: green quarter", 110 + 28, 125 + 6, pixel15(0, 31, 0));
    check_pixel("x-flipped sprite: red quarter", 150 + 28, 125 + 6, pixel15(31, 0, 0));
    check_pixel("y-flipped sprite: cut corner", 190 + 3, 125 + 30, background);
    check_pixel("semi sprite, mode 3: on the bar", 230 + 8, 165 + 20, pixel15(31, 7, 31));
    check_pixel("semi sprite, mode 3: on the background", 230 + 8, 165 + 25, pixel15(9, 9, 11));
    check_pixel("sprite cut by the drawing area", 320, 165 + 6, 0);
    return 0;
}
