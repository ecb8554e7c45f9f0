/* A small 3-D scene drawn the way a game's graphics library draws one: the geometry
   coprocessor projects, culls, sorts and lights every triangle, and the CPU only copies
   its results into GPU packets linked into an ordering table.

   First a hand-computed probe: RTPT, NCLIP, AVSZ3 and NCDS on numbers that are easy to
   follow. Then the scene, 320 x 240 on a dark blue fill:
   - an orange cube, flat-shaded (NCDS per face normal), in front and to the left; its
     right, top and front faces are visible, the other three culled by NCLIP;
   - a cyan octahedron, Gouraud-shaded (NCDS per vertex normal), further back and to the
     right, partly hidden by the cube, faded a little towards the background colour by
     depth cueing; the four faces around its near vertex are visible.
   Two white lights from the upper left and a weaker blue one from the right. */
#include "graphics.h"
#include "gte.h"

#define OT_LENGTH 512

static uint32_t ot[OT_LENGTH];

/* ---- Hand-computed probe ---------------------------------------------------------- */

static const GteMatrix identity = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};

static void check_probe(void) {
    /* Camera 1000 in front of the origin, h = 1000: a point at z = h moves one pixel
       per unit, one at z = 2h half a pixel. */
    static const GteVector probe[3] = {{0, 0, 0, 0}, {100, -50, 0, 0}, {-200, 200, 1000, 0}};
    gte_set_rotation(&identity);
    gte_set_translation(0, 0, 1000);
    gte_set_screen(160, 120, 1000);
    gte_set_depth_cue(-256, 0x1000000); /* IR0 = 4096 * (1 - h / z) */
    gte_set_average_z(341);             /* about 1/12: OTZ = (SZ1 + SZ2 + SZ3) / 12 */
    gte_load_triangle(&probe[0], &probe[1], &probe[2]);
    gte_command(GTE_RTPT);
    check("RTPT: vertex on the axis at the screen centre", xy(160, 120), gte_read(GTE_SXY0), NULL);
    check("RTPT: vertex at z = h moves one pixel per unit", xy(260, 70), gte_read(GTE_SXY1), NULL);
    check("RTPT: vertex at z = 2h moves half as far", xy(60, 220), gte_read(GTE_SXY2), NULL);
    check("RTPT: SZ1", 1000, gte_read(GTE_SZ1), NULL);
    check("RTPT: SZ3", 2000, gte_read(GTE_SZ3), NULL);
    check("RTPT: IR0 depth cue of the last vertex", 2048, gte_read(GTE_IR0), NULL);
    check("RTPT: FLAG", 0, gte_read_control(GTE_FLAG), NULL);

    /* (260 - 160) * (220 - 120) - (60 - 160) * (70 - 120) */
    gte_command(GTE_NCLIP);
    check("NCLIP: clockwise on screen is positive", 5000, gte_read(GTE_MAC0), NULL);
    gte_command(GTE_AVSZ3);
    check("AVSZ3: MAC0 = ZSF3 * (SZ1 + SZ2 + SZ3)", 341 * 4000, gte_read(GTE_MAC0), NULL);
    check("AVSZ3: OTZ", 333, gte_read(GTE_OTZ), NULL);

    /* Light 1 shines straight at a normal facing the camera; its colour is (1, 1/2, 1/4)
       and the material grey 200, so the lit colour is (200, 100, 50). Half-way depth
       cueing towards far colour (0, 0, 255) gives (100, 50, 152). */
    static const GteMatrix towards_camera = {{{0, 0, -4096}, {0, 0, 0}, {0, 0, 0}}};
    static const GteMatrix light_colour = {{{4096, 0, 0}, {2048, 0, 0}, {1024, 0, 0}}};
    static const GteVector facing = {0, 0, -4096, 0};
    static const GteVector away = {0, 0, 4096, 0};
    gte_set_light_matrix(&towards_camera);
    gte_set_colour_matrix(&light_colour);
    gte_set_background(0, 0, 0);
    gte_set_far_colour(0, 0, 255);
    gte_write(GTE_RGBC, command(POLY_F3, rgb(200, 200, 200)));
    gte_write(GTE_IR0, 2048);
    gte_load_v0(&facing);
    gte_command(GTE_NCDS);
    uint32_t colour;
    gte_store(GTE_RGB2, &colour);
    check("NCDS: lit and depth-cued colour, code byte kept", command(POLY_F3, rgb(100, 50, 152)),
          colour, NULL);

    /* Facing away: the light's negative contribution is clamped to 0 (lm) and only the
       ambient quarter remains: 200 / 4 = 50. */
    gte_set_background(1024, 1024, 1024);
    gte_write(GTE_IR0, 0);
    gte_load_v0(&away);
    gte_command(GTE_NCDS);
    gte_store(GTE_RGB2, &colour);
    check("NCDS: facing away lit by the ambient light only", command(POLY_F3, rgb(50, 50, 50)),
          colour, NULL);
    check("NCDS: FLAG shows IR1 clamped", 0x81000000, gte_read_control(GTE_FLAG), NULL);
}

