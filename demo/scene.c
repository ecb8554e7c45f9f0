/* The scene, drawn the way a game draws: an ordering table per frame, a linked-list DMA to
   the GPU, two display buffers swapped at the vertical blank.

   On screen: twinkling stars over a clear background, a Gouraud floor, a spinning Gouraud
   square and triangle with six small triangles orbiting the triangle, a Gouraud wave across
   the floor, a lit icosahedron turning in the middle (projected, culled, sorted and lit by
   the geometry coprocessor), and a smiling ball sprite with a semi-transparent shadow.

   Pad: the d-pad pushes the ball, which keeps its speed, slows down by itself and bounces
   off the edges of the screen with a sound from its side; Cross, Circle, Square and Triangle
   choose the colours, L1 and R1 slow down and speed up the spin (through standstill into
   reverse), and every face and shoulder button blips, each at its own pitch. */
#include "demo.h"
#include "graphics.h"
#include "gte.h"
#include "kernel.h"
#include "pad_port.h"

#define OT_LENGTH 64
#define BALL_SIZE 32
#define TEXTURE_X 640
#define CLUT_X 640
#define CLUT_Y 480
#define STARS 24
#define WAVE_POINTS 21

/* Ordering-table entries, far to near; the icosahedron's faces sort among themselves
   between OBJECT_FAR and OBJECT_NEAR. */
enum {
    DEPTH_CLEAR = 63,
    DEPTH_FLOOR = 62,
    DEPTH_STARS = 61,
    DEPTH_SQUARE = 58,
    DEPTH_TRIANGLE = 57,
    DEPTH_ORBIT = 56,
    OBJECT_FAR = 47,
    OBJECT_NEAR = 16,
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

static uint32_t ot[OT_LENGTH];
static uint16_t ball_texture[BALL_SIZE * BALL_SIZE / 4];
static uint16_t ball_cluts[4][16];
static int16_t star_x[STARS];
static int16_t star_y[STARS];

/* (x, y) turned by angle (256 steps a turn) around (cx, cy). */
static uint32_t turned(int32_t cx, int32_t cy, int32_t x, int32_t y, int32_t angle) {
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

/* ---- The 2-D elements ---- */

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
        const uint32_t level = 128 + (uint32_t)(sine((int32_t)(time * 4 + i * 37)) >> 5);
        ADD_PACKET(ot, DEPTH_STARS, command(RECT_1, rgb(level, level, level)),
                   xy(star_x[i], star_y[i]));
    }
}

static void shapes(const Scheme* scheme, int32_t angle) {
    const uint32_t* c = scheme->colours;
    ADD_PACKET(ot, DEPTH_SQUARE, command(POLY_G4, c[0]), turned(58, 78, -32, -32, angle), c[1],
               turned(58, 78, 32, -32, angle), c[3], turned(58, 78, -32, 32, angle), c[2],
               turned(58, 78, 32, 32, angle));
    ADD_PACKET(ot, DEPTH_TRIANGLE, command(POLY_G3, c[2]), turned(262, 74, 0, -36, -angle), c[0],
               turned(262, 74, 31, 18, -angle), c[1], turned(262, 74, -31, 18, -angle));
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t around = angle * 2 + i * 256 / 6;
        const int32_t x = 262 + (cosine(around) * 48 >> 12);
        const int32_t y = 74 + (sine(around) * 32 >> 12);
        ADD_PACKET(ot, DEPTH_ORBIT, command(POLY_F3, c[i & 3]), turned(x, y, 0, -7, angle * 3),
                   turned(x, y, 6, 4, angle * 3), turned(x, y, -6, 4, angle * 3));
    }
}

static void wave(const Scheme* scheme, uint32_t time) {
    uint32_t words[2 * WAVE_POINTS + 1];
    for (uint32_t i = 0; i < WAVE_POINTS; ++i) {
        const int32_t y = 200 + (sine((int32_t)(time * 3 + i * 24)) * 12 >> 12);
        words[2 * i] = scheme->colours[i & 3];
        words[2 * i + 1] = xy((int32_t)i * 16, y);
    }
    words[0] |= (POLYLINE | LINE_GOURAUD) << 24;
    words[2 * WAVE_POINTS] = POLYLINE_END;
    add_packet(ot, DEPTH_WAVE, words, 2 * WAVE_POINTS + 1);
}

