/* Loading executables from the disc: A(41h) LoadTest, A(42h) Load and A(51h) LoadExec.
   A PS-X EXE starts with a 2,048-byte header; its text follows it in the file. The
   caller's header buffer receives header bytes 10h-4Bh, the record Exec works from. */
#include "kernel.h"

#define EXE_HEADER_SIZE 0x800u
#define EXEC_HEADER_OFFSET 0x10u

_Static_assert(sizeof(ExecHeader) == 0x3C, "Exec header layout");

static uint8_t header_sector[EXE_HEADER_SIZE];

/* Opens the file and copies its header into header; the descriptor, or -1. */
static int open_executable(const char* name, ExecHeader* header) {
    const int fd = open(name, FILE_READ);
    if (fd < 0) return -1;
    if (read(fd, header_sector, EXE_HEADER_SIZE) != (int)EXE_HEADER_SIZE) {
        close(fd);
        return -1;
    }
    memcpy(header, header_sector + EXEC_HEADER_OFFSET, sizeof *header);
    return fd;
}

/* The entry point, or 0 when the file cannot be read. */
uint32_t LoadTest(const char* name, ExecHeader* header) {
    const int fd = open_executable(name, header);
    if (fd < 0) return 0;
    close(fd);
    return header->pc;
}

/* The header, then the text at its address; 1, or 0 when the file cannot be read. */
int Load(const char* name, ExecHeader* header) {
    const int fd = open_executable(name, header);
    if (fd < 0) return 0;
    const int size = (int)header->text_size;
    const int loaded = read(fd, (void*)header->text_address, size) == size;
    close(fd);
    FlushCache();
    return loaded;
}

/* The program runs on the given stack (none: the caller's) with a0 = 1, a1 = 0, as the
   boot executable does; it has nowhere to return to. */
void LoadExec(const char* name, uint32_t stack_base, uint32_t stack_offset) {
    static ExecHeader header;
    if (!Load(name, &header)) report_load_failure(name);
    header.stack_base = stack_base;
    header.stack_offset = stack_offset;
    Exec(&header, 1, 0);
    program_returned();
}
