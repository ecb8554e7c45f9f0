/* Quillon's demo disc: a small program that draws the way a game does (an ordering table
   per frame, a linked-list DMA to the GPU, two display buffers swapped at the vertical
   blank) and reads the pad through the controller port.

   On screen: twinkling stars over a clear background, a Gouraud floor, a spinning Gouraud
   square and triangle with six small triangles orbiting the triangle, a Gouraud wave
   across the floor, and a smiling ball sprite with a semi-transparent shadow.

   Pad: the d-pad moves the ball; Cross, Circle, Square and Triangle choose the colours;
   L1 and R1 slow down and speed up the spin (through standstill into reverse). */
#include "graphics.h"
#include "pad_port.h"

#define SCREEN_WIDTH 320
#define SCREEN_HEIGHT 240
#define BUFFER_STRIDE 256 /* VRAM rows between the two display buffers */
#define OT_LENGTH 16
#define BALL_SIZE 32
#define TEXTURE_X 640
#define CLUT_X 640
#define CLUT_Y 480
#define STARS 24
#define WAVE_POINTS 21

/* Ordering-table depths, far to near. */
enum {
    DEPTH_CLEAR = 15,
    DEPTH_FLOOR = 14,
    DEPTH_STARS = 13,
    DEPTH_SQUARE = 10,
    DEPTH_TRIANGLE = 9,
    DEPTH_ORBIT = 8,
    DEPTH_WAVE = 6,
    DEPTH_SHADOW = 4,
    DEPTH_BALL = 2,
};

typedef struct {
    uint32_t background;
    uint32_t colours[4];
} Scheme;

static const Scheme schemes[4] = {
    {0x280000, {0xFF5028, 0xFFDC00, 0xFFFFFF, 0xFF3C96}}, /* Cross: blues */
    {0x000028, {0x2828FF, 0x00A0FF, 0x50FFFF, 0xA050FF}}, /* Circle: warm */
    {0x0A1E00, {0x50FF28, 0x00FFB4, 0x78A000, 0xFFFFFF}}, /* Square: greens */
    {0x141414, {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF}}, /* Triangle: primaries */
};

/* sin over a quarter turn of 64 steps, in units of 1/4096. */
static const uint16_t quarter_sine[65] = {
    0,    101,  201,  301,  401,  501,  601,  700,  799,  897,  995,  1092, 1189,
    1285, 1380, 1474, 1567, 1660, 1751, 1842, 1931, 2019, 2106, 2191, 2276, 2359,
    2440, 2520, 2598, 2675, 2751, 2824, 2896, 2967, 3035, 3102, 3166, 3229, 3290,
    3349, 3406, 3461, 3513, 3564, 3612, 3659, 3703, 3745, 3784, 3822, 3857, 3889,
    3920, 3948, 3973, 3996, 4017, 4036, 4052, 4065, 4076, 4085, 4091, 4095, 4096,
};

static uint32_t ot[OT_LENGTH];
static uint16_t ball_texture[BALL_SIZE * BALL_SIZE / 4];
static uint16_t ball_cluts[4][16];
static int16_t star_x[STARS];
static int16_t star_y[STARS];

/* A turn is 256 steps. */
static int32_t sine(uint32_t angle) {
    angle &= 255;
    const int32_t value = quarter_sine[angle & 64 ? 64 - (angle & 63) : angle & 63];
    return angle & 128 ? -value : value;
}

static int32_t cosine(uint32_t angle) {
    return sine(angle + 64);
}

/* (x, y) turned by angle around (cx, cy). */
static uint32_t turned(int32_t cx, int32_t cy, int32_t x, int32_t y, uint32_t angle) {
    const int32_t s = sine(angle);
    const int32_t c = cosine(angle);
    return xy(cx + ((x * c - y * s) >> 12), cy + ((x * s + y * c) >> 12));
}

static uint32_t channel(uint32_t colour, uint32_t shift) {
    return colour >> shift & 0xFF;
}

/* colour scaled by level / 16 per channel. */
static uint32_t scaled(uint32_t colour, uint32_t level) {
    return rgb(channel(colour, 0) * level >> 4, channel(colour, 8) * level >> 4,
               channel(colour, 16) * level >> 4);
}