static void draw_ball(uint32_t scheme, int32_t x, int32_t y) {
    /* The shadow darkens what is under it: blend mode 2 (subtract) from E1h. */
    ADD_PACKET(ot, DEPTH_SHADOW, env_texpage(BLEND_SUBTRACT << 5),
               command(POLY_F4 | SEMI_TRANSPARENT, rgb(64, 64, 64)), xy(x + 4, y + 26),
               xy(x + 32, y + 26), xy(x + 8, y + 36), xy(x + 36, y + 36));
    ADD_PACKET(ot, DEPTH_BALL, env_texpage(texpage_at(TEXTURE_X, 0, 0, TEXTURE_4BIT)),
               command(RECT_VARIABLE | TEXTURED, rgb(128, 128, 128)), xy(x, y),
               uv_attr(0, 0, clut_at(CLUT_X, CLUT_Y + scheme)), size_word(BALL_SIZE, BALL_SIZE));
}

/* ---- The icosahedron ---- */

/* Its twelve corners are the cyclic permutations of (0, +-A, +-B), B / A the golden ratio;
   the radius is about 90. */
#define ICO_A 47
#define ICO_B 76
#define ICO_CORNERS 12
#define ICO_FACES 20
/* Corners an edge apart are about 94 apart; the next nearest about 152. */
#define ICO_EDGE_SQUARED_MAX 12000
/* A face's corner sum is three times its centre, at the inradius of about 1.51 A: this
   scales it to a 4.12 unit normal. */
#define ICO_NORMAL_SCALE 4096
#define ICO_CORNER_SUM_LENGTH 213
#define OBJECT_X 160
#define OBJECT_Y 100
#define OBJECT_H 320
#define OBJECT_Z 600
/* OTZ = the faces' average depth / 16 (ZSF3 = 4096 / 48): about 32 to 43 for the radius
   of 90 at OBJECT_Z, moved into the object's entries by OBJECT_OTZ_SHIFT. */
#define OBJECT_ZSF3 85
#define OBJECT_OTZ_SHIFT 8

static GteVector ico_corners[ICO_CORNERS];
static GteVector ico_normals[ICO_FACES];
static uint8_t ico_faces[ICO_FACES][3];

/* Directions towards the lights in camera space (x right, y down, z away from the viewer):
   a white one from the upper left in front, a blue one from the lower right. */
static const GteMatrix light_directions = {{{-2048, -2458, -2560}, {3277, 1638, -1843}, {0, 0, 0}}};
/* Columns: the lights' colours. */
static const GteMatrix light_colours = {{{4096, 1024, 0}, {4096, 1434, 0}, {4096, 2458, 0}}};
#define AMBIENT 1400

/* The faces are the corner triples an edge apart from each other, turned so that their
   corners run clockwise as seen from outside, which NCLIP shows as a positive area. */
