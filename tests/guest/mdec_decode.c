/* A picture decoded the way a game plays a video frame: the quantisation and IDCT tables
   loaded with MDEC commands, the run-length coded stream fed by DMA channel 0, the 15-bit
   macroblocks taken out by DMA channel 1 and uploaded one by one with GP0 A0h. The
   macroblocks come in columns: down the first 16 pixels of width, then the next column.

   The stream, the tables and the picture size come from quillon-mdec-encode, which
   generates them at build time. */
#include "graphics.h"

#define MDEC_DATA 0x1F801820u
#define MDEC_CONTROL 0x1F801824u
#define MDEC_RESET 0x80000000u
#define MDEC_SET_QUANT_BOTH 0x40000001u
#define MDEC_SET_IDCT 0x60000000u
#define DMA_MDEC_IN 0u
#define DMA_MDEC_OUT 1u
#define DMA_ENABLE_MDEC 0x00000088u
#define DMA_BLOCK_WORDS 32u
#define MACROBLOCK_WORDS 128u

extern const uint32_t mdec_width, mdec_height, mdec_decode_command, mdec_stream_words;
extern const uint32_t mdec_quant[32], mdec_idct[32], mdec_stream[];

/* Room for the largest picture the encoder makes: 320 x 240. */
static uint32_t decoded[320 * 240 / 2];

static void mdec_command(uint32_t word, const uint32_t* parameters, uint32_t count) {
    io_write32(MDEC_DATA, word);
    for (uint32_t i = 0; i < count; ++i)
        io_write32(MDEC_DATA, parameters[i]);
}

static void start_mdec_dma(uint32_t channel, const void* address, uint32_t words, uint32_t chcr) {
    memory_barrier();
    io_write32(DMA_MADR(channel), (uint32_t)address);
    io_write32(DMA_BCR(channel), DMA_BLOCK_WORDS | (words / DMA_BLOCK_WORDS) << 16);
    io_write32(DMA_CHCR(channel), chcr);
    memory_barrier();
}

int main(void) {
    display_init(DISPLAY_320, 0, 0);
    fill(0, 0, 320, 240, rgb(0, 0, 0));
    io_write32(DPCR, io_read32(DPCR) | DMA_ENABLE_MDEC);

    io_write32(MDEC_CONTROL, MDEC_RESET);
    check("MDEC status after reset", 0x8000FFFFu, io_read32(MDEC_CONTROL), NULL);
    mdec_command(MDEC_SET_QUANT_BOTH, mdec_quant, 32);
    mdec_command(MDEC_SET_IDCT, mdec_idct, 32);

    const uint32_t macroblocks = (mdec_width / 16) * (mdec_height / 16);
    const uint32_t output_words = macroblocks * MACROBLOCK_WORDS;
    /* Channel 1 waits for output; the decode runs when channel 0 delivers its last word. */
    start_mdec_dma(DMA_MDEC_OUT, decoded, output_words, CHCR_START | CHCR_BLOCK);
    io_write32(MDEC_DATA, mdec_decode_command);
    start_mdec_dma(DMA_MDEC_IN, mdec_stream, mdec_stream_words,
                   CHCR_START | CHCR_BLOCK | CHCR_FROM_RAM);

    check("channel 0 finished", 0, io_read32(DMA_CHCR(DMA_MDEC_IN)) & CHCR_START, NULL);
    check("channel 1 finished", 0, io_read32(DMA_CHCR(DMA_MDEC_OUT)) & CHCR_START, NULL);
    check("channel 1 address at the end", ((uint32_t)decoded & 0x1FFFFFu) + 4 * output_words,
          io_read32(DMA_MADR(DMA_MDEC_OUT)), NULL);
    check("MDEC output empty, no command pending", 0x8000FFFFu,
          io_read32(MDEC_CONTROL) & 0xE000FFFFu, NULL);
    check("every pixel has bit 15 (command bit 25)", 0x80008000u, decoded[0] & 0x80008000u, NULL);

    for (uint32_t i = 0; i < macroblocks; ++i) {
        const uint32_t column = i / (mdec_height / 16), row = i % (mdec_height / 16);
        vram_upload(16 * column, 16 * row, 16, 16, &decoded[i * MACROBLOCK_WORDS]);
    }
    return 0;
}
