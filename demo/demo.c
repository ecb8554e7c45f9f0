/* Quillon's demo disc: a small game's worth of the console working together, written the
   way a game is written against the kernel. Start-up takes the kernel's heap, a callback
   event on the vertical blank (root counter 3) as the frame clock, the kernel's pad polling
   (InitPAD, StartPAD) and its cdrom: file device, which reads the sound effects and finds the
   streamed files; the CD-ROM interrupt then goes through the kernel's priority chains
   (cd.c). The intro movie plays until its end or until Start is pressed, then the music
   starts under the scene. The kernel keeps the exception vector throughout. */
#include "demo.h"
#include "graphics.h"
#include "kernel.h"

#define PAD_BUFFER_SIZE 0x22
#define PAD_STATUS_OK 0x00
#define PAD_ID_DIGITAL 0x41
/* The heap runs from the end of the program to here; the stack has the 128 KiB above. */
#define HEAP_TOP 0x801E0000u

#define INTRO_PATH "cdrom:\\" DEMO_MOVIE_NAME ";1"
#define MUSIC_PATH "cdrom:\\" DEMO_MUSIC_NAME ";1"
#define SOUNDS_PATH "cdrom:\\" DEMO_SOUNDS_NAME ";1"

extern uint8_t _end[]; /* from the linker script */

static uint8_t pad_buffers[2][PAD_BUFFER_SIZE] __attribute__((aligned(4)));
static volatile uint32_t vblanks;
static uint32_t vblanks_seen;

/* Runs inside the kernel's vertical-blank interrupt. */
static void count_vblank(void) {
    ++vblanks;
}

void wait_frame(void) {
    while (vblanks == vblanks_seen) {}
    vblanks_seen = vblanks;
}

/* InitPAD zero-fills the buffers, which would read as every button pressed: only a poll
   that found a digital pad counts. */
uint32_t pad_buttons(void) {
    const volatile uint8_t* pad = pad_buffers[0];
    if (pad[0] != PAD_STATUS_OK || pad[1] != PAD_ID_DIGITAL) return 0;
    return ~(pad[2] | (uint32_t)pad[3] << 8) & 0xFFFF;
}

static void start_kernel_services(void) {
    const uint32_t heap = ((uint32_t)_end + 15) & ~15u;
    InitHeap((void*)heap, HEAP_TOP - heap);
    EnterCriticalSection();
    const uint32_t vblank =
        OpenEvent(EV_CLASS_ROOT_COUNTER(3), EV_SPEC_INTERRUPTED, EV_MODE_CALLBACK, count_vblank);
    EnableEvent(vblank);
    InitPAD(pad_buffers[0], PAD_BUFFER_SIZE, pad_buffers[1], PAD_BUFFER_SIZE);
    StartPAD(); /* also unmasks the vertical blank */
    ExitCriticalSection();
    printf("Quillon demo: heap %x to %x\n", heap, HEAP_TOP);
}

/* The file's first sector, and its size; 0 when the disc does not have it. */
static uint32_t find_file(const char* path, uint32_t* size) {
    DirectoryEntry entry;
    if (!firstfile(path, &entry)) {
        printf("%s: not on the disc\n", path);
        return 0;
    }
    printf("%s: sector %u, %u bytes\n", path, entry.first_sector, entry.size);
    *size = entry.size;
    return entry.first_sector;
}

/* SOUNDS.VB through open, read and close into the heap, then into sound RAM. */
static void load_sounds(void) {
    uint32_t size = 0;
    uint8_t* file =
        find_file(SOUNDS_PATH, &size) && size >= sizeof(SoundBank) ? malloc(size) : NULL;
    const int fd = file ? open(SOUNDS_PATH, FILE_READ) : -1;
    const int got = fd >= 0 ? read(fd, file, (int)size) : -1;
    if (fd >= 0) close(fd);
    if (got != (int)size) {
        printf("%s: cannot be read, no sound effects\n", SOUNDS_PATH);
        sound_init(NULL, NULL, 0);
    } else {
        sound_init((const SoundBank*)file, file, size);
    }
    free(file);
}

int main(void) {
    start_kernel_services();
    display_init(DISPLAY_320, 0, 0);
    fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    fill(0, BUFFER_STRIDE, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    scene_init();
    load_sounds();
    uint32_t size;
    const uint32_t movie = find_file(INTRO_PATH, &size);
    const uint32_t music = find_file(MUSIC_PATH, &size);

    cd_start();
    if (movie) movie_play(movie);
    if (music) music_start(music);
    scene_run();
    return 0;
}
