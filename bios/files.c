/* The file functions. Descriptors 0 and 1 are the console (standard input and output);
   the kernel reads no disc and no memory card is inserted, so every open fails with the
   error code a program can fetch through _get_errno. */
#include "kernel.h"

#define STDIN 0
#define STDOUT 1
#define FILES 16

#define ERROR_NOT_FOUND 0x02
#define ERROR_BAD_FD 0x09
#define ERROR_GENERAL 0x10
#define ERROR_UNKNOWN_DEVICE 0x13

static uint32_t last_error;

static int fail(uint32_t error) {
    last_error = error;
    return -1;
}

static int starts_with(const char* text, const char* prefix) {
    while (*prefix)
        if (*text++ != *prefix++) return 0;
    return 1;
}

int open(const char* name) {
    if (!name) return fail(ERROR_NOT_FOUND);
    if (starts_with(name, "bu")) return fail(ERROR_GENERAL);
    if (starts_with(name, "cdrom")) return fail(ERROR_NOT_FOUND);
    return fail(ERROR_UNKNOWN_DEVICE);
}

static int is_console(int fd) {
    return fd == STDIN || fd == STDOUT;
}

int write(int fd, const char* source, int length) {
    if (fd != STDOUT) return fail(ERROR_BAD_FD);
    for (int i = 0; i < length; ++i)
        console_putchar(source[i]);
    return length;
}

/* The console has no input. */
int read(int fd) {
    return fd == STDIN ? 0 : fail(ERROR_BAD_FD);
}

int close(int fd) {
    return is_console(fd) ? fd : fail(ERROR_BAD_FD);
}

int lseek(int fd) {
    return is_console(fd) ? 0 : fail(ERROR_BAD_FD);
}

int ioctl(int fd) {
    return lseek(fd);
}

int getc(int fd) {
    return fd == STDIN ? -1 : fail(ERROR_BAD_FD);
}

int putc(int character, int fd) {
    const char byte = (char)character;
    return write(fd, &byte, 1) < 0 ? -1 : character;
}

int _get_errno(void) {
    return last_error;
}

int _get_error(uint32_t fd) {
    if (fd >= FILES) return -1;
    return is_console(fd) ? 0 : ERROR_BAD_FD;
}
