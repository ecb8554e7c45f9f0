/* Drawing the way a game does it: GPU ports, DMA channels 2 and 6, an ordering table
   whose buckets hold linked primitive packets, and VRAM transfers.

   The ordering table is cleared by DMA channel 6 (OTC), which links every entry to the
   one below it, so the list starts at the last entry and ends at entry 0: primitives at
   a higher depth are drawn first, entry 0 last. A packet added to a bucket goes in front
   of the packets already there, so within one depth the last one added is drawn first. */
#ifndef QUILLON_GRAPHICS_H
#define QUILLON_GRAPHICS_H

#include "guest.h"

#define GP0 0x1F801810u
#define GP1 0x1F801814u
#define GPUREAD 0x1F801810u
#define GPUSTAT 0x1F801814u

#define DMA_MADR(channel) (0x1F801080u + 0x10u * (channel))
#define DMA_BCR(channel) (0x1F801084u + 0x10u * (channel))
#define DMA_CHCR(channel) (0x1F801088u + 0x10u * (channel))
#define DPCR 0x1F8010F0u
#define DICR 0x1F8010F4u
#define DMA_GPU 2u
#define DMA_OTC 6u

#define CHCR_FROM_RAM 0x00000001u
#define CHCR_BACKWARD 0x00000002u
#define CHCR_BLOCK 0x00000200u
#define CHCR_LINKED_LIST 0x00000400u
#define CHCR_START 0x01000000u
#define CHCR_TRIGGER 0x10000000u

/* GP0 commands, and the variant bits that combine with the drawing ones. */
#define FILL 0x02u
#define VRAM_COPY 0x80u
#define POLY_F3 0x20u
#define POLY_F4 0x28u
#define POLY_G3 0x30u
#define POLY_G4 0x38u
#define LINE 0x40u
#define POLYLINE 0x48u
#define LINE_GOURAUD 0x10u
#define RECT_VARIABLE 0x60u
#define RECT_1 0x68u
#define RECT_8 0x70u
#define RECT_16 0x78u
#define RAW_TEXTURE 0x01u
#define SEMI_TRANSPARENT 0x02u
#define TEXTURED 0x04u
#define POLYLINE_END 0x55555555u

/* Semi-transparency modes (texture page bits 5-6) and texture colour depths (bits 7-8). */
#define BLEND_AVERAGE 0u
#define BLEND_ADD 1u
#define BLEND_SUBTRACT 2u
#define BLEND_ADD_QUARTER 3u
#define TEXTURE_4BIT 0u
#define TEXTURE_8BIT 1u
#define TEXTURE_15BIT 2u
#define TEXPAGE_FLIP_X 0x1000u
#define TEXPAGE_FLIP_Y 0x2000u

/* Display modes for GP1(08h). */
#define DISPLAY_320 0x01u
#define DISPLAY_24BIT 0x10u

/* Command words. */
static inline uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red | green << 8 | blue << 16;
}

static inline uint32_t command(uint32_t code, uint32_t colour) {
    return code << 24 | colour;
}

static inline uint32_t xy(int32_t x, int32_t y) {
    return ((uint32_t)x & 0x7FF) | ((uint32_t)y & 0x7FF) << 16;
}

static inline uint32_t size_word(uint32_t width, uint32_t height) {
    return width | height << 16;
}

/* The CLUT attribute of a table at VRAM (x, y); x is a multiple of 16. */
static inline uint32_t clut_at(uint32_t x, uint32_t y) {
    return x >> 4 | y << 6;
}

/* The texture page attribute (E1h bits 0-8) of a page at VRAM (x, y). */
static inline uint32_t texpage_at(uint32_t x, uint32_t y, uint32_t blend, uint32_t depth) {
    return x >> 6 | (y >> 8) << 4 | blend << 5 | depth << 7;
}

/* Texture coordinates; the first vertex of a textured polygon carries the CLUT, the
   second the texture page. */
static inline uint32_t uv(uint32_t u, uint32_t v) {
    return u | v << 8;
}

static inline uint32_t uv_attr(uint32_t u, uint32_t v, uint32_t attribute) {
    return u | v << 8 | attribute << 16;
}

/* A 15-bit VRAM pixel from 5-bit channels. */
static inline uint16_t pixel15(uint32_t red, uint32_t green, uint32_t blue) {
    return (uint16_t)(red | green << 5 | blue << 10);
}

/* GP0 environment words. */
static inline uint32_t env_texpage(uint32_t page) {
    return 0xE1000000u | page;
}

static inline uint32_t env_texture_window(uint32_t mask_x, uint32_t mask_y, uint32_t offset_x,
                                          uint32_t offset_y) {
    return 0xE2000000u | mask_x | mask_y << 5 | offset_x << 10 | offset_y << 15;
}

static inline uint32_t env_mask(bool set, bool check_mask) {
    return 0xE6000000u | (set ? 1u : 0u) | (check_mask ? 2u : 0u);
}

static inline void gp0(uint32_t word) {
    io_write32(GP0, word);
}

static inline void gp1(uint32_t word) {
    io_write32(GP1, word);
}

/* BCR for a block-mode transfer of `words` in the largest blocks up to largest_block (a
   power of two) that divide it. */
uint32_t block_bcr(uint32_t words, uint32_t largest_block);

/* GP1 reset, display mode, display start at VRAM (x, y), the usual NTSC display ranges,
   display on; DMA channels 2 and 6 enabled in DPCR. */
void display_init(uint32_t mode, uint32_t x, uint32_t y);
void display_start(uint32_t x, uint32_t y);
/* GP0 E3h-E5h: drawing area (inclusive corners) and drawing offset. */
void draw_area(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t offset_x,
               int32_t offset_y);

/* Ordering table: OTC clear, packets linked into buckets, sent by a linked-list DMA. */
void ot_clear(uint32_t* table, uint32_t length);
void packets_reset(void);
uint32_t* add_packet(uint32_t* table, uint32_t depth, const uint32_t* words, uint32_t count);
#define ADD_PACKET(table, depth, ...)                                                              \
    add_packet(table, depth, (const uint32_t[]){__VA_ARGS__},                                      \
               sizeof((const uint32_t[]){__VA_ARGS__}) / sizeof(uint32_t))
void ot_draw(const uint32_t* table, uint32_t length);

/* GP0 02h fill, colour as 8-bit channels. */
void fill(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t colour);
/* CPU-to-VRAM by GP0 A0h and a block-mode DMA of the pixels (width x height even). */
void vram_upload(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const void* pixels);
/* VRAM-to-CPU by GP0 C0h and a block-mode DMA towards RAM: (width x height + 1) / 2 words. */
void vram_read_dma(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* words);
/* The same read through GPUREAD by the CPU. */
void vram_read_cpu(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* words);
/* One VRAM pixel read back through GPUREAD, checked against a 15-bit value. */
void check_pixel(const char* name, uint32_t x, uint32_t y, uint32_t expected);

#endif
