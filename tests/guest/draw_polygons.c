/* Untextured polygons sent the way a game sends them: an ordering table cleared by DMA
   channel 6, packets linked into its buckets, one linked-list DMA on channel 2.

   320 x 240 picture on a dark blue fill:
   - top row: flat triangle (red), flat quad (green), Gouraud triangle and Gouraud quad;
   - middle band: on flat grey, four flat semi-transparent quads in blend modes 0-3, each
     packet carrying the E1h word that selects its mode;
   - bottom row: a triangle cut by a smaller drawing area and placed by a drawing offset,
     a triangle past the left edge, a quad past the right and bottom edges, two squares
     in one bucket (the one added last is drawn first, so the first one ends on top); a
     collinear triangle and one 1,100 pixels wide, which draw nothing. */
#include "graphics.h"

#define OT_LENGTH 8

static uint32_t ot[OT_LENGTH];

static const uint32_t background = 0x400000; /* rgb(0, 0, 64) */
static const uint32_t grey = 0xA0A0A0;       /* 20 in each 5-bit channel */
static const uint32_t tint = 0x28C860;       /* rgb(96, 200, 40): 12, 25, 5 */

static void top_row(void) {
    ADD_PACKET(ot, 4, command(POLY_F3, rgb(255, 0, 0)), xy(10, 70), xy(40, 10), xy(70, 70));
    ADD_PACKET(ot, 4, command(POLY_F4, rgb(0, 255, 0)), xy(80, 10), xy(140, 10), xy(80, 70),
               xy(140, 70));
    ADD_PACKET(ot, 4, command(POLY_G3, rgb(255, 0, 0)), xy(150, 70), rgb(0, 255, 0), xy(180, 10),
               rgb(0, 0, 255), xy(210, 70));
    ADD_PACKET(ot, 4, command(POLY_G4, rgb(255, 0, 0)), xy(220, 10), rgb(0, 255, 0), xy(310, 10),
               rgb(0, 0, 255), xy(220, 70), rgb(255, 255, 255), xy(310, 70));
}

static void blend_band(void) {
    ADD_PACKET(ot, 6, command(POLY_F4, grey), xy(0, 80), xy(320, 80), xy(0, 150), xy(320, 150));
    for (uint32_t mode = 0; mode < 4; ++mode) {
        const int32_t left = 10 + 80 * (int32_t)mode;
        ADD_PACKET(ot, 5, env_texpage(mode << 5), command(POLY_F4 | SEMI_TRANSPARENT, tint),
                   xy(left, 90), xy(left + 60, 90), xy(left, 140), xy(left + 60, 140));
    }
}

static void bottom_row(void) {
    /* Drawing area 130,170-190,225 and offset 160,200 around one triangle, then the
       full-screen area back. */
    ADD_PACKET(ot, 3, 0xE3000000u | 130 | 170 << 10, 0xE4000000u | 190 | 225 << 10,
               0xE5000000u | 160 | 200 << 11, command(POLY_F3, rgb(255, 160, 0)), xy(-50, -45),
               xy(45, -20), xy(-10, 40), 0xE3000000u, 0xE4000000u | 319 | 239 << 10, 0xE5000000u);
    ADD_PACKET(ot, 3, command(POLY_F3, rgb(0, 200, 255)), xy(-30, 165), xy(50, 200), xy(-30, 235));
    ADD_PACKET(ot, 3, command(POLY_G4, rgb(255, 0, 255)), xy(260, 200), rgb(255, 255, 0),
               xy(340, 190), rgb(0, 255, 255), xy(250, 260), rgb(255, 255, 255), xy(330, 250));
    ADD_PACKET(ot, 3, command(POLY_F3, rgb(255, 255, 255)), xy(260, 165), xy(280, 175),
               xy(300, 185));
    ADD_PACKET(ot, 3, command(POLY_F3, rgb(255, 255, 255)), xy(-600, 230), xy(500, 235),
               xy(0, 238));
    ADD_PACKET(ot, 2, command(POLY_F4, rgb(255, 255, 0)), xy(200, 165), xy(230, 165), xy(200, 195),
               xy(230, 195));
    ADD_PACKET(ot, 2, command(POLY_F4, rgb(255, 0, 255)), xy(215, 180), xy(245, 180), xy(215, 210),
               xy(245, 210));
}

int main(void) {
    display_init(DISPLAY_320, 0, 0);
    draw_area(0, 0, 319, 239, 0, 0);

    ot_clear(ot, OT_LENGTH);
    check("OTC: last entry ends the list", 0x00FFFFFF, ot[0], NULL);
    check("OTC: entry 5 links to entry 4", (uint32_t)&ot[4] & 0xFFFFFF, ot[5], NULL);
    check("OTC: channel 6 done", 0, io_read32(DMA_CHCR(DMA_OTC)) & CHCR_START, NULL);

    ADD_PACKET(ot, 7, command(FILL, background), xy(0, 0), size_word(320, 240));
    top_row();
    blend_band();
    bottom_row();
    ot_draw(ot, OT_LENGTH);
    check("linked list: channel 2 done", 0, io_read32(DMA_CHCR(DMA_GPU)) & CHCR_START, NULL);

    const uint32_t blue = pixel15(0, 0, 8);
    const uint32_t green = pixel15(0, 31, 0);
    check_pixel("flat quad: left edge drawn", 80, 40, green);
    check_pixel("flat quad: inside the left edge", 81, 40, green);
    check_pixel("flat quad: top edge drawn", 100, 10, green);
    check_pixel("flat quad: bottom-right corner not drawn", 140, 70, blue);
    check_pixel("blend mode 0: average", 40, 115, pixel15(16, 22, 12));
    check_pixel("blend mode 1: add", 120, 115, pixel15(31, 31, 25));
    check_pixel("blend mode 2: subtract", 200, 115, pixel15(8, 0, 15));
    check_pixel("blend mode 3: add a quarter", 280, 115, pixel15(23, 26, 21));
    check_pixel("blend: background between the quads", 80, 115, pixel15(20, 20, 20));
    check_pixel("drawing area: above its top", 150, 168, blue);
    check_pixel("drawing area: inside", 150, 172, pixel15(31, 20, 0));
    check_pixel("one bucket: first added is on top", 222, 188, pixel15(31, 31, 0));
    check_pixel("one bucket: second added below it", 240, 205, pixel15(31, 0, 31));
    check_pixel("too wide: nothing drawn", 100, 235, blue);
    return 0;
}
