/* Plays a CD-XA music file from its own disc the way a game starts its music: finds
   MUSIC.XA in the root directory, turns the SPU on with the CD audio volume, then
   Setfilter (file 1, channel 0), Setmode (XA-ADPCM and the filter on), Setloc and ReadN,
   lets the drive stream for PLAY_FRAMES frames and pauses. The file interleaves four
   channels of audio sectors (quillon-xa-play-disc): channel 0 is a square tone, the others
   tones of another pitch that the filter must keep out. The test holds the mixed sound to a
   stored hash and checks that it is not silent while the music plays. */
#include "cdrom.h"
#include "spu.h"

#define LOAD_AREA ((uint8_t*)0x80100000u)
#define MOST_DIRECTORY_BYTES (8u * CD_SECTOR_SIZE)

#define FULL_VOLUME 0x3FFFu

#define XA_FILE 1u
#define XA_CHANNEL 0u
#define PLAY_FRAMES 30u

void handle_interrupt(void) {
    if (io_read32(I_STAT) & IRQ_CDROM) cd_interrupt();
}

/* The first sector of the root-directory file `name`, or 0. */
static uint32_t find_file(const char* name) {
    cd_read(CD_VOLUME_DESCRIPTOR_LBA, 1, CD_MODE_DOUBLE_SPEED, LOAD_AREA);
    const uint32_t root = cd_little32(LOAD_AREA + CD_ROOT_EXTENT);
    const uint32_t length = cd_little32(LOAD_AREA + CD_ROOT_LENGTH);
    if (length == 0 || length > MOST_DIRECTORY_BYTES) return 0;
    const uint32_t sectors = (length + CD_SECTOR_SIZE - 1) / CD_SECTOR_SIZE;
    cd_read(root, sectors, CD_MODE_DOUBLE_SPEED, LOAD_AREA);
    return cd_find_file(LOAD_AREA, length, name).extent;
}

static uint8_t bcd(uint32_t value) {
    return (uint8_t)(value / 10 << 4 | value % 10);
}

/* The answer's type and first byte: 0x0322 is INT3 with the status "reading". */
static uint32_t answer_code(CdAnswer answer) {
    return answer.type << 8 | (answer.length ? answer.bytes[0] : 0xFFu);
}

int main(void) {
    cd_init();
    const uint32_t music = find_file("MUSIC.XA");
    check("root directory lists MUSIC.XA", 1, music != 0, NULL);
    if (music == 0) return 0;

    io_write16(SPU_MAIN_LEFT, FULL_VOLUME);
    io_write16(SPU_MAIN_RIGHT, FULL_VOLUME);
    io_write16(SPU_CD_VOLUME_LEFT, FULL_VOLUME);
    io_write16(SPU_CD_VOLUME_RIGHT, FULL_VOLUME);
    io_write16(SPUCNT, SPUCNT_ENABLE | SPUCNT_UNMUTE | SPUCNT_CD_AUDIO);

    const uint8_t filter[2] = {XA_FILE, XA_CHANNEL};
    check("Setfilter file 1 channel 0", 0x0302, answer_code(cd_command(CD_SETFILTER, filter, 2)),
          NULL);
    const uint8_t mode = CD_MODE_XA_ADPCM | CD_MODE_XA_FILTER; /* single speed */
    check("Setmode XA-ADPCM and filter", 0x0302, answer_code(cd_command(CD_SETMODE, &mode, 1)),
          NULL);
    const uint32_t address = music + 150; /* LBA 0 is 00:02:00 */
    const uint8_t where[3] = {bcd(address / 4500), bcd(address / 75 % 60), bcd(address % 75)};
    check("Setloc MUSIC.XA", 0x0302, answer_code(cd_command(CD_SETLOC, where, 3)), NULL);
    check("ReadN", 0x0322, answer_code(cd_command(CD_READN, NULL, 0)), NULL);
    for (uint32_t frame = 0; frame < PLAY_FRAMES; ++frame)
        wait_vblank();
    check("Pause while streaming", 0x0322, answer_code(cd_command(CD_PAUSE, NULL, 0)), NULL);
    check("Pause done", 0x0202, answer_code(cd_second_answer()), NULL);
    return 0;
}
