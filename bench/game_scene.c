/* A frame as busy as a 3-D game's, every frame, for the frame benchmark and quillon-headless
   --stats: the geometry coprocessor transforms, culls, sorts and lights some 6,000
   vertices, the CPU writes about 1,500 primitive packets of mixed kinds and sizes into an
   ordering table that DMA channel 6 cleared, DMA channel 2 draws the table as a linked list,
   and the program waits for one vertical blank and shows the buffer it drew (double
   buffered, 320 x 240).

   The scene turns slowly under a camera looking down at it:
   - a hilly ground, 28 x 28 quads from a pool of 29 x 29 vertices transformed three at a
     time (RTPT) and lit per vertex (NCDS), drawn as Gouraud-shaded quads with a 4-bit
     texture (NCLIP and AVSZ4 per quad);
   - 160 spinning cubes over it, each face projected on its own (RTPT, RTPS), culled, sorted
     and lit flat (NCDS on the face normal), drawn as quads with an 8-bit texture;
   - 64 spinning octahedra, Gouraud-shaded without texture (RTPT, NCLIP, AVSZ3, three NCDS);
   - 256 glowing sprites (RTPS each) added onto the picture as 16 x 16 rectangles.
   Everything follows from the frame number: the run is the same every time. The first
   frame prints how much it drew. The work fits in a frame with about a tenth to spare. */
#include "graphics.h"
#include "gte.h"

#define SCREEN_WIDTH 320
#define SCREEN_HEIGHT 240
#define OT_LENGTH 1024
/* Packet words for one frame (at most about 20,000: every ground quad, three faces of each
   cube, four of each octahedron, every sprite); two sets, since games build one frame while
   the GPU may still read the other. */
#define PACKET_WORDS 24000

#define GROUND_QUADS 28
#define GROUND_VERTICES (GROUND_QUADS + 1)
#define GROUND_STEP 128
#define CUBES 160
#define CUBE_HALF 40
#define OCTAHEDRA 64
#define OCTAHEDRON_RADIUS 56
#define SPRITES 256
#define SPRITE_SIZE 16

/* Where the textures and their colour tables live in VRAM, right of both frame buffers. */
#define GROUND_TEXTURE_X 640
#define CUBE_TEXTURE_X 704
#define SPRITE_TEXTURE_X 768
#define GROUND_CLUT_X 640
#define CUBE_CLUT_X 768
#define CLUT_Y 496

/* Projected points closer than this are behind the near plane: the primitive is skipped. */
#define NEAR_Z 160

static uint32_t ot[OT_LENGTH];
static uint32_t packets[2][PACKET_WORDS];
static uint32_t* next_packet;

typedef struct {
    uint32_t primitives;
    uint32_t vertices; /* vertex transforms */
} Counts;

static Counts counts;

/* ---- Packets ------------------------------------------------------------------------ */

/* A packet of count words in the frame's buffer, linked in front of the bucket's list. */
static uint32_t* new_packet(uint32_t depth, uint32_t count) {
    uint32_t* packet = next_packet;
    next_packet += count + 1;
    packet[0] = count << 24 | (ot[depth] & 0x00FFFFFFu);
    ot[depth] = (uint32_t)packet & 0x00FFFFFFu;
    ++counts.primitives;
    return packet + 1;
}

static uint32_t bucket(uint32_t otz) {
    return otz < OT_LENGTH - 1 ? otz : OT_LENGTH - 2;
}

/* Outcodes: the sides of the screen a projected point lies beyond, and whether it is nearer
   than NEAR_Z. A primitive is skipped when all its corners lie beyond one side or any of
   them is too near. */
enum { BEYOND_LEFT = 1, BEYOND_RIGHT = 2, BEYOND_TOP = 4, BEYOND_BOTTOM = 8, TOO_NEAR = 16 };
#define BEYOND_SCREEN 15u

static uint32_t outcode(uint32_t xy_word, uint32_t z) {
    const int32_t x = (int16_t)xy_word, y = (int16_t)(xy_word >> 16);
    return (x < 0 ? BEYOND_LEFT : 0) | (x >= SCREEN_WIDTH ? BEYOND_RIGHT : 0) |
           (y < 0 ? BEYOND_TOP : 0) | (y >= SCREEN_HEIGHT ? BEYOND_BOTTOM : 0) |
           (z < NEAR_Z ? TOO_NEAR : 0);
}