static uint16_t colour15(uint32_t colour) {
    return pixel15(channel(colour, 0) >> 3, channel(colour, 8) >> 3, channel(colour, 16) >> 3);
}

/* The ball: a white glint (entry 1) on a disc shaded from the upper left (entries 2-6),
   eyes and a smile in entry 7, transparent (entry 0) around it. */
static uint32_t ball_index(int32_t u, int32_t v) {
    const int32_t dx = 2 * u - 31;
    const int32_t dy = 2 * v - 31;
    const int32_t distance = dx * dx + dy * dy;
    if (distance > 31 * 31) return 0;
    const int32_t left_eye = (2 * u - 21) * (2 * u - 21) + (2 * v - 23) * (2 * v - 23);
    const int32_t right_eye = (2 * u - 41) * (2 * u - 41) + (2 * v - 23) * (2 * v - 23);
    if (left_eye <= 16 || right_eye <= 16) return 7;
    if (v >= 19 && distance >= 17 * 17 && distance <= 21 * 21) return 7;
    const int32_t hx = 2 * u - 16;
    const int32_t hy = 2 * v - 14;
    const int32_t glint = hx * hx + hy * hy;
    if (glint < 24) return 1;
    const int32_t shade = glint / 600;
    return 2 + (uint32_t)(shade > 4 ? 4 : shade);
}

static void make_ball(void) {
    for (int32_t v = 0; v < BALL_SIZE; ++v)
        for (int32_t u = 0; u < BALL_SIZE; ++u)
            ball_texture[v * 8 + u / 4] |= (uint16_t)(ball_index(u, v) << (4 * (u % 4)));
    vram_upload(TEXTURE_X, 0, BALL_SIZE / 4, BALL_SIZE, ball_texture);
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t base = schemes[s].colours[1];
        ball_cluts[s][1] = colour15(0xFFFFFF);
        for (uint32_t i = 2; i < 7; ++i)
            ball_cluts[s][i] = colour15(scaled(base, 20 - 2 * i));
        ball_cluts[s][7] = pixel15(2, 2, 2);
        vram_upload(CLUT_X, CLUT_Y + s, 16, 1, ball_cluts[s]);
    }
}

static void make_stars(void) {
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < STARS; ++i) {
        seed = seed * 1103515245u + 12345u;
        star_x[i] = (int16_t)((seed >> 16) % SCREEN_WIDTH);
        seed = seed * 1103515245u + 12345u;
        star_y[i] = (int16_t)((seed >> 16) % 150);
    }
}

static void background(const Scheme* scheme, uint32_t top, uint32_t time) {
    ADD_PACKET(ot, DEPTH_CLEAR, command(FILL, scheme->background), xy(0, (int32_t)top),
               size_word(SCREEN_WIDTH, SCREEN_HEIGHT));
    ADD_PACKET(ot, DEPTH_FLOOR, command(POLY_G4, scaled(scheme->colours[0], 4)), xy(0, 170),
               scaled(scheme->colours[1], 4), xy(SCREEN_WIDTH, 170), scheme->colours[0],
               xy(0, SCREEN_HEIGHT), scheme->colours[1], xy(SCREEN_WIDTH, SCREEN_HEIGHT));
    for (uint32_t i = 0; i < STARS; ++i) {
        const uint32_t level = 128 + (uint32_t)(sine(time * 4 + i * 37) >> 5);
        ADD_PACKET(ot, DEPTH_STARS, command(RECT_1, rgb(level, level, level)),
                   xy(star_x[i], star_y[i]));
    }
}

static void shapes(const Scheme* scheme, uint32_t angle) {
    const uint32_t* c = scheme->colours;
    ADD_PACKET(ot, DEPTH_SQUARE, command(POLY_G4, c[0]), turned(90, 95, -45, -45, angle), c[1],
               turned(90, 95, 45, -45, angle), c[3], turned(90, 95, -45, 45, angle), c[2],
               turned(90, 95, 45, 45, angle));
    ADD_PACKET(ot, DEPTH_TRIANGLE, command(POLY_G3, c[2]), turned(235, 90, 0, -50, -angle), c[0],
               turned(235, 90, 43, 25, -angle), c[1], turned(235, 90, -43, 25, -angle));
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t around = angle * 2 + i * 256 / 6;
        const int32_t x = 235 + (cosine(around) * 70 >> 12);
        const int32_t y = 90 + (sine(around) * 45 >> 12);
        ADD_PACKET(ot, DEPTH_ORBIT, command(POLY_F3, c[i & 3]), turned(x, y, 0, -8, angle * 3),
                   turned(x, y, 7, 4, angle * 3), turned(x, y, -7, 4, angle * 3));
    }
}