static void make_icosahedron(void) {
    static const int8_t signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (uint32_t i = 0; i < ICO_CORNERS; ++i) {
        const int16_t a = (int16_t)(signs[i % 4][0] * ICO_A);
        const int16_t b = (int16_t)(signs[i % 4][1] * ICO_B);
        const int16_t axes[3][3] = {{0, a, b}, {a, b, 0}, {b, 0, a}};
        const int16_t* c = axes[i / 4];
        ico_corners[i] = (GteVector){c[0], c[1], c[2], 0};
    }
    uint32_t faces = 0;
    for (uint32_t i = 0; i < ICO_CORNERS; ++i)
        for (uint32_t j = i + 1; j < ICO_CORNERS; ++j)
            for (uint32_t k = j + 1; k < ICO_CORNERS; ++k) {
                const GteVector *p = &ico_corners[i], *q = &ico_corners[j], *r = &ico_corners[k];
                const int32_t pq[3] = {q->x - p->x, q->y - p->y, q->z - p->z};
                const int32_t pr[3] = {r->x - p->x, r->y - p->y, r->z - p->z};
                const int32_t qr[3] = {r->x - q->x, r->y - q->y, r->z - q->z};
                if (pq[0] * pq[0] + pq[1] * pq[1] + pq[2] * pq[2] > ICO_EDGE_SQUARED_MAX ||
                    pr[0] * pr[0] + pr[1] * pr[1] + pr[2] * pr[2] > ICO_EDGE_SQUARED_MAX ||
                    qr[0] * qr[0] + qr[1] * qr[1] + qr[2] * qr[2] > ICO_EDGE_SQUARED_MAX)
                    continue;
                const int32_t sum[3] = {p->x + q->x + r->x, p->y + q->y + r->y, p->z + q->z + r->z};
                const int32_t cross[3] = {pq[1] * pr[2] - pq[2] * pr[1],
                                          pq[2] * pr[0] - pq[0] * pr[2],
                                          pq[0] * pr[1] - pq[1] * pr[0]};
                const bool outward = cross[0] * sum[0] + cross[1] * sum[1] + cross[2] * sum[2] > 0;
                ico_faces[faces][0] = (uint8_t)i;
                ico_faces[faces][1] = (uint8_t)(outward ? j : k);
                ico_faces[faces][2] = (uint8_t)(outward ? k : j);
                ico_normals[faces] =
                    (GteVector){(int16_t)(sum[0] * ICO_NORMAL_SCALE / ICO_CORNER_SUM_LENGTH),
                                (int16_t)(sum[1] * ICO_NORMAL_SCALE / ICO_CORNER_SUM_LENGTH),
                                (int16_t)(sum[2] * ICO_NORMAL_SCALE / ICO_CORNER_SUM_LENGTH), 0};
                ++faces;
            }
}

static void set_lights(void) {
    gte_set_screen(OBJECT_X, OBJECT_Y, OBJECT_H);
    gte_set_colour_matrix(&light_colours);
    gte_set_background(AMBIENT, AMBIENT, AMBIENT);
    gte_set_depth_cue(0, 0); /* no fading: the object stays near */
    gte_set_average_z(OBJECT_ZSF3);
}

/* RTPT, back-face culling on NCLIP's sign, AVSZ3, NCDS on the face normal: one flat
   triangle per visible face, sorted by its average depth. */
static void draw_icosahedron(const Scheme* scheme, int32_t angle) {
    GteMatrix pose, lights;
    rotation_matrix(angle / 3, angle, 0, &pose);
    matrix_multiply(&light_directions, &pose, &lights);
    gte_set_rotation(&pose);
    gte_set_translation(0, 0, OBJECT_Z);
    gte_set_light_matrix(&lights);
    gte_write(GTE_RGBC, command(POLY_F3, scheme->colours[2]));
    for (uint32_t face = 0; face < ICO_FACES; ++face) {
        const uint8_t* corner = ico_faces[face];
        gte_load_triangle(&ico_corners[corner[0]], &ico_corners[corner[1]],
                          &ico_corners[corner[2]]);
        gte_command(GTE_RTPT);
        gte_command(GTE_NCLIP);
        if ((int32_t)gte_read(GTE_MAC0) <= 0) continue;
        gte_command(GTE_AVSZ3);
        int32_t depth = (int32_t)gte_read(GTE_OTZ) - OBJECT_OTZ_SHIFT;
        depth = depth < OBJECT_NEAR ? OBJECT_NEAR : depth > OBJECT_FAR ? OBJECT_FAR : depth;
        gte_load_v0(&ico_normals[face]);
        gte_command(GTE_NCDS);
        uint32_t packet[4];
        gte_store_flat_triangle(packet);
        add_packet(ot, (uint32_t)depth, packet, 4);
    }
}

/* ---- The ball ---- */

/* Position and speed in 1/16 pixel. */
#define SUBPIXELS 16
#define BALL_PUSH 6       /* speed gained per frame while the d-pad pushes */
#define BALL_MAX_SPEED 64 /* 4 pixels a frame */
#define BALL_QUIET_HIT 8  /* slower hits make no sound */