/* ---- Textures ----------------------------------------------------------------------- */

/* A 64 x 64 4-bit checkerboard of two greens with grass noise, and its 16 colours. */
static void upload_ground_texture(void) {
    static uint16_t texels[64 * 16];
    static uint16_t clut[16];
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; x += 4) {
            uint32_t word = 0;
            for (uint32_t k = 0; k < 4; ++k) {
                noise = noise * 1103515245u + 12345u;
                const uint32_t square = ((x + k) / 16 + y / 16) & 1;
                word |= (square * 8 + ((noise >> 16) & 7)) << (4 * k);
            }
            texels[y * 16 + x / 4] = (uint16_t)word;
        }
    for (uint32_t i = 0; i < 8; ++i) {
        clut[i] = pixel15(6 + i / 2, 14 + i, 4);
        clut[8 + i] = pixel15(10 + i / 2, 20 + i, 6);
    }
    vram_upload(GROUND_TEXTURE_X, 0, 16, 64, texels);
    vram_upload(GROUND_CLUT_X, CLUT_Y, 16, 1, clut);
}

/* A 64 x 64 8-bit crate face: a frame and diagonal planks, and a 256-colour wood ramp. */
static void upload_cube_texture(void) {
    static uint16_t texels[64 * 32];
    static uint16_t clut[256];
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; x += 2) {
            uint32_t word = 0;
            for (uint32_t k = 0; k < 2; ++k) {
                const uint32_t u = x + k;
                const bool frame = u < 6 || u >= 58 || y < 6 || y >= 58;
                const uint32_t index = frame ? 40 + (u ^ y) % 16 : 128 + ((u + y) * 3) % 96;
                word |= index << (8 * k);
            }
            texels[y * 32 + x / 2] = (uint16_t)word;
        }
    for (uint32_t i = 0; i < 256; ++i)
        clut[i] = pixel15(8 + i / 12, 5 + i / 20, 2 + i / 64);
    vram_upload(CUBE_TEXTURE_X, 0, 32, 64, texels);
    vram_upload(CUBE_CLUT_X, CLUT_Y + 1, 256, 1, clut);
}

/* A 16 x 16 15-bit glow, brightest in the middle; every texel is semi-transparent, and the
   corners are 0, which is not drawn at all. */
static void upload_sprite_texture(void) {
    static uint16_t texels[SPRITE_SIZE * SPRITE_SIZE];
    for (int32_t y = 0; y < SPRITE_SIZE; ++y)
        for (int32_t x = 0; x < SPRITE_SIZE; ++x) {
            const int32_t dx = 2 * x - 15, dy = 2 * y - 15;
            const int32_t fall = (dx * dx + dy * dy) / 16;
            const int32_t level = fall < 14 ? 14 - fall : 0;
            texels[y * SPRITE_SIZE + x] =
                level ? (uint16_t)(0x8000u |
                                   pixel15((uint32_t)level, (uint32_t)level, (uint32_t)level / 2))
                      : 0;
        }
    vram_upload(SPRITE_TEXTURE_X, 0, SPRITE_SIZE, SPRITE_SIZE, texels);
}

/* ---- Camera and lights -------------------------------------------------------------- */

#define BACKGROUND_RED 40
#define BACKGROUND_GREEN 60
#define BACKGROUND_BLUE 110

/* Directions towards the lights in camera space and their colours (columns). */
static const GteMatrix light_directions = {{{-2054, -2465, -2547}, {3398, 849, -2124}, {0, 0, 0}}};
static const GteMatrix light_colours = {{{3482, 1229, 0}, {3277, 1434, 0}, {2867, 2253, 0}}};

static GteMatrix camera;
static int32_t camera_translation[3];

/* The objects' spins, as an animation table: a turn and the light matrix that goes with it
   (the lights' directions in object space). */
#define TURNS 64
static GteMatrix turns[TURNS];
static GteMatrix turn_lights[TURNS];

static void build_turns(void) {
    for (int32_t i = 0; i < TURNS; ++i) {
        rotation_matrix(i * 4, i * 8, i * 12, &turns[i]);
        matrix_multiply(&light_directions, &turns[i], &turn_lights[i]);
    }
}

static void set_camera(uint32_t frame) {
    rotation_matrix(22, (int32_t)(frame / 2), 0, &camera);
    camera_translation[0] = 0;
    camera_translation[1] = 160;
    camera_translation[2] = 2300;
}