/* ---- The scene -------------------------------------------------------------------- */

#define BACKGROUND_RED 16
#define BACKGROUND_GREEN 20
#define BACKGROUND_BLUE 40

/* Directions towards the lights, in camera space (x right, y down, z away from the
   viewer): one from the upper left in front, one from the right. */
static const GteMatrix light_directions = {{{-2054, -2465, -2547}, {3398, 849, -2124}, {0, 0, 0}}};
/* Columns: the lights' colours, warm white and blue. */
static const GteMatrix light_colours = {{{3482, 1229, 0}, {3277, 1434, 0}, {2867, 2253, 0}}};

/* Each object has its own rotation and position; the light matrix follows the rotation
   so that normals stay in object space. */
static void place_object(const GteMatrix* rotation, int32_t x, int32_t y, int32_t z) {
    GteMatrix lights;
    matrix_multiply(&light_directions, rotation, &lights);
    gte_set_rotation(rotation);
    gte_set_translation(x, y, z);
    gte_set_light_matrix(&lights);
}

static void set_scene(void) {
    gte_set_screen(160, 120, 320);
    gte_set_colour_matrix(&light_colours);
    gte_set_background(492, 492, 655);
    gte_set_far_colour(BACKGROUND_RED, BACKGROUND_GREEN, BACKGROUND_BLUE);
    /* No fading nearer than z = 760, 35% at z = 1100. */
    gte_set_depth_cue(-688, 0x121E1E2);
    /* OTZ = the average depth / 4: one ordering-table entry per four units. */
    gte_set_average_z(341);
}

/* RTPT, back-face culling on NCLIP's sign, AVSZ3: the triangle's ordering-table entry,
   or -1 when it faces away. */
static int32_t project_triangle(const GteVector* a, const GteVector* b, const GteVector* c) {
    gte_load_triangle(a, b, c);
    gte_command(GTE_RTPT);
    gte_command(GTE_NCLIP);
    if ((int32_t)gte_read(GTE_MAC0) <= 0) return -1;
    gte_command(GTE_AVSZ3);
    const uint32_t otz = gte_read(GTE_OTZ);
    return otz < OT_LENGTH - 1 ? (int32_t)otz : OT_LENGTH - 2;
}

typedef struct {
    uint32_t triangles;
    uint32_t faces; /* bit per face */
} Drawn;

#define CUBE_HALF 100
static const GteVector cube_vertices[8] = {
    {-CUBE_HALF, -CUBE_HALF, -CUBE_HALF, 0}, {CUBE_HALF, -CUBE_HALF, -CUBE_HALF, 0},
    {-CUBE_HALF, CUBE_HALF, -CUBE_HALF, 0},  {CUBE_HALF, CUBE_HALF, -CUBE_HALF, 0},
    {-CUBE_HALF, -CUBE_HALF, CUBE_HALF, 0},  {CUBE_HALF, -CUBE_HALF, CUBE_HALF, 0},
    {-CUBE_HALF, CUBE_HALF, CUBE_HALF, 0},   {CUBE_HALF, CUBE_HALF, CUBE_HALF, 0}};

/* Corners clockwise as seen from outside. */
static const struct {
    GteVector normal;
    uint8_t corners[4];
} cube_faces[6] = {
    {{-4096, 0, 0, 0}, {0, 2, 6, 4}}, /* left */
    {{4096, 0, 0, 0}, {5, 7, 3, 1}},  /* right */
    {{0, -4096, 0, 0}, {4, 5, 1, 0}}, /* top */
    {{0, 4096, 0, 0}, {2, 3, 7, 6}},  /* bottom */
    {{0, 0, -4096, 0}, {0, 1, 3, 2}}, /* front */
    {{0, 0, 4096, 0}, {6, 7, 5, 4}},  /* back */
};

enum { FACE_RIGHT = 1, FACE_TOP = 2, FACE_FRONT = 4 };

/* Flat triangles: one NCDS on the face normal; RGBC's code byte makes RGB2 the packet's
   command word. */
