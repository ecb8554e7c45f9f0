/* The file functions and the device and file control blocks behind them. Descriptors 0
   and 1 are the console (standard input and output), 2-15 open files of the cdrom:
   device, which the kernel reads from the disc itself, and of the memory cards' bu
   device (card_files.c). A failure sets the error code _get_errno returns and, for an
   open file, the one _get_error returns for it. */
#include "kernel.h"

#define STDIN 0
#define STDOUT 1
#define FCB_SIZE 0x2C
#define DEVICES 10
#define DCB_SIZE 0x50

#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

/* Device and file control blocks, in the original layouts that software walks. */
struct Dcb {
    const char* name;
    uint32_t flags, sector_size;
    const char* long_name;
    uint32_t functions[16]; /* init, open, inout, close, ... testdevice: none here */
};

_Static_assert(sizeof(Dcb) == DCB_SIZE, "DCB layout");
_Static_assert(sizeof(Fcb) == FCB_SIZE, "FCB layout");
_Static_assert(sizeof(DirectoryEntry) == 0x28, "directory entry layout");

enum { DEVICE_TTY, DEVICE_CDROM, DEVICE_CARD, DEVICE_UNKNOWN };

static Dcb devices[DEVICES] = {
    [DEVICE_TTY] = {"tty", 0x01, 1, "CONSOLE", {0}},
    [DEVICE_CDROM] = {"cdrom", 0x14, CD_SECTOR_SIZE, "CD-ROM", {0}},
    [DEVICE_CARD] = {"bu", 0x14, 0x80, "MEMORY CARD", {0}},
};

static Fcb files[FILES] = {
    {.mode = FILE_READ, .dcb = &devices[DEVICE_TTY], .number = STDIN},
    {.mode = FILE_WRITE, .dcb = &devices[DEVICE_TTY], .number = STDOUT},
};

void install_file_tables(void) {
    TABLES->fcb = (KernelTable){files, sizeof files};
    TABLES->dcb = (KernelTable){devices, sizeof devices};
}

static uint32_t last_error;

int file_error(Fcb* file, uint32_t error) {
    if (file) file->last_error = error;
    last_error = error;
    return -1;
}

static int fail(uint32_t error) {
    return file_error(NULL, error);
}

static int is_console(int fd) {
    return fd == STDIN || fd == STDOUT;
}

/* The record of an open file of a device, or NULL. */
static Fcb* open_file(int fd) {
    if ((unsigned)fd >= FILES || is_console(fd) || !files[fd].mode) return NULL;
    return &files[fd];
}

/* The device a name starts with ("cdrom:", "cdrom0:", "bu00:" ...); *path is set to what
   follows the colon. */
static int device_of(const char* name, const char** path) {
    const char* colon = index(name, ':');
    *path = colon ? colon + 1 : name;
    if (!strncmp(name, "bu", 2)) return DEVICE_CARD;
    if (colon && !strncmp(name, "cdrom", 5)) return DEVICE_CDROM;
    return DEVICE_UNKNOWN;
}

static int is_card_file(const Fcb* file) {
    return file->dcb == &devices[DEVICE_CARD];
}

/* A disc file opens for reading whatever the mode. */
static uint32_t open_disc_file(Fcb* file, const char* path) {
    if (!cdrom_find(path, &file->first_sector, &file->size)) return ERROR_NOT_FOUND;
    file->mode = FILE_READ;
    return 0;
}

/* A card's slot answers first: without a formatted card there, nothing else is looked at. */
int open(const char* name, int mode) {
    if (!name) return fail(ERROR_NOT_FOUND);
    const char* path;
    const int device = device_of(name, &path);
    if (device == DEVICE_UNKNOWN) return fail(ERROR_UNKNOWN_DEVICE);
    const int slot = device == DEVICE_CARD ? card_slot(name, &path) : 0;
    if (device == DEVICE_CARD && card_prepare(slot)) return fail(ERROR_GENERAL);
    int fd = STDOUT + 1;
    while (fd < FILES && files[fd].mode)
        ++fd;
    if (fd == FILES) return fail(ERROR_NO_FREE_FILE);
    Fcb* file = &files[fd];
    *file = (Fcb){.dcb = &devices[device], .number = fd};
    const uint32_t error =
        device == DEVICE_CARD ? card_open(file, slot, path, mode) : open_disc_file(file, path);
    return error ? fail(error) : fd;
}