/* An object at world position (x, y, z) in turn number turn: the camera's rotation after
   the turn, the position moved into camera space, and the turn's light matrix. */
static void place_object(uint32_t turn, int32_t x, int32_t y, int32_t z) {
    GteMatrix pose;
    matrix_multiply(&camera, &turns[turn % TURNS], &pose);
    gte_set_rotation(&pose);
    const int16_t(*c)[3] = camera.m;
    gte_set_translation(camera_translation[0] + ((c[0][0] * x + c[0][1] * y + c[0][2] * z) >> 12),
                        camera_translation[1] + ((c[1][0] * x + c[1][1] * y + c[1][2] * z) >> 12),
                        camera_translation[2] + ((c[2][0] * x + c[2][1] * y + c[2][2] * z) >> 12));
    gte_set_light_matrix(&turn_lights[turn % TURNS]);
}

static void set_lighting(void) {
    gte_set_screen(SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2, 256);
    gte_set_colour_matrix(&light_colours);
    gte_set_background(700, 700, 800);
    gte_set_far_colour(BACKGROUND_RED, BACKGROUND_GREEN, BACKGROUND_BLUE);
    gte_set_depth_cue(-1200, 0x1600000); /* fading from z = 900 or so */
    /* OTZ = the average depth / 8. */
    gte_set_average_z(171);
    gte_set_average_z4(128);
}

/* ---- Ground ------------------------------------------------------------------------- */

/* The vertex pool, padded to whole RTPT groups with vertices at the origin. */
#define GROUND_POOL ((GROUND_VERTICES * GROUND_VERTICES + 2) / 3 * 3)
static GteVector ground[GROUND_POOL];
static GteVector ground_normals[GROUND_POOL];
/* Per frame: screen position, depth, outcode and lit colour of every ground vertex. */
static uint32_t ground_xy[GROUND_POOL];
static uint32_t ground_z[GROUND_POOL];
static uint32_t ground_outcode[GROUND_POOL];
static uint32_t ground_rgb[GROUND_POOL];

static int32_t ground_height(int32_t i, int32_t j) {
    return (sine(i * 19 + j * 7) * 90 + sine(j * 23 - i * 5) * 60) >> 12;
}

static void build_ground(void) {
    for (int32_t j = 0; j < GROUND_VERTICES; ++j)
        for (int32_t i = 0; i < GROUND_VERTICES; ++i) {
            GteVector* v = &ground[j * GROUND_VERTICES + i];
            v->x = (int16_t)((i - GROUND_QUADS / 2) * GROUND_STEP);
            v->z = (int16_t)((j - GROUND_QUADS / 2) * GROUND_STEP);
            v->y = (int16_t)ground_height(i, j);
            /* Up (y is down) tilted by the slopes; NCDS does not need unit length. */
            GteVector* n = &ground_normals[j * GROUND_VERTICES + i];
            n->x = (int16_t)((ground_height(i + 1, j) - ground_height(i - 1, j)) * 12);
            n->y = -4096;
            n->z = (int16_t)((ground_height(i, j + 1) - ground_height(i, j - 1)) * 12);
        }
}

/* The vertex pool: three vertices per RTPT, then one NCDS each. */
static void transform_ground(void) {
    place_object(0, 0, 0, 0);
    for (uint32_t i = 0; i < GROUND_POOL; i += 3) {
        gte_load_triangle(&ground[i], &ground[i + 1], &ground[i + 2]);
        gte_command(GTE_RTPT);
        gte_store(GTE_SXY0, &ground_xy[i]);
        gte_store(GTE_SXY1, &ground_xy[i + 1]);
        gte_store(GTE_SXY2, &ground_xy[i + 2]);
        gte_store(GTE_SZ1, &ground_z[i]);
        gte_store(GTE_SZ2, &ground_z[i + 1]);
        gte_store(GTE_SZ3, &ground_z[i + 2]);
        for (uint32_t k = i; k < i + 3; ++k)
            ground_outcode[k] = outcode(ground_xy[k], ground_z[k]);
        counts.vertices += 3;
    }
    gte_write(GTE_RGBC, command(POLY_G4 | TEXTURED, rgb(160, 160, 150)));
    for (uint32_t i = 0; i < GROUND_POOL; ++i) {
        gte_write(GTE_IR0, 0);
        gte_load_v0(&ground_normals[i]);
        gte_command(GTE_NCDS);
        gte_store(GTE_RGB2, &ground_rgb[i]);
    }
}

