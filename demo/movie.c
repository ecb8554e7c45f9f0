/* The intro movie, played the way a game plays its video files: INTRO.STR streams at double
   speed, its CD-XA audio sectors go straight from the drive to the SPU (XA-ADPCM mode, filter
   on its file and channel), and each data sector is moved by DMA channel 3 from the CD-ROM
   interrupt into the slot of its frame. A frame whose chunks have all come is decoded by the
   MDEC (DMA channel 0 in, channel 1 out), one 16-pixel column of macroblocks at a time, each
   column uploaded into the hidden display buffer with GP0 A0h and DMA channel 2; the buffers
   swap at the next vertical blank.

   Two slots, by the frame number's parity: frame f + 1 gathers while frame f waits to be
   decoded. */
#include "demo.h"
#include "graphics.h"
#include "kernel.h"
#include "pad_port.h"

#define MDEC_DATA 0x1F801820u
#define MDEC_CONTROL 0x1F801824u
#define MDEC_RESET 0x80000000u
#define MDEC_DMA_REQUESTS 0x60000000u /* data-in and data-out requests drive channels 0, 1 */
#define MDEC_SET_QUANT_BOTH 0x40000001u
#define MDEC_SET_IDCT 0x60000000u
#define DMA_MDEC_IN 0u
#define DMA_MDEC_OUT 1u
#define DMA_ENABLE_MDEC 0x00000088u /* DPCR bits 3 and 7 */
#define MDEC_LARGEST_BLOCK 32u      /* words: the MDEC's FIFO */
#define ADDRESS_MASK 0x00FFFFFFu

#define MACROBLOCK_WORDS 128u /* 16 x 16 pixels of 15 bits */
#define COLUMNS (MOVIE_WIDTH / 16u)
#define COLUMN_WORDS (MOVIE_HEIGHT / 16u * MACROBLOCK_WORDS)
#define HEADER_WORDS (MOVIE_SECTOR_HEADER / 4u)
#define PAYLOAD_WORDS (MOVIE_SECTOR_PAYLOAD / 4u)
#define SLOT_WORDS (MOVIE_MAX_CHUNKS * PAYLOAD_WORDS)
#define NO_FRAME 0xFFFFFFFFu
/* Vertical blanks without a whole frame after which the stream is given up for lost: a
   frame comes every MOVIE_FRAME_VBLANKS. */
#define STALL_VBLANKS 60u

typedef struct {
    uint32_t* words; /* the frame's MDEC stream, chunk after chunk */
    volatile uint32_t frame;
    volatile uint32_t received; /* a bit per chunk */
    volatile uint32_t stream_words;
    volatile bool complete; /* gathered, waiting to be decoded */
} FrameSlot;

_Static_assert(sizeof(MovieSector) == MOVIE_SECTOR_HEADER, "a sector's header is read whole");

static FrameSlot slots[2];
static MovieSector header;
static volatile uint32_t frames_in_file = MOVIE_FRAMES;
static volatile uint32_t late_chunks;
static volatile uint32_t data_sectors; /* every data sector the drive has handed over */

/* A chunk that would not fit its slot is dropped like a damaged sector. */
static bool header_valid(const MovieSector* h) {
    return h->magic == MOVIE_MAGIC && h->type == MOVIE_TYPE && h->chunks <= MOVIE_MAX_CHUNKS &&
           h->chunk < h->chunks && h->frame_words != 0 &&
           h->frame_words <= h->chunks * PAYLOAD_WORDS;
}

/* From the CD-ROM interrupt. Padding sectors (magic 0) are left in the FIFO. */
static void movie_sector(void) {
    ++data_sectors;
    cd_take_words(&header, HEADER_WORDS);
    if (!header_valid(&header)) return;
    FrameSlot* slot = &slots[header.frame & 1];
    if (slot->complete) {
        ++late_chunks; /* the main line has not decoded frame - 2 yet */
        return;
    }
    if (slot->frame != header.frame) {
        slot->frame = header.frame;
        slot->received = 0;
    }
    cd_take_words(slot->words + header.chunk * PAYLOAD_WORDS, PAYLOAD_WORDS);
    slot->stream_words = header.frame_words;
    slot->received |= 1u << header.chunk;
    frames_in_file = header.frames;
    if (slot->received == (1u << header.chunks) - 1) slot->complete = true;
}

/* The tables the movie was encoded with (movie_tables.c, written by the disc's maker). */
static void load_tables(void) {
    io_write32(MDEC_DATA, MDEC_SET_QUANT_BOTH);
    for (uint32_t i = 0; i < MOVIE_TABLE_WORDS; ++i)
        io_write32(MDEC_DATA, movie_quant[i]);
    io_write32(MDEC_DATA, MDEC_SET_IDCT);
    for (uint32_t i = 0; i < MOVIE_TABLE_WORDS; ++i)
        io_write32(MDEC_DATA, movie_idct[i]);
}