int write(int fd, const char* source, int length) {
    if (fd == STDOUT) {
        for (int i = 0; i < length; ++i)
            console_putchar(source[i]);
        return length;
    }
    Fcb* file = open_file(fd);
    if (!file || !is_card_file(file)) return fail(ERROR_BAD_FD);
    return card_transfer(file, (uint8_t*)source, length, CARD_WRITE);
}

/* The console has no input. A disc file reads up to the end of its last sector: the
   bytes after its size in that sector come along, as the drive reads whole sectors. */
int read(int fd, void* destination, int length) {
    if (fd == STDIN) return 0;
    Fcb* file = open_file(fd);
    if (!file) return fail(ERROR_BAD_FD);
    if (is_card_file(file)) return card_transfer(file, destination, length, CARD_READ);
    if (length <= 0) return 0;
    const uint32_t end = (file->size + CD_SECTOR_SIZE - 1) & ~(CD_SECTOR_SIZE - 1);
    if (file->position >= end) return file_error(file, ERROR_BAD_POSITION);
    uint32_t count = (uint32_t)length;
    if (count > end - file->position) count = end - file->position;
    if (!cdrom_read(file->first_sector, file->position, destination, count))
        return file_error(file, ERROR_GENERAL);
    file->position += count;
    return (int)count;
}

int close(int fd) {
    if (is_console(fd)) return fd;
    Fcb* file = open_file(fd);
    if (!file) return fail(ERROR_BAD_FD);
    if (is_card_file(file)) card_close(file);
    file->mode = 0;
    return fd;
}

/* A position from the start, the current position or the end; it must stay within the
   file. */
int lseek(int fd, int offset, int whence) {
    if (is_console(fd)) return 0;
    Fcb* file = open_file(fd);
    if (!file) return fail(ERROR_BAD_FD);
    int32_t base;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = (int32_t)file->position; break;
    case SEEK_END: base = (int32_t)file->size; break;
    default: return file_error(file, ERROR_BAD_POSITION);
    }
    const int64_t position = (int64_t)base + offset;
    if (position < 0 || position > file->size) return file_error(file, ERROR_BAD_POSITION);
    file->position = (uint32_t)position;
    return (int)position;
}

int ioctl(int fd) {
    return is_console(fd) ? 0 : fail(ERROR_BAD_FD);
}

int getc(int fd) {
    if (fd == STDIN) return -1;
    int8_t byte;
    return read(fd, &byte, 1) == 1 ? byte : -1;
}

int putc(int character, int fd) {
    const char byte = (char)character;
    return write(fd, &byte, 1) < 0 ? -1 : character;
}

/* B(42h) firstfile(pattern, entry) and B(43h) nextfile(entry): the disc's directories or
   a card's files. nextfile goes on with the device of the last search that began; a slot
   without a card begins none. */
static int search_device = DEVICE_CDROM;

DirectoryEntry* firstfile(const char* pattern, DirectoryEntry* entry) {
    const char* path;
    if (!pattern) return NULL;
    switch (device_of(pattern, &path)) {
    case DEVICE_CDROM: {
        search_device = DEVICE_CDROM;
        DirectoryEntry* found = cdrom_first_file(path, entry);
        if (!found) fail(ERROR_NOT_FOUND);
        return found;
    }
    case DEVICE_CARD:
        if (!card_search(card_slot(pattern, &path), path)) return NULL;
        search_device = DEVICE_CARD;
        return card_next_file(entry);
    default: return NULL;
    }
}

DirectoryEntry* nextfile(DirectoryEntry* entry) {
    return search_device == DEVICE_CARD ? card_next_file(entry) : cdrom_next_file(entry);
}

/* '?' stands for one character, '*' for the rest of the name. */
int name_matches(const char* pattern, const char* name, uint32_t length) {
    uint32_t i = 0;
    for (; *pattern; ++pattern, ++i) {
        if (*pattern == '*') return 1;
        if (i >= length || (*pattern != '?' && *pattern != name[i])) return 0;
    }
    return i == length;
}

int _get_errno(void) {
    return last_error;
}

int _get_error(uint32_t fd) {
    if (fd >= FILES) return -1;
    if (is_console(fd)) return 0;
    const Fcb* file = open_file(fd);
    return file ? (int)file->last_error : ERROR_BAD_FD;
}