static void draw_ground(void) {
    const uint32_t clut = clut_at(GROUND_CLUT_X, CLUT_Y) << 16;
    const uint32_t page = texpage_at(GROUND_TEXTURE_X, 0, BLEND_AVERAGE, TEXTURE_4BIT) << 16;
    for (uint32_t j = 0; j < GROUND_QUADS; ++j)
        for (uint32_t i = 0; i < GROUND_QUADS; ++i) {
            /* (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1): the GPU's quad order. Seen from
               above they run anticlockwise on screen: NCLIP is negative for a quad that
               faces the camera. */
            const uint32_t corner[4] = {j * GROUND_VERTICES + i, j * GROUND_VERTICES + i + 1,
                                        (j + 1) * GROUND_VERTICES + i,
                                        (j + 1) * GROUND_VERTICES + i + 1};
            const uint32_t* code = ground_outcode;
            const uint32_t all =
                code[corner[0]] & code[corner[1]] & code[corner[2]] & code[corner[3]];
            const uint32_t any =
                code[corner[0]] | code[corner[1]] | code[corner[2]] | code[corner[3]];
            if ((all & BEYOND_SCREEN) || (any & TOO_NEAR)) continue;
            gte_write(GTE_SXY0, ground_xy[corner[0]]);
            gte_write(GTE_SXY1, ground_xy[corner[1]]);
            gte_write(GTE_SXY2, ground_xy[corner[2]]);
            gte_command(GTE_NCLIP);
            if ((int32_t)gte_read(GTE_MAC0) >= 0) continue;
            gte_write(GTE_SZ0, ground_z[corner[0]]);
            gte_write(GTE_SZ1, ground_z[corner[1]]);
            gte_write(GTE_SZ2, ground_z[corner[2]]);
            gte_write(GTE_SZ3, ground_z[corner[3]]);
            gte_command(GTE_AVSZ4);
            uint32_t* p = new_packet(bucket(gte_read(GTE_OTZ)), 12);
            const uint32_t u = (i & 1) * 32, v = (j & 1) * 32;
            p[0] = ground_rgb[corner[0]];
            p[1] = ground_xy[corner[0]];
            p[2] = uv(u, v) | clut;
            p[3] = ground_rgb[corner[1]];
            p[4] = ground_xy[corner[1]];
            p[5] = uv(u + 31, v) | page;
            p[6] = ground_rgb[corner[2]];
            p[7] = ground_xy[corner[2]];
            p[8] = uv(u, v + 31);
            p[9] = ground_rgb[corner[3]];
            p[10] = ground_xy[corner[3]];
            p[11] = uv(u + 31, v + 31);
        }
}

/* ---- Cubes -------------------------------------------------------------------------- */

static const GteVector cube_vertices[8] = {
    {-CUBE_HALF, -CUBE_HALF, -CUBE_HALF, 0}, {CUBE_HALF, -CUBE_HALF, -CUBE_HALF, 0},
    {-CUBE_HALF, CUBE_HALF, -CUBE_HALF, 0},  {CUBE_HALF, CUBE_HALF, -CUBE_HALF, 0},
    {-CUBE_HALF, -CUBE_HALF, CUBE_HALF, 0},  {CUBE_HALF, -CUBE_HALF, CUBE_HALF, 0},
    {-CUBE_HALF, CUBE_HALF, CUBE_HALF, 0},   {CUBE_HALF, CUBE_HALF, CUBE_HALF, 0}};

/* Per face: the normal and the corners in the GPU's quad order (two opposite corners last
   and first), clockwise as seen from outside for the first three. */
static const struct {
    GteVector normal;
    uint8_t corners[4];
} cube_faces[6] = {
    {{-4096, 0, 0, 0}, {0, 2, 4, 6}}, {{4096, 0, 0, 0}, {5, 7, 1, 3}},
    {{0, -4096, 0, 0}, {4, 5, 0, 1}}, {{0, 4096, 0, 0}, {2, 3, 6, 7}},
    {{0, 0, -4096, 0}, {0, 1, 2, 3}}, {{0, 0, 4096, 0}, {6, 7, 4, 5}},
};

