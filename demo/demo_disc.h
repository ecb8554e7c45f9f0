/* The demo disc's files and the formats that its maker (quillon-demo-disc, C++) and the demo
   program (C, MIPS) share. Plain C: both languages include it. */
#ifndef QUILLON_DEMO_DISC_H
#define QUILLON_DEMO_DISC_H

#include <stdint.h>

/* ---- The intro movie: INTRO.STR ----
   Read at double speed (150 sectors a second) with ReadS, the XA filter on file
   MOVIE_XA_FILE channel MOVIE_XA_CHANNEL. Sector k of the file is a CD-XA audio sector of
   that file and channel when k % 8 == 7: 37,800 Hz stereo, 4-bit, one sector in eight being
   exactly what double speed plays in real time. The others are data sectors (Mode 2
   Form 1, 2,048 bytes). The file is paced for real time: frame f owns the file's sectors
   10f to 10f + 9 (MOVIE_SECTORS_PER_FRAME, a fifteenth of a second at double speed), 8 or 9
   of them data sectors. Its chunks come first in them, each a MovieSector header and then
   MOVIE_SECTOR_PAYLOAD bytes of the frame's MDEC stream (the last chunk zero-padded); the
   data sectors left over are padding (all zero: magic 0). A frame's stream is the MDEC
   decode command's input: the run-length codes of its macroblocks in columns (16 pixels
   wide, top to bottom, then the next column), the command word itself not included. The
   file is MOVIE_FRAMES x 10 sectors long; its audio lasts exactly as long as its frames. */
#define DEMO_MOVIE_NAME "INTRO.STR"
#define MOVIE_XA_FILE 1u
#define MOVIE_XA_CHANNEL 0u
#define MOVIE_AUDIO_EVERY 8u /* sector k is audio when k % 8 == 7 */
#define MOVIE_SECTORS_PER_FRAME 10u
#define MOVIE_WIDTH 320u
#define MOVIE_HEIGHT 240u
#define MOVIE_FRAMES 72u       /* 4.8 seconds */
#define MOVIE_FRAME_VBLANKS 4u /* 15 frames a second */
#define MOVIE_MAX_CHUNKS 8u    /* data sectors a frame may take (a 10-sector span has 8 or 9) */
#define MOVIE_SECTOR_HEADER 32u
#define MOVIE_SECTOR_PAYLOAD 2016u
#define MOVIE_MAGIC 0x0160u
#define MOVIE_TYPE 0x8001u

typedef struct {
    uint16_t magic;       /* MOVIE_MAGIC */
    uint16_t type;        /* MOVIE_TYPE */
    uint16_t chunk;       /* this sector's place in the frame, from 0 */
    uint16_t chunks;      /* the frame's data sectors */
    uint32_t frame;       /* from 0 */
    uint32_t frame_words; /* 32-bit words of the frame's MDEC stream */
    uint16_t width;       /* MOVIE_WIDTH */
    uint16_t height;      /* MOVIE_HEIGHT */
    uint32_t frames;      /* MOVIE_FRAMES */
    uint32_t reserved[2]; /* zero; the header is MOVIE_SECTOR_HEADER (32) bytes */
} MovieSector;

/* The MDEC's tables for the movie, loaded once before the first frame (decode command
   0x20000000 | 3 << 27 | 1 << 25: 15-bit output, bit 15 set). The quantiser scale of
   every block is in its DC code, chosen per frame by the maker. */
#define MOVIE_DECODE_COMMAND 0x3A000000u

/* The tables themselves, from the maker's own encoder: `quillon-demo-disc --tables OUT.c`
   writes them as C (the build puts them in <build>/demo/movie_tables.c). movie_quant is the
   set-quant command's parameter (0x40000001: luma, then chroma, in scan order), movie_idct
   the set-IDCT command's (0x60000000). */
#define MOVIE_TABLE_WORDS 32u
extern const uint32_t movie_quant[MOVIE_TABLE_WORDS];
extern const uint32_t movie_idct[MOVIE_TABLE_WORDS];

/* ---- The background music: MUSIC.XA ----
   Read at single speed (75 sectors a second) with ReadS and the filter on file
   MUSIC_XA_FILE channel MUSIC_XA_CHANNEL: sector k is audio when k % 8 == 7 (18,900 Hz
   stereo, 4-bit, again what single speed plays in real time); the others are data sectors
   whose first word is their sector number k in the file (the rest of their bytes are zero).
   The file's last sector is one more data sector after its last audio sector, with
   MUSIC_LAST set: the program loops by seeking back to the file's first sector when that
   sector arrives, so every audio sector is played and the loop point falls between two of
   them. MUSIC_SECONDS x 75 + 1 sectors. */
#define DEMO_MUSIC_NAME "MUSIC.XA"
#define MUSIC_XA_FILE 1u
#define MUSIC_XA_CHANNEL 1u
#define MUSIC_AUDIO_EVERY 8u
#define MUSIC_SECONDS 8u
#define MUSIC_LAST 0x80000000u

/* ---- The sound effects: SOUNDS.VB ----
   Read once at start-up through the kernel's cdrom: device. A SoundBank header, then the
   samples in SPU ADPCM (16-byte blocks: shift and filter, flags, 14 data bytes); the last
   block of each carries the end flag (1) without repeat, so the voice stops there. */
#define DEMO_SOUNDS_NAME "SOUNDS.VB"
#define SOUND_BOUNCE 0u /* the ball hits an edge */
#define SOUND_BLIP 1u   /* a face or shoulder button */
#define SOUND_COUNT 2u

typedef struct {
    uint32_t offset; /* from the start of the file, a multiple of 16 */
    uint32_t bytes;  /* a multiple of 16 */
    uint32_t pitch;  /* SPU pitch register value for the sample's own rate (0x1000 = 44,100 Hz) */
} SoundEntry;

typedef struct {
    uint32_t count; /* SOUND_COUNT */
    SoundEntry sounds[SOUND_COUNT];
} SoundBank;

#endif
