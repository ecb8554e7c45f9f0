/* Voices played the way a game plays them: ADPCM blocks made here are moved into sound RAM
   by DMA channel 4 (transfer address, SPUCNT in DMA-write mode), read back the same way,
   then voices are keyed on and off at frame starts with different envelopes, pitches and
   volumes. The test holds the mixed sound to a stored hash; this program checks what the
   registers show between the frames.

   Frame (counted from the first vertical blank after the upload) and what starts then:
     0  voice 0: looping square, 28 samples a period, both sides, attack in 3 samples
     2  voice 1: looping sawtooth, 7 samples a period, left only, attack over ~3 frames
     4  voice 2: one-shot sawtooth of two blocks, ends within the frame; again at frame 5
     6  voice 16 (upper key-on register): the square at half speed, right only
     8  voice 16 off, fast release
    10  voice 0 off, release over ~3 frames
    14  voice 1 off, fast release
   and silence from frame 15 on. */
#include "guest.h"

#include "graphics.h" /* DMA register addresses and CHCR bits */
#include "spu.h"

#define ADDRESS_MASK 0x00FFFFFFu

#define FULL_VOLUME 0x3FFFu

/* ADPCM block: byte 0 shift (bits 0-3) and filter (4-6), byte 1 flags, 28 nibbles. */
#define BLOCK_BYTES 16u
#define BLOCK_WORDS 4u
#define BLOCK_SAMPLES 28u
#define FLAG_END 0x01u
#define FLAG_REPEAT 0x02u
#define FLAG_LOOP_START 0x04u

/* Sound RAM layout, in blocks from SAMPLE_BASE: the first 4 KiB are left alone, as games
   leave them. */
#define SAMPLE_BASE 0x1000u
#define SQUARE_BLOCK 0u   /* 1 block, end + repeat + loop start */
#define ONE_SHOT_BLOCK 1u /* 2 blocks, the second with only the end flag */
#define LOOP_SAW_BLOCK 3u /* 2 blocks, loop start on the first, end + repeat on the second */
#define BLOCKS 5u
#define SAMPLE_SHIFT 2u /* nibble 7 plays as 7 x 4096 / 4 = 7168 */

/* Envelopes (ADSR1, ADSR2). Fast: linear attack rate 0 (14,336 a sample), decay rate 15,
   sustain level 15 (decay ends at once), sustain rising at rate 0 (held at the top).
   Slow: linear attack rate 10 (14 a sample, ~3 frames), decay rate 4 to sustain level 7
   (0x4000), then a gentle exponential fall (rate 16 step 3: about 2 every 32 samples).
   A key-off starts the release when the sustain's current wait runs out, so a slow
   sustain rate would hold the release back. Release rate 10 takes 16 a sample (~3
   frames), rate 0 a sample or two. */
#define ADSR1_FAST 0x00FFu
#define ADSR1_SLOW 0x2847u
#define ADSR2_HELD_RELEASE_SLOW 0x000Au
#define ADSR2_HELD_RELEASE_FAST 0x0000u
#define ADSR2_GENTLE_RELEASE_FAST 0xD0C0u
#define SLOW_ATTACK_AFTER_ONE_FRAME (735u * 14u)
#define TOP_LEVEL 0x7FFFu

#define PITCH_NORMAL 0x1000u /* one source sample per output sample */
#define PITCH_DOUBLE 0x2000u
#define PITCH_HALF 0x0800u

static uint32_t blocks[BLOCKS * BLOCK_WORDS];
static uint32_t read_back[BLOCKS * BLOCK_WORDS];

static void make_block(uint32_t block, uint32_t flags, const int8_t* values) {
    uint8_t* bytes = (uint8_t*)blocks + block * BLOCK_BYTES;
    bytes[0] = SAMPLE_SHIFT; /* filter 0: every sample stands alone */
    bytes[1] = (uint8_t)flags;
    for (uint32_t j = 0; j < BLOCK_SAMPLES; j += 2)
        bytes[2 + j / 2] = (uint8_t)((values[j] & 0xF) | (values[j + 1] & 0xF) << 4);
}