static Drawn draw_cube(void) {
    Drawn drawn = {0, 0};
    GteMatrix pose;
    rotation_matrix(18, 26, 0, &pose);
    place_object(&pose, -75, 20, 640);
    gte_write(GTE_RGBC, command(POLY_F3, rgb(230, 150, 60)));
    for (uint32_t face = 0; face < 6; ++face) {
        const uint8_t* corner = cube_faces[face].corners;
        for (uint32_t half = 0; half < 2; ++half) {
            const int32_t depth =
                project_triangle(&cube_vertices[corner[0]], &cube_vertices[corner[1 + half]],
                                 &cube_vertices[corner[2 + half]]);
            if (depth < 0) continue;
            gte_load_v0(&cube_faces[face].normal);
            gte_command(GTE_NCDS);
            uint32_t packet[4];
            gte_store_flat_triangle(packet);
            add_packet(ot, (uint32_t)depth, packet, 4);
            ++drawn.triangles;
            drawn.faces |= 1u << face;
        }
    }
    return drawn;
}

#define OCTAHEDRON_RADIUS 170
/* +x, -x, +y, -y, +z, -z; the normals point the same way. */
static const GteVector octahedron_vertices[6] = {
    {OCTAHEDRON_RADIUS, 0, 0, 0},  {-OCTAHEDRON_RADIUS, 0, 0, 0}, {0, OCTAHEDRON_RADIUS, 0, 0},
    {0, -OCTAHEDRON_RADIUS, 0, 0}, {0, 0, OCTAHEDRON_RADIUS, 0},  {0, 0, -OCTAHEDRON_RADIUS, 0}};
static const GteVector octahedron_normals[6] = {{4096, 0, 0, 0}, {-4096, 0, 0, 0},
                                                {0, 4096, 0, 0}, {0, -4096, 0, 0},
                                                {0, 0, 4096, 0}, {0, 0, -4096, 0}};
/* Clockwise from outside, the z vertex last: RTPT takes the depth cue from the last
   vertex, so the faces around one z vertex fade alike and show no seams. */
static const uint8_t octahedron_faces[8][3] = {{2, 0, 4}, {0, 2, 5}, {0, 3, 4}, {3, 0, 5},
                                               {1, 2, 4}, {2, 1, 5}, {3, 1, 4}, {1, 3, 5}};

/* Gouraud triangles: NCDS on each vertex normal in turn leaves the three colours in the
   RGB0-RGB2 FIFO. */
static Drawn draw_octahedron(void) {
    Drawn drawn = {0, 0};
    GteMatrix pose;
    rotation_matrix(-12, 22, 8, &pose);
    place_object(&pose, 200, -55, 1000);
    gte_write(GTE_RGBC, command(POLY_G3, rgb(90, 200, 230)));
    for (uint32_t face = 0; face < 8; ++face) {
        const uint8_t* corner = octahedron_faces[face];
        const int32_t depth =
            project_triangle(&octahedron_vertices[corner[0]], &octahedron_vertices[corner[1]],
                             &octahedron_vertices[corner[2]]);
        if (depth < 0) continue;
        for (uint32_t i = 0; i < 3; ++i) {
            gte_load_v0(&octahedron_normals[corner[i]]);
            gte_command(GTE_NCDS);
        }
        uint32_t packet[6];
        gte_store(GTE_RGB0, &packet[0]);
        gte_store(GTE_SXY0, &packet[1]);
        gte_store(GTE_RGB1, &packet[2]);
        gte_store(GTE_SXY1, &packet[3]);
        gte_store(GTE_RGB2, &packet[4]);
        gte_store(GTE_SXY2, &packet[5]);
        add_packet(ot, (uint32_t)depth, packet, 6);
        ++drawn.triangles;
        drawn.faces |= 1u << face;
    }
    return drawn;
}

int main(void) {
    gte_enable();
    check_probe();

    display_init(DISPLAY_320, 0, 0);
    draw_area(0, 0, 319, 239, 0, 0);
    ot_clear(ot, OT_LENGTH);
    packets_reset();
    ADD_PACKET(ot, OT_LENGTH - 1,
               command(FILL, rgb(BACKGROUND_RED, BACKGROUND_GREEN, BACKGROUND_BLUE)), xy(0, 0),
               size_word(320, 240));
    set_scene();
    const Drawn cube = draw_cube();
    const Drawn octahedron = draw_octahedron();
    ot_draw(ot, OT_LENGTH);

    check("cube: triangles drawn", 6, cube.triangles, NULL);
    check("cube: faces drawn are right, top and front",
          1u << FACE_RIGHT | 1u << FACE_TOP | 1u << FACE_FRONT, cube.faces, NULL);
    check("octahedron: triangles drawn", 4, octahedron.triangles, NULL);
    check("octahedron: faces drawn are the four around -z", 0xAA, octahedron.faces, NULL);
    return 0;
}
