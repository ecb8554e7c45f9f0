/* The background music: MUSIC.XA streams at single speed with the XA filter on its file and
   channel, so the drive plays its audio sectors and hands over only the data sectors between
   them. Their first word is the sector's number in the file; the last one's carries
   MUSIC_LAST, and the handler sends the drive back to the file's start from there. */
#include "demo.h"
#include "kernel.h"

static uint32_t music_start_sector;
static uint32_t sector_word;
static volatile uint32_t loops;

/* From the CD-ROM interrupt. */
static void music_sector(void) {
    cd_take_words(&sector_word, 1);
    if (sector_word & MUSIC_LAST) {
        cd_restart_at(music_start_sector);
        ++loops;
    }
}

void music_start(uint32_t first_sector) {
    music_start_sector = first_sector;
    if (!cd_stream(first_sector, CD_MODE_XA_ADPCM | CD_MODE_XA_FILTER, MUSIC_XA_FILE,
                   MUSIC_XA_CHANNEL, music_sector))
        printf("music: the drive refused to stream\n");
}

uint32_t music_loops(void) {
    return loops;
}
