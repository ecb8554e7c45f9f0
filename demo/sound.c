/* Sound: the SPU mixes the drive's CD-XA audio (the movie's and the music's) with the sound
   effects of SOUNDS.VB, which start-up moves into sound RAM by DMA channel 4. Each effect has
   its voice, its envelope and its time before the key-off, and follows the ball across the
   stereo field while it sounds. */
#include "demo.h"
#include "graphics.h" /* DMA register addresses and CHCR bits */
#include "kernel.h"
#include "spu.h"

#define MODE_WAIT_LIMIT 1000u
#define SPU_BLOCK_WORDS 16u
#define ADDRESS_MASK 0x00FFFFFFu

#define MAIN_VOLUME 0x3FFFu
#define CD_VOLUME 0x6000u /* of 0x7FFF: the music sits a little under the effects */
#define VOICE_VOLUME 0x3FFFu
#define MAX_PITCH 0x3FFFu
#define FULL_LOUDNESS 4096u
/* Sound RAM from here on; games leave the first 4 KiB alone. */
#define SAMPLE_BASE 0x1000u
#define SOUND_RAM_SIZE 0x80000u
#define ADDRESS_UNIT 8u

/* Envelopes (ADSR1, ADSR2) and the frames from key-on to key-off.
   Bounce: linear attack at shift 4 (about 40 samples), decay at shift 6 to sustain level 7
   (half), then an exponential fall at shift 10 (a time constant of about 45 ms) and an
   exponential release at shift 8: a thud.
   Blip: linear attack at shift 2 (about 10 samples), decay at shift 4 to level 11, a slower
   exponential fall at shift 12 and a linear release at shift 5 (about 1 ms): a short tone. */
static const struct {
    uint16_t adsr1, adsr2;
    uint32_t frames;
} envelopes[SOUND_COUNT] = {
    [SOUND_BOUNCE] = {0x1067, 0xCA28, 15},
    [SOUND_BLIP] = {0x084B, 0xCC05, 10},
};

typedef struct {
    uint32_t start;     /* sound RAM address, in 8-byte units */
    uint32_t pitch;     /* for the sample's own rate */
    uint32_t loudness;  /* of the current play, of FULL_LOUDNESS */
    uint32_t remaining; /* frames until the key-off; 0 when keyed off */
} Voice;

/* Voice n plays sound n. */
static Voice voices[SOUND_COUNT];

/* SPUCNT's transfer mode, then a wait for SPUSTAT to show it, as a game's library does. */
static void set_transfer_mode(uint32_t mode) {
    io_write16(SPUCNT, (io_read16(SPUCNT) & ~SPUCNT_MODE_MASK) | mode);
    for (uint32_t tries = 0;
         tries < MODE_WAIT_LIMIT && (io_read16(SPUSTAT) & SPUCNT_MODE_MASK) != mode;)
        ++tries;
}

static void upload(const void* samples, uint32_t bytes, uint32_t address) {
    io_write16(SPU_TRANSFER_CONTROL, TRANSFER_CONTROL_NORMAL);
    io_write16(SPU_TRANSFER_ADDRESS, address / ADDRESS_UNIT);
    set_transfer_mode(SPUCNT_MODE_DMA_WRITE);
    memory_barrier();
    io_write32(DMA_MADR(DMA_SPU), (uint32_t)samples & ADDRESS_MASK);
    io_write32(DMA_BCR(DMA_SPU), block_bcr(bytes / 4, SPU_BLOCK_WORDS));
    io_write32(DMA_CHCR(DMA_SPU), CHCR_START | CHCR_BLOCK | CHCR_FROM_RAM);
    while (io_read32(DMA_CHCR(DMA_SPU)) & CHCR_START) {}
    set_transfer_mode(SPUCNT_MODE_STOP);
}

void sound_init(const SoundBank* bank, const uint8_t* file, uint32_t file_size) {
    io_write16(SPUCNT, SPUCNT_ENABLE | SPUCNT_UNMUTE | SPUCNT_CD_AUDIO);
    io_write16(SPU_MAIN_LEFT, MAIN_VOLUME);
    io_write16(SPU_MAIN_RIGHT, MAIN_VOLUME);
    io_write16(SPU_CD_VOLUME_LEFT, CD_VOLUME);
    io_write16(SPU_CD_VOLUME_RIGHT, CD_VOLUME);
    if (!bank) return;
    io_write32(DPCR, io_read32(DPCR) | DMA_ENABLE_SPU);
    uint32_t address = SAMPLE_BASE;
    for (uint32_t i = 0; i < SOUND_COUNT && i < bank->count; ++i) {
        const SoundEntry* entry = &bank->sounds[i];
        if (entry->offset % 16 || entry->bytes % 16 || entry->bytes == 0 ||
            entry->offset > file_size || entry->bytes > file_size - entry->offset ||
            entry->bytes > SOUND_RAM_SIZE - address) {
            printf("sound %u: does not fit the file or sound RAM\n", i);
            continue;
        }
        upload(file + entry->offset, entry->bytes, address);
        voices[i].start = address / ADDRESS_UNIT;
        voices[i].pitch = entry->pitch;
        address += entry->bytes;
    }
}

/* Louder on the side the ball is on. */
static void pan(uint32_t n, int32_t x) {
    const uint32_t right = (uint32_t)(x < 0 ? 0 : x > SCREEN_WIDTH ? SCREEN_WIDTH : x);
    const uint32_t level = VOICE_VOLUME * voices[n].loudness / FULL_LOUDNESS;
    io_write16(SPU_VOICE(n, VOICE_VOLUME_LEFT), level * (SCREEN_WIDTH - right) / SCREEN_WIDTH);
    io_write16(SPU_VOICE(n, VOICE_VOLUME_RIGHT), level * right / SCREEN_WIDTH);
}

void sound_play(uint32_t sound, int32_t x, uint32_t pitch_scale, uint32_t loudness) {
    Voice* voice = &voices[sound];
    if (voice->start == 0) return; /* not loaded */
    const uint32_t pitch = voice->pitch * pitch_scale / 4096;
    voice->loudness = loudness > FULL_LOUDNESS ? FULL_LOUDNESS : loudness;
    voice->remaining = envelopes[sound].frames;
    pan(sound, x);
    io_write16(SPU_VOICE(sound, VOICE_PITCH), pitch > MAX_PITCH ? MAX_PITCH : pitch);
    io_write16(SPU_VOICE(sound, VOICE_START), voice->start);
    io_write16(SPU_VOICE(sound, VOICE_ADSR1), envelopes[sound].adsr1);
    io_write16(SPU_VOICE(sound, VOICE_ADSR2), envelopes[sound].adsr2);
    io_write16(SPU_KEY_ON_LOW, 1u << sound);
}

void sound_frame(int32_t x) {
    for (uint32_t n = 0; n < SOUND_COUNT; ++n) {
        if (voices[n].remaining == 0) continue;
        pan(n, x);
        if (--voices[n].remaining == 0) io_write16(SPU_KEY_OFF_LOW, 1u << n);
    }
}
