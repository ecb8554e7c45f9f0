/* The geometry coprocessor (COP2) from C: register transfers and command words as inline
   assembly, and the setters a game's graphics library has for the rotation, translation,
   screen, lighting and depth-cue registers.

   MFC2 and CFC2 have a load delay. The statements below leave the assembler in its default
   reorder mode, in which it puts a nop after the transfer when the next instruction reads
   the register; hand-written code under .set noreorder must do that itself. */
#ifndef QUILLON_GTE_H
#define QUILLON_GTE_H

#include <stdint.h>

/* Data registers (MTC2, MFC2, LWC2, SWC2). */
enum {
    GTE_VXY0 = 0,
    GTE_VZ0 = 1,
    GTE_VXY1 = 2,
    GTE_VZ1 = 3,
    GTE_VXY2 = 4,
    GTE_VZ2 = 5,
    GTE_RGBC = 6,
    GTE_OTZ = 7,
    GTE_IR0 = 8,
    GTE_IR1 = 9,
    GTE_IR2 = 10,
    GTE_IR3 = 11,
    GTE_SXY0 = 12,
    GTE_SXY1 = 13,
    GTE_SXY2 = 14,
    GTE_SXYP = 15,
    GTE_SZ0 = 16,
    GTE_SZ1 = 17,
    GTE_SZ2 = 18,
    GTE_SZ3 = 19,
    GTE_RGB0 = 20,
    GTE_RGB1 = 21,
    GTE_RGB2 = 22,
    GTE_MAC0 = 24,
    GTE_MAC1 = 25,
    GTE_MAC2 = 26,
    GTE_MAC3 = 27,
};

/* Control registers (CTC2, CFC2). A matrix takes five: four pairs and the last element. */
enum {
    GTE_RT = 0,
    GTE_TRX = 5,
    GTE_TRY = 6,
    GTE_TRZ = 7,
    GTE_LLM = 8,
    GTE_RBK = 13,
    GTE_GBK = 14,
    GTE_BBK = 15,
    GTE_LCM = 16,
    GTE_RFC = 21,
    GTE_GFC = 22,
    GTE_BFC = 23,
    GTE_OFX = 24,
    GTE_OFY = 25,
    GTE_H = 26,
    GTE_DQA = 27,
    GTE_DQB = 28,
    GTE_ZSF3 = 29,
    GTE_ZSF4 = 30,
    GTE_FLAG = 31,
};

/* Command words as game libraries encode them: function in bits 0-5, sf (results shifted
   right by 12) in bit 19, lm (negative results clamped to 0) in bit 10. Bits 20-24 hold a
   value of the library's that the hardware ignores. */
#define GTE_RTPS 0x0180001u
#define GTE_RTPT 0x0280030u
#define GTE_NCLIP 0x1400006u
#define GTE_AVSZ3 0x158002Du
#define GTE_AVSZ4 0x168002Eu
#define GTE_NCDS 0x0E80413u

/* A vector as LWC2 loads it: X and Y in the first word, Z in the low half of the second. */
typedef struct {
    int16_t x, y, z, pad;
} GteVector;

/* Row-major 3 x 3, 4.12 fixed point. */
typedef struct {
    int16_t m[3][3];
} GteMatrix;

static inline __attribute__((always_inline)) void gte_write(unsigned reg, uint32_t value) {
    __asm__ volatile("mtc2 %0, $%1" : : "r"(value), "i"(reg));
}

static inline __attribute__((always_inline)) uint32_t gte_read(unsigned reg) {
    uint32_t value;
    __asm__ volatile("mfc2 %0, $%1" : "=r"(value) : "i"(reg));
    return value;
}

static inline __attribute__((always_inline)) void gte_write_control(unsigned reg, uint32_t value) {
    __asm__ volatile("ctc2 %0, $%1" : : "r"(value), "i"(reg));
}

static inline __attribute__((always_inline)) uint32_t gte_read_control(unsigned reg) {
    uint32_t value;
    __asm__ volatile("cfc2 %0, $%1" : "=r"(value) : "i"(reg));
    return value;
}

