/* Reads files from its own disc the way a game does: the drive's identity and table of
   contents, the ISO9660 volume descriptor and root directory, then a data file and an
   interleaved movie file, each with Setloc, Setmode, ReadN, one DMA per INT1 and Pause
   (see cdrom.c). The disc comes from quillon-cd-read-disc, which also writes the lines
   that this program must print: the checksums of what arrived, and the order of the movie
   file's data and audio sectors. Every answer of the drive is checked here.

   The movie file STREAM.STR interleaves data sectors with CD-XA audio sectors (file 1,
   channels 0 and 1). With XA-ADPCM off every sector arrives as data; with it on, and the
   filter set to file 1 channel 0, the audio sectors play instead and only the data
   sectors arrive, still in order. Data sector k of the movie starts every word w with
   0x44, k and w: 0x44kkwwww. */
#include "cdrom.h"

/* Sectors land 1 MiB up in RAM: clear of the program and of the stack at the top. */
#define LOAD_AREA ((uint8_t*)0x80100000u)
#define GUARD_BYTE 0xA5u
#define GUARD_BYTES 64u

/* Larger files or directories mean the directory was misread: not read, so that the
   load area cannot run into the stack. */
#define MOST_BYTES (512u * 1024u)

/* DATA.BIN: word w holds w x DATA_STEP + DATA_START. */
#define DATA_START 0x0BADF00Du
#define DATA_STEP 0x9E3779B1u

#define MOVIE_STAMP 0x44u
#define XA_FILE 1u
#define XA_CHANNEL 0u

#define FNV_OFFSET 2166136261u
#define FNV_PRIME 16777619u

void handle_interrupt(void) {
    if (io_read32(I_STAT) & IRQ_CDROM) cd_interrupt();
}

static uint32_t sectors_for(uint32_t bytes) {
    return (bytes + CD_SECTOR_SIZE - 1) / CD_SECTOR_SIZE;
}

