/* GPU, DMA and ordering-table helpers for the guest programs (see graphics.h). */
#include "graphics.h"

#define PACKET_WORDS 16384u
#define DMA_ENABLE_GPU 0x00000800u /* DPCR bit 11: channel 2 */
#define DMA_ENABLE_OTC 0x08000000u /* DPCR bit 27: channel 6 */
#define DMA_TO_GP0 0x04000002u     /* GP1(04h): DMA direction CPU to GP0 */
#define DMA_FROM_GPUREAD 0x04000003u
#define ADDRESS_MASK 0x00FFFFFFu
#define GPU_BLOCK_WORDS 16u /* the GPU's blocks, as games send them */

/* Bump allocator for packets: each add_packet takes count + 1 words from here, and linked-list DMA
   reads them in place, so they must stay untouched until ot_draw has finished and packets_reset is
   called. */
static uint32_t packet_buffer[PACKET_WORDS];
static uint32_t packet_used;

static void wait_dma(uint32_t channel) {
    while (io_read32(DMA_CHCR(channel)) & CHCR_START) {}
}

/* The barrier comes before programming the channel so that packet and table writes are in RAM
   before DMA reads them. Waiting before and after makes every transfer synchronous, so callers can
   reuse their buffers at once. */
static void start_dma(uint32_t channel, const void* address, uint32_t bcr, uint32_t chcr) {
    memory_barrier();
    wait_dma(channel);
    io_write32(DMA_MADR(channel), (uint32_t)address & ADDRESS_MASK);
    io_write32(DMA_BCR(channel), bcr);
    io_write32(DMA_CHCR(channel), chcr);
    wait_dma(channel);
    memory_barrier();
}

/* Halves the block until it divides words. Example: 24 words with a largest block of 16 gives 16
   (no), then 8 (yes), so 3 blocks of 8, BCR 0x00030008. */
uint32_t block_bcr(uint32_t words, uint32_t largest_block) {
    uint32_t block = largest_block;
    while (words % block != 0)
        block >>= 1;
    return (words / block) << 16 | block;
}

void display_init(uint32_t mode, uint32_t x, uint32_t y) {
    /* Channels 2 and 6 must be enabled in DPCR before any of the transfers below are started. */
    io_write32(DPCR, io_read32(DPCR) | DMA_ENABLE_GPU | DMA_ENABLE_OTC);
    gp1(0x00000000u);
    gp1(0x08000000u | mode);
    display_start(x, y);
    gp1(0x06C60260u); /* horizontal range 0x260-0xC60 */
    gp1(0x07040010u); /* vertical range 16-256 */
    gp1(0x03000000u); /* display on */
}

void display_start(uint32_t x, uint32_t y) {
    gp1(0x05000000u | x | y << 10);
}

void draw_area(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t offset_x,
               int32_t offset_y) {
    gp0(0xE3000000u | (uint32_t)left | (uint32_t)top << 10);
    gp0(0xE4000000u | (uint32_t)right | (uint32_t)bottom << 10);
    /* Offsets are signed 11-bit values, so masking keeps negative offsets from spilling into other
       fields. */
    gp0(0xE5000000u | ((uint32_t)offset_x & 0x7FF) | ((uint32_t)offset_y & 0x7FF) << 11);
}

void ot_clear(uint32_t* table, uint32_t length) {
    /* OTC runs backward from the given address for length entries, so it starts at the last entry. */
    start_dma(DMA_OTC, &table[length - 1], length, CHCR_START | CHCR_TRIGGER | CHCR_BACKWARD);
}

void packets_reset(void) {
    packet_used = 0;
}

/* The header holds the word count in bits 24-31 and the bucket's previous head in bits 0-23. The
   bucket then points at this packet, so it is sent before those already in the bucket. */
uint32_t* add_packet(uint32_t* table, uint32_t depth, const uint32_t* words, uint32_t count) {
    uint32_t* packet = &packet_buffer[packet_used];
    packet_used += count + 1;
    packet[0] = count << 24 | (table[depth] & ADDRESS_MASK);
    for (uint32_t i = 0; i < count; ++i)
        packet[1 + i] = words[i];
    table[depth] = (uint32_t)packet & ADDRESS_MASK;
    return packet;
}

void ot_draw(const uint32_t* table, uint32_t length) {
    gp1(DMA_TO_GP0);
    start_dma(DMA_GPU, &table[length - 1], 0, CHCR_START | CHCR_LINKED_LIST | CHCR_FROM_RAM);
}

void fill(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t colour) {
    gp0(command(FILL, colour));
    gp0(x | y << 16);
    gp0(size_word(width, height));
}

void vram_upload(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const void* pixels) {
    gp0(0x01000000u); /* clear the texture cache, as games do before an upload */
    gp0(0xA0000000u);
    gp0(x | y << 16);
    gp0(size_word(width, height));
    gp1(DMA_TO_GP0);
    /* There are two 16-bit pixels per word. Example: a 16 x 64 upload is 512 words, sent as 32
       blocks of 16. */
    start_dma(DMA_GPU, pixels, block_bcr(width * height / 2, GPU_BLOCK_WORDS),
              CHCR_START | CHCR_BLOCK | CHCR_FROM_RAM);
}

static void start_read(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    gp0(0xC0000000u);
    gp0(x | y << 16);
    gp0(size_word(width, height));
}

void vram_read_dma(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* words) {
    start_read(x, y, width, height);
    gp1(DMA_FROM_GPUREAD);
    /* Rounds up for an odd pixel count: a 1 x 1 read still takes one word. */
    start_dma(DMA_GPU, words, block_bcr((width * height + 1) / 2, GPU_BLOCK_WORDS),
              CHCR_START | CHCR_BLOCK);
}

void vram_read_cpu(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* words) {
    start_read(x, y, width, height);
    for (uint32_t i = 0; i < (width * height + 1) / 2; ++i)
        words[i] = io_read32(GPUREAD);
}

void check_pixel(const char* name, uint32_t x, uint32_t y, uint32_t expected) {
    uint32_t word;
    vram_read_cpu(x, y, 1, 1, &word);
    /* For a single pixel, its value is in the low halfword of the word read. */
    check(name, expected, word & 0xFFFF, NULL);
}