static void wave(const Scheme* scheme, uint32_t time) {
    uint32_t words[2 * WAVE_POINTS + 1];
    for (uint32_t i = 0; i < WAVE_POINTS; ++i) {
        const int32_t y = 200 + (sine(time * 3 + i * 24) * 12 >> 12);
        words[2 * i] = scheme->colours[i & 3];
        words[2 * i + 1] = xy((int32_t)i * 16, y);
    }
    words[0] |= (POLYLINE | LINE_GOURAUD) << 24;
    words[2 * WAVE_POINTS] = POLYLINE_END;
    add_packet(ot, DEPTH_WAVE, words, 2 * WAVE_POINTS + 1);
}

static void ball(uint32_t scheme, int32_t x, int32_t y) {
    /* The shadow darkens what is under it: blend mode 2 (subtract) from E1h. */
    ADD_PACKET(ot, DEPTH_SHADOW, env_texpage(BLEND_SUBTRACT << 5),
               command(POLY_F4 | SEMI_TRANSPARENT, rgb(64, 64, 64)), xy(x + 4, y + 26),
               xy(x + 32, y + 26), xy(x + 8, y + 36), xy(x + 36, y + 36));
    ADD_PACKET(ot, DEPTH_BALL, env_texpage(texpage_at(TEXTURE_X, 0, 0, TEXTURE_4BIT)),
               command(RECT_VARIABLE | TEXTURED, rgb(128, 128, 128)), xy(x, y),
               uv_attr(0, 0, clut_at(CLUT_X, CLUT_Y + scheme)), size_word(BALL_SIZE, BALL_SIZE));
}

int main(void) {
    display_init(DISPLAY_320, 0, 0);
    pad_init();
    make_ball();
    make_stars();

    int32_t ball_x = 144;
    int32_t ball_y = 120;
    uint32_t scheme = 0;
    int32_t spin = 2; /* half steps per frame */
    int32_t phase = 0;
    uint32_t held_before = 0;
    uint32_t buffer = 0;
    for (uint32_t time = 0;; ++time) {
        const uint32_t held = ~pad_poll(0).buttons & 0xFFFF;
        const uint32_t pressed = held & ~held_before;
        held_before = held;
        if (held & PAD_LEFT && ball_x > 0) ball_x -= 2;
        if (held & PAD_RIGHT && ball_x < SCREEN_WIDTH - BALL_SIZE) ball_x += 2;
        if (held & PAD_UP && ball_y > 0) ball_y -= 2;
        if (held & PAD_DOWN && ball_y < SCREEN_HEIGHT - BALL_SIZE) ball_y += 2;
        if (pressed & PAD_CROSS) scheme = 0;
        if (pressed & PAD_CIRCLE) scheme = 1;
        if (pressed & PAD_SQUARE) scheme = 2;
        if (pressed & PAD_TRIANGLE) scheme = 3;
        if (pressed & PAD_L1 && spin > -8) --spin;
        if (pressed & PAD_R1 && spin < 8) ++spin;
        phase += spin;

        const uint32_t top = buffer * BUFFER_STRIDE;
        draw_area(0, (int32_t)top, SCREEN_WIDTH - 1, (int32_t)top + SCREEN_HEIGHT - 1, 0,
                  (int32_t)top);
        ot_clear(ot, OT_LENGTH);
        packets_reset();
        background(&schemes[scheme], top, time);
        shapes(&schemes[scheme], (uint32_t)(phase >> 1));
        wave(&schemes[scheme], time);
        ball(scheme, ball_x, ball_y);
        ot_draw(ot, OT_LENGTH);

        wait_vblank();
        display_start(0, top);
        buffer ^= 1;
    }
}