static bool same_text(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static bool same_bytes(const uint8_t* a, const char* b, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (a[i] != (uint8_t)b[i]) return false;
    return true;
}

static char* append(char* out, const char* text) {
    while (*text)
        *out++ = *text++;
    *out = '\0';
    return out;
}

/* "INT3 02 01 01", or "nothing" when no answer came. */
static char* answer_text(char* out, const CdAnswer* answer) {
    static const char digits[] = "0123456789ABCDEF";
    if (answer->type == 0) return append(out, "nothing");
    out = append(out, "INT");
    *out++ = (char)('0' + answer->type);
    for (uint32_t i = 0; i < answer->length; ++i) {
        *out++ = ' ';
        *out++ = digits[answer->bytes[i] >> 4];
        *out++ = digits[answer->bytes[i] & 15];
    }
    *out = '\0';
    return out;
}

/* One line "name: expected"; a failure adds what came instead. */
static void check_text(const char* name, const char* expected, const char* actual) {
    char line[160];
    char suffix[160];
    append(append(append(line, name), ": "), expected);
    const bool same = same_text(expected, actual);
    append(append(suffix, ", got "), actual);
    check(line, 1, same, same ? NULL : suffix);
}

static void check_answer(const char* name, const char* expected, CdAnswer answer) {
    char actual[64];
    answer_text(actual, &answer);
    check_text(name, expected, actual);
}

/* The commands of a read and what its INT1s brought. */
static void check_read(const char* name, const CdRead* read, uint32_t sectors) {
    const CdAnswer* answers[] = {&read->setloc, &read->setmode, &read->readn, &read->pause,
                                 &read->pause_done};
    char actual[160];
    char* out = actual;
    for (uint32_t i = 0; i < sizeof answers / sizeof answers[0]; ++i)
        out = answer_text(i > 0 ? append(out, ", ") : out, answers[i]);
    char line[160];
    append(append(line, name), ": Setloc, Setmode, ReadN, Pause and its end");
    check_text(line, "INT3 02, INT3 02, INT3 22, INT3 22, INT2 02", actual);
    append(append(line, name), ": sectors moved by DMA");
    check(line, sectors, read->sectors, NULL);
    append(append(line, name),
           ": INT1s not saying 22, not loading the FIFO or leaving bytes after the DMA");
    check(line, 0, read->wrong_status + read->not_loaded + read->left_in_fifo, NULL);
}

static uint32_t checksum(const uint8_t* bytes, uint32_t size) {
    uint32_t hash = FNV_OFFSET;
    for (uint32_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * FNV_PRIME;
    return hash;
}

static void print_checksum(const char* what, const uint8_t* bytes, uint32_t size) {
    print_text("checksum ");
    print_text(what);
    print_text(" 0x");
    print_hex(checksum(bytes, size));
    print_text("\n");
}

/* Reads into LOAD_AREA with a guard band after the last sector; true when the band is
   untouched afterwards (the DMA moved 512 words a sector and no more). */
static bool read_guarded(const char* name, uint32_t lba, uint32_t sectors, uint32_t mode) {
    const uint32_t end = sectors * CD_SECTOR_SIZE;
    memset(LOAD_AREA, GUARD_BYTE, end + GUARD_BYTES);
    memory_barrier();
    const CdRead read = cd_read(lba, sectors, mode, LOAD_AREA);
    check_read(name, &read, sectors);
    uint32_t changed = 0;
    for (uint32_t i = 0; i < GUARD_BYTES; ++i)
        changed += LOAD_AREA[end + i] != GUARD_BYTE;
    return changed == 0;
}

/* Whether the root directory lists the file with a size that can be read. */
static bool look_up(const char* name, uint32_t root_length, CdFile* file) {
    *file = cd_find_file(LOAD_AREA, root_length, name);
    char line[64];
    append(append(line, "root directory lists "), name);
    const bool usable = file->size > 0 && file->size <= MOST_BYTES;
    check(line, 1, usable, NULL);
    return usable;
}

static void drive_answers(void) {
    check_answer("GetID first answer", "INT3 02", cd_command(CD_GETID, NULL, 0));
    check_answer("GetID second answer", "INT2 02 00 20 00 53 43 45 41", cd_second_answer());
    check_answer("GetTN", "INT3 02 01 01", cd_command(CD_GETTN, NULL, 0));
    const uint8_t volume_descriptor[3] = {0x00, 0x02, 0x16};
    check_answer("Setloc 00:02:16", "INT3 02", cd_command(CD_SETLOC, volume_descriptor, 3));
    check_answer("GetlocP after it", "INT3 01 01 00 00 16 00 02 16",
                 cd_command(CD_GETLOCP, NULL, 0));
}

static void read_data_file(CdFile file) {
    const bool guard =
        read_guarded("DATA.BIN", file.extent, sectors_for(file.size), CD_MODE_DOUBLE_SPEED);
    check("DATA.BIN: RAM after the last sector untouched", 1, guard, NULL);
    uint32_t wrong = 0;
    uint32_t expected = DATA_START;
    for (uint32_t w = 0; w < file.size / 4; ++w, expected += DATA_STEP)
        wrong += cd_little32(LOAD_AREA + 4 * w) != expected;
    check("DATA.BIN: words that differ from the file's", 0, wrong, NULL);
    print_checksum("DATA.BIN", LOAD_AREA, file.size);
}

static bool is_movie_data(const uint8_t* sector) {
    return sector[3] == MOVIE_STAMP;
}

/* XA off: every sector arrives as data. Prints the sector kinds in disc order (D data,
   A audio) and returns the number of data sectors. */
static uint32_t read_movie_as_data(CdFile file) {
    const uint32_t sectors = sectors_for(file.size);
    const bool guard =
        read_guarded("STREAM.STR with XA off", file.extent, sectors, CD_MODE_DOUBLE_SPEED);
    check("STREAM.STR with XA off: RAM after the last sector untouched", 1, guard, NULL);
    char kinds[64];
    uint32_t data_sectors = 0;
    for (uint32_t k = 0; k < sectors && k < sizeof kinds - 1; ++k) {
        const bool data = is_movie_data(LOAD_AREA + k * CD_SECTOR_SIZE);
        kinds[k] = data ? 'D' : 'A';
        data_sectors += data;
    }
    kinds[sectors < sizeof kinds - 1 ? sectors : sizeof kinds - 1] = '\0';
    print_text("sectors STREAM.STR with XA off: ");
    print_text(kinds);
    print_text("\n");
    print_checksum("STREAM.STR with XA off", LOAD_AREA, file.size);
    return data_sectors;
}

/* XA-ADPCM and the filter on: only the data sectors arrive, in order. */
static void read_movie_with_audio(CdFile file, uint32_t data_sectors) {
    const uint8_t filter[2] = {XA_FILE, XA_CHANNEL};
    check_answer("Setfilter file 1 channel 0", "INT3 02", cd_command(CD_SETFILTER, filter, 2));
    const bool guard = read_guarded("STREAM.STR with XA on", file.extent, data_sectors,
                                    CD_MODE_DOUBLE_SPEED | CD_MODE_XA_ADPCM | CD_MODE_XA_FILTER);
    check("STREAM.STR with XA on: RAM after the last sector untouched", 1, guard, NULL);
    uint32_t out_of_order = 0;
    for (uint32_t k = 0; k < data_sectors; ++k) {
        const uint8_t* sector = LOAD_AREA + k * CD_SECTOR_SIZE;
        out_of_order += !is_movie_data(sector) || sector[2] != k;
    }
    check("STREAM.STR with XA on: data sectors out of place", 0, out_of_order, NULL);
    print_checksum("STREAM.STR with XA on", LOAD_AREA, data_sectors * CD_SECTOR_SIZE);
}

int main(void) {
    cd_init();
    drive_answers();

    bool guard =
        read_guarded("volume descriptor", CD_VOLUME_DESCRIPTOR_LBA, 1, CD_MODE_DOUBLE_SPEED);
    check("volume descriptor: standard identifier CD001", 1, same_bytes(LOAD_AREA + 1, "CD001", 5),
          NULL);
    const uint32_t root_extent = cd_little32(LOAD_AREA + CD_ROOT_EXTENT);
    const uint32_t root_length = cd_little32(LOAD_AREA + CD_ROOT_LENGTH);
    if (root_length == 0 || root_length > MOST_BYTES) {
        check("volume descriptor: a root directory length that can be read", 1, 0, NULL);
        return 0;
    }
    guard &=
        read_guarded("root directory", root_extent, sectors_for(root_length), CD_MODE_DOUBLE_SPEED);
    check("volume descriptor and root directory: RAM after them untouched", 1, guard, NULL);
    CdFile data, movie;
    const bool found = look_up("DATA.BIN", root_length, &data);
    if (!look_up("STREAM.STR", root_length, &movie) || !found) return 0;

    read_data_file(data);
    const uint32_t movie_data_sectors = read_movie_as_data(movie);
    read_movie_with_audio(movie, movie_data_sectors);
    check_answer("Getstat at the end", "INT3 02", cd_command(CD_GETSTAT, NULL, 0));
    return 0;
}