/* A position on a ring of the given radius and height, by index and the frame. */
static void ring_position(uint32_t index, uint32_t count, int32_t radius, int32_t height,
                          uint32_t frame, int32_t* x, int32_t* y, int32_t* z) {
    const int32_t angle = (int32_t)(index * 256 / count);
    *x = (cosine(angle) * radius) >> 12;
    *z = (sine(angle) * radius) >> 12;
    *y = height + ((sine(angle * 3 + (int32_t)frame * 4) * 40) >> 12);
}

static void draw_cubes(uint32_t frame) {
    const uint32_t clut = clut_at(CUBE_CLUT_X, CLUT_Y + 1) << 16;
    const uint32_t page = texpage_at(CUBE_TEXTURE_X, 0, BLEND_AVERAGE, TEXTURE_8BIT) << 16;
    for (uint32_t n = 0; n < CUBES; ++n) {
        int32_t x, y, z;
        ring_position(n, CUBES, n & 1 ? 1150 : 700, -170, frame, &x, &y, &z);
        place_object(frame + n * 5, x, y, z);
        gte_write(GTE_RGBC, command(POLY_F4 | TEXTURED, rgb(180, 170, 160)));
        for (uint32_t face = 0; face < 6; ++face) {
            const uint8_t* c = cube_faces[face].corners;
            gte_load_triangle(&cube_vertices[c[0]], &cube_vertices[c[1]], &cube_vertices[c[2]]);
            gte_command(GTE_RTPT);
            counts.vertices += 3;
            if (gte_read(GTE_SZ1) < NEAR_Z) continue;
            gte_command(GTE_NCLIP);
            if ((int32_t)gte_read(GTE_MAC0) <= 0) continue;
            /* The fourth corner pushes the first out of the screen FIFO. */
            const uint32_t first_xy = gte_read(GTE_SXY0);
            gte_load_v0(&cube_vertices[c[3]]);
            gte_command(GTE_RTPS);
            counts.vertices += 1;
            gte_command(GTE_AVSZ4);
            uint32_t* p = new_packet(bucket(gte_read(GTE_OTZ)), 9);
            gte_load_v0(&cube_faces[face].normal);
            gte_command(GTE_NCDS);
            gte_store(GTE_RGB2, &p[0]);
            p[1] = first_xy;
            p[2] = uv(0, 0) | clut;
            gte_store(GTE_SXY0, &p[3]);
            p[4] = uv(63, 0) | page;
            gte_store(GTE_SXY1, &p[5]);
            p[6] = uv(0, 63);
            gte_store(GTE_SXY2, &p[7]);
            p[8] = uv(63, 63);
        }
    }
}

/* ---- Octahedra ---------------------------------------------------------------------- */

static GteVector octahedron_vertices[6];
static GteVector octahedron_normals[6];
static uint8_t octahedron_faces[8][3];

/* Vertices on the axes (+x, -x, +y, -y, +z, -z), normals the same way; one face per
   octant, wound clockwise from outside. */
static void build_octahedron(void) {
    for (uint32_t axis = 0; axis < 3; ++axis)
        for (uint32_t side = 0; side < 2; ++side) {
            const int16_t sign = side ? -1 : 1;
            int16_t* v = &octahedron_vertices[axis * 2 + side].x;
            int16_t* n = &octahedron_normals[axis * 2 + side].x;
            v[axis] = (int16_t)(sign * OCTAHEDRON_RADIUS);
            n[axis] = (int16_t)(sign * 4096);
        }
    for (uint32_t octant = 0; octant < 8; ++octant) {
        const uint8_t x = octant & 1, y = (octant >> 1) & 1, z = (octant >> 2) & 1;
        const bool mirrored = (x + y + z) & 1;
        octahedron_faces[octant][0] = (uint8_t)(mirrored ? x : 2 + y);
        octahedron_faces[octant][1] = (uint8_t)(mirrored ? 2 + y : x);
        octahedron_faces[octant][2] = (uint8_t)(4 + z);
    }
}