static void make_samples(void) {
    int8_t values[BLOCK_SAMPLES];
    for (uint32_t j = 0; j < BLOCK_SAMPLES; ++j)
        values[j] = j < BLOCK_SAMPLES / 2 ? 7 : -7;
    make_block(SQUARE_BLOCK, FLAG_LOOP_START | FLAG_REPEAT | FLAG_END, values);
    /* A ramp from -8 up by one a sample, 16 samples a tooth, over two blocks. */
    for (uint32_t half = 0; half < 2; ++half) {
        for (uint32_t j = 0; j < BLOCK_SAMPLES; ++j)
            values[j] = (int8_t)((half * BLOCK_SAMPLES + j) % 16) - 8;
        make_block(ONE_SHOT_BLOCK + half, half ? FLAG_END : 0, values);
    }
    /* -7 to +6, 14 samples a tooth: two teeth a block. */
    for (uint32_t j = 0; j < BLOCK_SAMPLES; ++j)
        values[j] = (int8_t)(j % 14) - 7;
    make_block(LOOP_SAW_BLOCK, FLAG_LOOP_START, values);
    make_block(LOOP_SAW_BLOCK + 1, FLAG_END | FLAG_REPEAT, values);
}

static uint32_t block_register(uint32_t block) {
    return (SAMPLE_BASE + block * BLOCK_BYTES) / 8;
}

/* SPUCNT's transfer mode, then a wait for SPUSTAT to show it, as a game's library does. */
static void set_transfer_mode(uint32_t mode) {
    io_write16(SPUCNT, (io_read16(SPUCNT) & ~SPUCNT_MODE_MASK) | mode);
    for (uint32_t tries = 0; tries < 1000 && (io_read16(SPUSTAT) & SPUCNT_MODE_MASK) != mode;)
        ++tries;
}

/* One DMA channel 4 transfer of the sample blocks, in blocks of 4 words. */
static void transfer(uint32_t* ram, uint32_t direction, uint32_t mode) {
    io_write16(SPU_TRANSFER_CONTROL, TRANSFER_CONTROL_NORMAL);
    io_write16(SPU_TRANSFER_ADDRESS, SAMPLE_BASE / 8);
    set_transfer_mode(mode);
    memory_barrier();
    io_write32(DMA_MADR(DMA_SPU), (uint32_t)ram & ADDRESS_MASK);
    io_write32(DMA_BCR(DMA_SPU), BLOCKS << 16 | BLOCK_WORDS);
    io_write32(DMA_CHCR(DMA_SPU), CHCR_START | CHCR_BLOCK | direction);
    while (io_read32(DMA_CHCR(DMA_SPU)) & CHCR_START) {}
    memory_barrier();
    set_transfer_mode(SPUCNT_MODE_STOP);
}

static void upload(void) {
    io_write32(DPCR, io_read32(DPCR) | DMA_ENABLE_SPU);
    io_write16(SPU_TRANSFER_ADDRESS, 0x1234);
    check("transfer address reads back", 0x1234, io_read16(SPU_TRANSFER_ADDRESS), NULL);
    transfer(blocks, CHCR_FROM_RAM, SPUCNT_MODE_DMA_WRITE);
    check("transfer address after the upload", (SAMPLE_BASE + sizeof blocks) / 8,
          io_read16(SPU_TRANSFER_ADDRESS), NULL);
    transfer(read_back, 0, SPUCNT_MODE_DMA_READ);
    uint32_t differ = 0;
    for (uint32_t i = 0; i < BLOCKS * BLOCK_WORDS; ++i)
        differ += read_back[i] != blocks[i];
    check("words read back from sound RAM that differ", 0, differ, NULL);
}

static void set_voice(uint32_t voice, uint32_t block, uint32_t pitch, uint32_t adsr1,
                      uint32_t adsr2, uint32_t left, uint32_t right) {
    io_write16(SPU_VOICE(voice, VOICE_VOLUME_LEFT), left);
    io_write16(SPU_VOICE(voice, VOICE_VOLUME_RIGHT), right);
    io_write16(SPU_VOICE(voice, VOICE_PITCH), pitch);
    io_write16(SPU_VOICE(voice, VOICE_START), block_register(block));
    io_write16(SPU_VOICE(voice, VOICE_ADSR1), adsr1);
    io_write16(SPU_VOICE(voice, VOICE_ADSR2), adsr2);
}

static uint32_t level(uint32_t voice) {
    return io_read16(SPU_VOICE(voice, VOICE_LEVEL));
}

static uint32_t endx(void) {
    return io_read16(SPU_ENDX_HIGH) << 16 | io_read16(SPU_ENDX_LOW);
}

