/* What the demo's parts share: the screen, the frame clock and pads that start-up sets up
   through the kernel, the CD-ROM driver, and the movie, music, sound and scene parts.

   demo.c     start-up: heap, vertical-blank event, pads, the disc's files, then the parts
   cd.c       the drive's commands and its interrupt, taken in a kernel priority chain
   movie.c    INTRO.STR: streamed MDEC frames with CD-XA audio under them
   music.c    MUSIC.XA: CD-XA music streamed and looped
   sound.c    SOUNDS.VB in sound RAM, played on SPU voices
   scene.c    the 2-D elements, the lit 3-D object and the ball */
#ifndef QUILLON_DEMO_H
#define QUILLON_DEMO_H

#include "demo_disc.h"
#include "guest.h"

#define SCREEN_WIDTH 320
#define SCREEN_HEIGHT 240
#define BUFFER_STRIDE 256 /* VRAM rows between the two display buffers */

/* Waits for the next vertical blank, as the kernel's root-counter event counts them; a
   blank that came while the program was busy returns at once. */
void wait_frame(void);
/* Port 1's buttons as the kernel's last poll left them, active high; none while the pad
   is missing or the first poll has not come. */
uint32_t pad_buttons(void);

/* ---- CD-ROM (cd.c) ---- */

#define CD_SETLOC 0x02u
#define CD_PAUSE 0x09u
#define CD_SETFILTER 0x0Du
#define CD_SETMODE 0x0Eu
#define CD_READS 0x1Bu

#define CD_MODE_XA_FILTER 0x08u
#define CD_MODE_XA_ADPCM 0x40u
#define CD_MODE_DOUBLE_SPEED 0x80u

/* Called from the drive's interrupt for each data sector, with the sector loaded into
   the data FIFO; it takes what it wants by DMA channel 3 (cd_take_words) and returns. */
typedef void (*SectorHandler)(void);

/* Puts the handler element into the kernel's priority chain and enables the drive's
   interrupts and DMA channel 3. */
void cd_start(void);
/* Sends a command and waits for its first answer; 0 when it was refused or none came. */
int cd_command(uint32_t command, const uint8_t* parameters, uint32_t count);
/* Pause, and wait until the drive says it has stopped reading. */
void cd_pause(void);
/* Setfilter (the XA file and channel to play), Setmode, Setloc to the file's first sector
   and ReadS; data sectors from then on go to handler. */
int cd_stream(uint32_t first_sector, uint32_t mode, uint32_t xa_file, uint32_t xa_channel,
              SectorHandler handler);
/* From a SectorHandler: the next words of the data FIFO into RAM by DMA channel 3. */
void cd_take_words(void* destination, uint32_t words);
/* From a SectorHandler: Setloc back to the sector, then ReadS once the drive takes it. */
void cd_restart_at(uint32_t sector);

/* ---- Movie (movie.c) ---- */

/* Plays INTRO.STR from its first sector until its last frame or until Start is pressed;
   leaves the drive paused. */
void movie_play(uint32_t first_sector);

/* ---- Music (music.c) ---- */

void music_start(uint32_t first_sector);
/* Times the music has gone back to its start. */
uint32_t music_loops(void);

/* ---- Sound effects (sound.c) ---- */

/* Turns the SPU on for CD audio and the voices; the bank, read from SOUNDS.VB, goes into
   sound RAM. */
void sound_init(const SoundBank* bank, const uint8_t* file, uint32_t file_size);
/* Keys the sound on, panned to x (0 left, SCREEN_WIDTH right); pitch_scale is 4096 for
   the sample's own pitch, loudness 4096 for full volume. */
void sound_play(uint32_t sound, int32_t x, uint32_t pitch_scale, uint32_t loudness);
/* Once a frame: pans the playing sounds to x and keys them off when their time is up. */
void sound_frame(int32_t x);

/* ---- Scene (scene.c) ---- */

void scene_init(void);
/* Never returns. */
void scene_run(void);

#endif