/* LWC2 and SWC2: a data register straight from and to memory. The word may be two
   halfwords of a vector or the middle of a packet, hence may_alias. */
typedef uint32_t __attribute__((may_alias)) GteWord;

static inline __attribute__((always_inline)) void gte_load(unsigned reg, const void* word) {
    __asm__ volatile("lwc2 $%0, %1" : : "i"(reg), "m"(*(const GteWord*)word));
}

static inline __attribute__((always_inline)) void gte_store(unsigned reg, void* word) {
    __asm__ volatile("swc2 $%1, %0" : "=m"(*(GteWord*)word) : "i"(reg));
}

/* A command word: the whole COP2 instruction is 0x4A000000 | word (bit 25 set). */
static inline __attribute__((always_inline)) void gte_command(uint32_t word) {
    __asm__ volatile("cop2 %0" : : "i"(word));
}

/* COP2 usable: SR bit 30, as the start-up code of a game sets it. */
static inline void gte_enable(void) {
    uint32_t sr;
    __asm__ volatile("mfc0 %0, $12" : "=r"(sr));
    __asm__ volatile("mtc0 %0, $12" : : "r"(sr | 0x40000000u));
}

static inline uint32_t gte_pair(int16_t low, int16_t high) {
    return (uint16_t)low | (uint32_t)(uint16_t)high << 16;
}

/* The matrix registers of RT, LLM and LCM share one layout. */
static inline __attribute__((always_inline)) void gte_set_matrix(unsigned first,
                                                                 const GteMatrix* matrix) {
    const int16_t(*m)[3] = matrix->m;
    gte_write_control(first + 0, gte_pair(m[0][0], m[0][1]));
    gte_write_control(first + 1, gte_pair(m[0][2], m[1][0]));
    gte_write_control(first + 2, gte_pair(m[1][1], m[1][2]));
    gte_write_control(first + 3, gte_pair(m[2][0], m[2][1]));
    gte_write_control(first + 4, (uint32_t)(int32_t)m[2][2]);
}

static inline void gte_set_rotation(const GteMatrix* matrix) {
    gte_set_matrix(GTE_RT, matrix);
}

static inline void gte_set_light_matrix(const GteMatrix* matrix) {
    gte_set_matrix(GTE_LLM, matrix);
}

static inline void gte_set_colour_matrix(const GteMatrix* matrix) {
    gte_set_matrix(GTE_LCM, matrix);
}

static inline void gte_set_translation(int32_t x, int32_t y, int32_t z) {
    gte_write_control(GTE_TRX, (uint32_t)x);
    gte_write_control(GTE_TRY, (uint32_t)y);
    gte_write_control(GTE_TRZ, (uint32_t)z);
}

/* Ambient light, 4.12 per channel (4096 = full). */
static inline void gte_set_background(int32_t red, int32_t green, int32_t blue) {
    gte_write_control(GTE_RBK, (uint32_t)red);
    gte_write_control(GTE_GBK, (uint32_t)green);
    gte_write_control(GTE_BBK, (uint32_t)blue);
}

/* The colour that depth cueing fades towards, as 8-bit channels. */
static inline void gte_set_far_colour(uint32_t red, uint32_t green, uint32_t blue) {
    gte_write_control(GTE_RFC, red << 4);
    gte_write_control(GTE_GFC, green << 4);
    gte_write_control(GTE_BFC, blue << 4);
}

/* Screen centre in pixels and the distance h of the projection plane. */
static inline void gte_set_screen(int32_t centre_x, int32_t centre_y, uint32_t h) {
    gte_write_control(GTE_OFX, (uint32_t)centre_x << 16);
    gte_write_control(GTE_OFY, (uint32_t)centre_y << 16);
    gte_write_control(GTE_H, h);
}

/* IR0 = (DQB + DQA * h / z) / 4096 for the last vertex of a projection, 0 to 4096. */
static inline void gte_set_depth_cue(int32_t dqa, int32_t dqb) {
    gte_write_control(GTE_DQA, (uint32_t)dqa);
    gte_write_control(GTE_DQB, (uint32_t)dqb);
}