typedef struct {
    int32_t x, y, speed_x, speed_y;
} Ball;

/* Moves along one axis; a hit on an edge sends the ball back at half its speed. Returns
   the speed of the hit, or 0. */
static int32_t move_axis(int32_t* position, int32_t* speed, int32_t push, int32_t last) {
    *speed += push;
    if (*speed > BALL_MAX_SPEED) *speed = BALL_MAX_SPEED;
    if (*speed < -BALL_MAX_SPEED) *speed = -BALL_MAX_SPEED;
    if (push == 0) *speed = *speed * 15 / 16; /* rolling friction */
    *position += *speed;
    const int32_t hit = *speed < 0 ? -*speed : *speed;
    if (*position < 0 || *position > last * SUBPIXELS) {
        *position = *position < 0 ? 0 : last * SUBPIXELS;
        *speed = -*speed / 2;
        return hit;
    }
    return 0;
}

static int32_t push(uint32_t held, uint32_t less, uint32_t more) {
    return (held & more ? BALL_PUSH : 0) - (held & less ? BALL_PUSH : 0);
}

static void bounce_sound(int32_t hit, int32_t x) {
    if (hit >= BALL_QUIET_HIT)
        sound_play(SOUND_BOUNCE, x, 4096, (uint32_t)hit * 4096 / BALL_MAX_SPEED);
}

/* Left to right from bit 8: L2, R2, L1, R1, Triangle, Circle, Cross, Square, on a major
   pentatonic scale; the highest of several buttons pressed together sounds. */
static const uint16_t blip_pitches[8] = {4096, 4608, 5120, 6144, 6827, 8192, 9216, 10240};
#define BLIP_BUTTONS 0xFF00u

static void blip(uint32_t pressed, int32_t x) {
    pressed &= BLIP_BUTTONS;
    if (!pressed) return;
    uint32_t bit = 15;
    while (!(pressed & 1u << bit))
        --bit;
    sound_play(SOUND_BLIP, x, blip_pitches[bit - 8], 3072);
}

/* ---- The frame loop ---- */

void scene_init(void) {
    gte_enable();
    make_ball();
    make_stars();
    make_icosahedron();
}

void scene_run(void) {
    set_lights();
    Ball ball = {144 * SUBPIXELS, 120 * SUBPIXELS, 0, 0};
    uint32_t scheme = 0;
    int32_t spin = 2; /* half steps per frame */
    int32_t phase = 0;
    uint32_t held_before = 0;
    uint32_t buffer = 0;
    uint32_t loops_told = 0;
    for (uint32_t time = 0;; ++time) {
        const uint32_t held = pad_buttons();
        const uint32_t pressed = held & ~held_before;
        held_before = held;
        const int32_t hit_x = move_axis(&ball.x, &ball.speed_x, push(held, PAD_LEFT, PAD_RIGHT),
                                        SCREEN_WIDTH - BALL_SIZE);
        const int32_t hit_y = move_axis(&ball.y, &ball.speed_y, push(held, PAD_UP, PAD_DOWN),
                                        SCREEN_HEIGHT - BALL_SIZE);
        const int32_t x = ball.x / SUBPIXELS;
        const int32_t y = ball.y / SUBPIXELS;
        const int32_t centre = x + BALL_SIZE / 2;
        bounce_sound(hit_x > hit_y ? hit_x : hit_y, centre);
        blip(pressed, centre);
        sound_frame(centre);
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
        shapes(&schemes[scheme], phase >> 1);
        draw_icosahedron(&schemes[scheme], phase >> 1);
        wave(&schemes[scheme], time);
        draw_ball(scheme, x, y);
        ot_draw(ot, OT_LENGTH);

        if (music_loops() != loops_told) {
            loops_told = music_loops();
            printf("music: back to the start (%u)\n", loops_told);
        }
        wait_frame();
        display_start(0, top);
        buffer ^= 1;
    }
}