static void start_mdec_dma(uint32_t channel, const void* address, uint32_t words,
                           uint32_t direction) {
    memory_barrier();
    io_write32(DMA_MADR(channel), (uint32_t)address & ADDRESS_MASK);
    io_write32(DMA_BCR(channel), block_bcr(words, MDEC_LARGEST_BLOCK));
    io_write32(DMA_CHCR(channel), CHCR_START | CHCR_BLOCK | direction);
}

static void wait_dma(uint32_t channel) {
    while (io_read32(DMA_CHCR(channel)) & CHCR_START) {}
    memory_barrier();
}

/* Channel 1 waits for a column while channel 0 feeds the stream; the MDEC holds the rest of
   its output until channel 1 asks again. */
static void decode_frame(const FrameSlot* slot, uint32_t* column, uint32_t top) {
    start_mdec_dma(DMA_MDEC_OUT, column, COLUMN_WORDS, 0);
    io_write32(MDEC_DATA, MOVIE_DECODE_COMMAND | slot->stream_words);
    start_mdec_dma(DMA_MDEC_IN, slot->words, slot->stream_words, CHCR_FROM_RAM);
    for (uint32_t x = 0; x < COLUMNS; ++x) {
        wait_dma(DMA_MDEC_OUT);
        vram_upload(16 * x, top, 16, MOVIE_HEIGHT, column);
        if (x + 1 < COLUMNS) start_mdec_dma(DMA_MDEC_OUT, column, COLUMN_WORDS, 0);
    }
    wait_dma(DMA_MDEC_IN);
}

/* The complete slot with the earlier frame, or NULL. */
static FrameSlot* next_complete(void) {
    FrameSlot* a = &slots[0];
    FrameSlot* b = &slots[1];
    if (a->complete && b->complete) return a->frame < b->frame ? a : b;
    return a->complete ? a : b->complete ? b : NULL;
}

/* The last picture is complete before the file's last audio sectors have been read: the
   stream runs on until the drive hands over the first data sector past the file, so that the
   soundtrack is decoded to its end (the SPU goes on playing it after the pause). */
static void finish_soundtrack(void) {
    const uint32_t sectors = frames_in_file * MOVIE_SECTORS_PER_FRAME;
    const uint32_t past_end = sectors - sectors / MOVIE_AUDIO_EVERY + 1;
    for (uint32_t waited = 0; data_sectors < past_end && waited < STALL_VBLANKS; ++waited)
        wait_frame();
}

void movie_play(uint32_t first_sector) {
    io_write32(DPCR, io_read32(DPCR) | DMA_ENABLE_MDEC);
    io_write32(MDEC_CONTROL, MDEC_RESET);
    io_write32(MDEC_CONTROL, MDEC_DMA_REQUESTS);
    load_tables();
    uint32_t* column = malloc(COLUMN_WORDS * 4);
    for (uint32_t i = 0; i < 2; ++i) {
        slots[i].words = malloc(SLOT_WORDS * 4);
        slots[i].frame = NO_FRAME;
        slots[i].received = 0;
        slots[i].complete = false;
    }
    if (!column || !slots[0].words || !slots[1].words) {
        printf("movie: out of memory\n");
        return;
    }

    const uint32_t mode = CD_MODE_DOUBLE_SPEED | CD_MODE_XA_ADPCM | CD_MODE_XA_FILTER;
    if (!cd_stream(first_sector, mode, MOVIE_XA_FILE, MOVIE_XA_CHANNEL, movie_sector)) {
        printf("movie: the drive refused to stream\n");
        return;
    }
    uint32_t shown = 0, waited = 0, back = 1, last = NO_FRAME;
    bool skipped = false;
    while (last == NO_FRAME || last + 1 < frames_in_file) {
        wait_frame();
        if (pad_buttons() & PAD_START) {
            skipped = true;
            break;
        }
        FrameSlot* slot = next_complete();
        if (!slot) {
            if (++waited == STALL_VBLANKS) break;
            continue;
        }
        waited = 0;
        decode_frame(slot, column, back * BUFFER_STRIDE);
        last = slot->frame;
        memory_barrier();
        slot->complete = false;
        ++shown;
        wait_frame();
        display_start(0, back * BUFFER_STRIDE);
        back ^= 1;
    }
    if (!skipped) finish_soundtrack();
    cd_pause();
    printf("movie: %u of %u frames shown%s, %u chunks came too late\n", shown, frames_in_file,
           skipped ? ", skipped with Start" : "", late_chunks);
    free(column);
    free(slots[0].words);
    free(slots[1].words);
}