static void draw_octahedra(uint32_t frame) {
    for (uint32_t n = 0; n < OCTAHEDRA; ++n) {
        int32_t x, y, z;
        ring_position(n, OCTAHEDRA, n & 1 ? 560 : 360, n & 2 ? -300 : -420, frame + 64, &x, &y, &z);
        place_object(frame * 2 + n * 7, x, y, z);
        gte_write(GTE_RGBC, command(POLY_G3, rgb(90 + n * 2, 200 - n, 230)));
        for (uint32_t face = 0; face < 8; ++face) {
            const uint8_t* corner = octahedron_faces[face];
            gte_load_triangle(&octahedron_vertices[corner[0]], &octahedron_vertices[corner[1]],
                              &octahedron_vertices[corner[2]]);
            gte_command(GTE_RTPT);
            counts.vertices += 3;
            if (gte_read(GTE_SZ1) < NEAR_Z) continue;
            gte_command(GTE_NCLIP);
            if ((int32_t)gte_read(GTE_MAC0) <= 0) continue;
            gte_command(GTE_AVSZ3);
            uint32_t* p = new_packet(bucket(gte_read(GTE_OTZ)), 6);
            gte_store(GTE_SXY0, &p[1]);
            gte_store(GTE_SXY1, &p[3]);
            gte_store(GTE_SXY2, &p[5]);
            for (uint32_t i = 0; i < 3; ++i) {
                gte_load_v0(&octahedron_normals[corner[i]]);
                gte_command(GTE_NCDS);
            }
            gte_store(GTE_RGB0, &p[0]);
            gte_store(GTE_RGB1, &p[2]);
            gte_store(GTE_RGB2, &p[4]);
        }
    }
}

/* ---- Sprites ------------------------------------------------------------------------ */

static void draw_sprites(uint32_t frame) {
    place_object(0, 0, 0, 0);
    const uint32_t page = texpage_at(SPRITE_TEXTURE_X, 0, BLEND_ADD, TEXTURE_15BIT);
    for (uint32_t n = 0; n < SPRITES; ++n) {
        int32_t x, y, z;
        ring_position(n * 5 + frame, SPRITES * 5, 250 + (int32_t)(n % 7) * 130,
                      -60 - (int32_t)(n % 5) * 70, frame * 3, &x, &y, &z);
        const GteVector point = {(int16_t)x, (int16_t)y, (int16_t)z, 0};
        gte_load_v0(&point);
        gte_command(GTE_RTPS);
        counts.vertices += 1;
        const uint32_t xy_word = gte_read(GTE_SXY2), depth = gte_read(GTE_SZ3);
        if (outcode(xy_word, depth)) continue;
        const int32_t sx = (int16_t)xy_word, sy = (int16_t)(xy_word >> 16);
        /* Its own texture page first: sprites take it from the drawing environment. */
        uint32_t* p = new_packet(bucket(depth / 8), 4);
        p[0] = env_texpage(page);
        p[1] = command(RECT_16 | TEXTURED | SEMI_TRANSPARENT, rgb(128, 128, 128));
        p[2] = xy(sx - SPRITE_SIZE / 2, sy - SPRITE_SIZE / 2);
        p[3] = uv(0, 0);
    }
}

/* ---- Frames ------------------------------------------------------------------------- */

static void print_count(const char* what, uint32_t value) {
    char text[12];
    print_text(decimal_text(text, value));
    print_text(what);
}

static void draw_frame(uint32_t frame, uint32_t buffer_y) {
    next_packet = packets[frame & 1];
    counts.primitives = counts.vertices = 0;
    draw_area(0, (int32_t)buffer_y, SCREEN_WIDTH - 1, (int32_t)buffer_y + SCREEN_HEIGHT - 1, 0,
              (int32_t)buffer_y);
    ot_clear(ot, OT_LENGTH);
    uint32_t* background = new_packet(OT_LENGTH - 1, 3);
    background[0] = command(FILL, rgb(BACKGROUND_RED, BACKGROUND_GREEN, BACKGROUND_BLUE));
    background[1] = xy(0, (int32_t)buffer_y);
    background[2] = size_word(SCREEN_WIDTH, SCREEN_HEIGHT);
    set_camera(frame);
    transform_ground();
    draw_ground();
    draw_cubes(frame);
    draw_octahedra(frame);
    draw_sprites(frame);
    ot_draw(ot, OT_LENGTH);
}

int main(void) {
    gte_enable();
    display_init(DISPLAY_320, 0, 0);
    upload_ground_texture();
    upload_cube_texture();
    upload_sprite_texture();
    build_ground();
    build_octahedron();
    build_turns();
    set_lighting();
    for (uint32_t frame = 0;; ++frame) {
        const uint32_t buffer_y = (frame & 1) ? 256 : 0;
        draw_frame(frame, buffer_y);
        if (frame == 0) {
            print_count(" primitives, ", counts.primitives);
            print_count(" vertex transforms in the first frame\n", counts.vertices);
        }
        wait_vblank();
        display_start(0, buffer_y);
    }
}