int main(void) {
    make_samples();
    io_write16(SPUCNT, SPUCNT_ENABLE | SPUCNT_UNMUTE);
    upload();
    io_write16(SPU_MAIN_LEFT, FULL_VOLUME);
    io_write16(SPU_MAIN_RIGHT, FULL_VOLUME);
    check("SPUCNT reads back", SPUCNT_ENABLE | SPUCNT_UNMUTE, io_read16(SPUCNT), NULL);
    check("SPUSTAT shows SPUCNT's low bits", 0, io_read16(SPUSTAT), NULL);

    set_voice(0, SQUARE_BLOCK, PITCH_NORMAL, ADSR1_FAST, ADSR2_HELD_RELEASE_SLOW, FULL_VOLUME,
              FULL_VOLUME);
    set_voice(1, LOOP_SAW_BLOCK, PITCH_DOUBLE, ADSR1_SLOW, ADSR2_GENTLE_RELEASE_FAST, FULL_VOLUME,
              0);
    set_voice(2, ONE_SHOT_BLOCK, PITCH_NORMAL, ADSR1_FAST, ADSR2_HELD_RELEASE_FAST, FULL_VOLUME,
              FULL_VOLUME);
    set_voice(16, SQUARE_BLOCK, PITCH_HALF, ADSR1_FAST, ADSR2_HELD_RELEASE_FAST, 0, FULL_VOLUME);
    check("voice 1 pitch reads back", PITCH_DOUBLE, io_read16(SPU_VOICE(1, VOICE_PITCH)), NULL);
    check("voice 2 start address reads back", block_register(ONE_SHOT_BLOCK),
          io_read16(SPU_VOICE(2, VOICE_START)), NULL);
    check("voice 1 ADSR reads back", ADSR1_SLOW << 16 | ADSR2_GENTLE_RELEASE_FAST,
          io_read16(SPU_VOICE(1, VOICE_ADSR1)) << 16 | io_read16(SPU_VOICE(1, VOICE_ADSR2)), NULL);
    check("ENDX before any key-on", 0, endx(), NULL);

    /* Every key change happens right after a vertical blank, so each is mixed from the
       first sample of that frame's sound. A blank left over from before starts nothing. */
    io_write32(I_STAT, ~IRQ_VBLANK);
    wait_vblank();
    io_write16(SPU_KEY_ON_LOW, 1u << 0); /* frame 0 */
    check("voice 0 repeat address from its loop-start flag", block_register(SQUARE_BLOCK),
          io_read16(SPU_VOICE(0, VOICE_REPEAT)), NULL);
    wait_vblank(); /* frame 1 */
    check("frame 1: voice 0 at the top of its envelope", TOP_LEVEL, level(0), NULL);
    check("frame 1: ENDX after the square's end+repeat block", 0x000001, endx(), NULL);

    wait_vblank();
    io_write16(SPU_KEY_ON_LOW, 1u << 1); /* frame 2 */
    check("voice 1 repeat address from its loop-start flag", block_register(LOOP_SAW_BLOCK),
          io_read16(SPU_VOICE(1, VOICE_REPEAT)), NULL);
    wait_vblank(); /* frame 3 */
    check("frame 3: voice 1 after one frame of slow attack", SLOW_ATTACK_AFTER_ONE_FRAME, level(1),
          NULL);
    check("frame 3: ENDX with the sawtooth looped", 0x000003, endx(), NULL);

    wait_vblank();
    io_write16(SPU_KEY_ON_LOW, 1u << 2); /* frame 4 */
    wait_vblank();                       /* frame 5 */
    check("frame 5: ENDX after the one-shot sample ended", 0x000007, endx(), NULL);
    check("frame 5: the ended voice's level", 0, level(2), NULL);
    io_write16(SPU_KEY_OFF_LOW, 1u << 2);
    io_write16(SPU_KEY_ON_LOW, 1u << 2);
    check("frame 5: key-on clears the voice's ENDX bit", 0x000003, endx(), NULL);

    wait_vblank();
    io_write16(SPU_KEY_ON_HIGH, 1u << 0); /* frame 6: voice 16 */
    wait_vblank();                        /* frame 7 */
    check("frame 7: ENDX of voice 16 in the upper half", 0x010007, endx(), NULL);
    check("frame 7: voice 16 at the top of its envelope", TOP_LEVEL, level(16), NULL);

    wait_vblank();
    io_write16(SPU_KEY_OFF_HIGH, 1u << 0); /* frame 8 */
    wait_vblank();                         /* frame 9 */
    check("frame 9: voice 16 released", 0, level(16), NULL);

    wait_vblank();
    io_write16(SPU_KEY_OFF_LOW, 1u << 0); /* frame 10 */
    wait_vblank();                        /* frame 11 */
    check("frame 11: voice 0 one frame into a release of 16 a sample", TOP_LEVEL - 735u * 16u,
          level(0), NULL);
    for (uint32_t frame = 11; frame < 14; ++frame)
        wait_vblank();
    io_write16(SPU_KEY_OFF_LOW, 1u << 1); /* frame 14 */
    wait_vblank();                        /* frame 15 */
    check("frame 15: voices 0 and 1 silent", 0, level(0) | level(1), NULL);
    return 0;
}