static inline void gte_set_average_z(int32_t zsf3) {
    gte_write_control(GTE_ZSF3, (uint32_t)zsf3);
}

static inline void gte_set_average_z4(int32_t zsf4) {
    gte_write_control(GTE_ZSF4, (uint32_t)zsf4);
}

/* V0-V2 from memory by LWC2. */
static inline __attribute__((always_inline)) void
gte_load_triangle(const GteVector* v0, const GteVector* v1, const GteVector* v2) {
    gte_load(GTE_VXY0, &v0->x);
    gte_load(GTE_VZ0, &v0->z);
    gte_load(GTE_VXY1, &v1->x);
    gte_load(GTE_VZ1, &v1->z);
    gte_load(GTE_VXY2, &v2->x);
    gte_load(GTE_VZ2, &v2->z);
}

static inline __attribute__((always_inline)) void gte_load_v0(const GteVector* v) {
    gte_load(GTE_VXY0, &v->x);
    gte_load(GTE_VZ0, &v->z);
}

/* A flat triangle's packet from the last RTPT and NCDS: RGB2, whose code byte RGBC gave it,
   is the command word, SXY0-SXY2 the vertices. */
static inline __attribute__((always_inline)) void gte_store_flat_triangle(uint32_t packet[4]) {
    gte_store(GTE_RGB2, &packet[0]);
    gte_store(GTE_SXY0, &packet[1]);
    gte_store(GTE_SXY1, &packet[2]);
    gte_store(GTE_SXY2, &packet[3]);
}

/* ---- Rotation matrices, as a game's maths library builds them ---------------------- */

/* sin(angle) in 4.12, angles in 1/256 of a turn. */
static inline int32_t sine(int32_t angle) {
    /* A quarter turn, n = 0 ... 64. */
    static const int16_t quarter_sine[65] = {
        0,    101,  201,  301,  401,  501,  601,  700,  799,  897,  995,  1092, 1189,
        1285, 1380, 1474, 1567, 1660, 1751, 1842, 1931, 2019, 2106, 2191, 2276, 2359,
        2440, 2520, 2598, 2675, 2751, 2824, 2896, 2967, 3035, 3102, 3166, 3229, 3290,
        3349, 3406, 3461, 3513, 3564, 3612, 3659, 3703, 3745, 3784, 3822, 3857, 3889,
        3920, 3948, 3973, 3996, 4017, 4036, 4052, 4065, 4076, 4085, 4091, 4095, 4096};
    const int32_t n = angle & 255;
    if (n <= 64) return quarter_sine[n];
    if (n <= 128) return quarter_sine[128 - n];
    if (n <= 192) return -quarter_sine[n - 128];
    return -quarter_sine[256 - n];
}

static inline int32_t cosine(int32_t angle) {
    return sine(angle + 64);
}

static inline void matrix_multiply(const GteMatrix* a, const GteMatrix* b, GteMatrix* out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int32_t sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += a->m[i][k] * b->m[k][j];
            out->m[i][j] = (int16_t)(sum >> 12);
        }
}

/* Rotation about Z, then Y, then X. */
static inline void rotation_matrix(int32_t x, int32_t y, int32_t z, GteMatrix* out) {
    const int16_t cx = (int16_t)cosine(x), sx = (int16_t)sine(x);
    const int16_t cy = (int16_t)cosine(y), sy = (int16_t)sine(y);
    const int16_t cz = (int16_t)cosine(z), sz = (int16_t)sine(z);
    const GteMatrix about_x = {{{4096, 0, 0}, {0, cx, (int16_t)-sx}, {0, sx, cx}}};
    const GteMatrix about_y = {{{cy, 0, sy}, {0, 4096, 0}, {(int16_t)-sy, 0, cy}}};
    const GteMatrix about_z = {{{cz, (int16_t)-sz, 0}, {sz, cz, 0}, {0, 0, 4096}}};
    GteMatrix yz;
    matrix_multiply(&about_y, &about_z, &yz);
    matrix_multiply(&about_x, &yz, out);
}

#endif
