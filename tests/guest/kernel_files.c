/* The kernel's cdrom: file device and loader used the way games with several files use
   them, from a disc that quillon-kernel-files-disc made: files read in whole and partial
   sectors, a directory followed, the root listed, a missing file, the drive's interrupt
   kept from the program, a second executable loaded and run with Exec, then started with
   LoadExec, which hands this program's tally to it (kernel_child.c). */
#include "kernel_files.h"
#include "guest.h"
#include "kernel.h"

/* Writing CD_STATUS selects a register bank with its low two bits. In bank 0, CD_INTERRUPT reads
   back the enable bits with the upper three as ones (FFh after enable_cd_interrupts); in bank 1 it
   shows pending flags, E0h when none. */
#define CD_STATUS 0x1F801800u
#define CD_INTERRUPT 0x1F801803u
/* The drive's bit in I_STAT and I_MASK. */
#define IRQ_CDROM 0x004u
#define SECTOR 2048u
/* TWO.DAT spans two sectors, and its second sector holds only 952 bytes of the file. */
#define TWO_SIZE 3000u
#define INNER_SIZE 100u
#define DIRECTORY_FLAG 0x02u
#define CHILD_STACK_BASE 0x80180000u
#define CHILD_STACK_OFFSET 0x100u
#define EXEC_A0 0x1234u
#define EXEC_A1 0x5678u

/* Two sectors, so one sector read plus any overrun fits. */
static uint8_t buffer[2 * SECTOR];

/* Each file is filled with this pattern under its own seed: 1 for TWO.DAT and 2 for INNER.DAT. For
   example, i = 256 with seed 1 gives 3328 + 1 + 1 = 3330, whose low byte is 02h. */
static uint8_t pattern(uint32_t seed, uint32_t i) {
    return (uint8_t)(i * 13 + (i >> 8) + seed);
}

/* The first offset in [from, to) where the buffer differs from the file's pattern, or to. */
static uint32_t first_difference(const uint8_t* bytes, uint32_t seed, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i)
        if (bytes[i - from] != pattern(seed, i)) return i;
    return to;
}

static void check_two_sector_file(void) {
    const int fd = open("cdrom:\\TWO.DAT;1", FILE_READ);
    check("open TWO.DAT gives a descriptor above the console's", 1, fd >= 2, NULL);
    check("first read", SECTOR, (uint32_t)read(fd, buffer, SECTOR), NULL);
    check("first sector's bytes", SECTOR, first_difference(buffer, 1, 0, SECTOR), NULL);
    /* Prefilling with EEh keeps leftover first-sector bytes from passing the second check. */
    memset(buffer, 0xEE, SECTOR);
    check("second read, to the end of the last sector", SECTOR, (uint32_t)read(fd, buffer, SECTOR),
          NULL);
    check("second sector's bytes", TWO_SIZE, first_difference(buffer, 1, SECTOR, TWO_SIZE), NULL);
    check("the sector after the file's end", 0, buffer[TWO_SIZE - SECTOR], NULL);
    check("read past the end", (uint32_t)-1, (uint32_t)read(fd, buffer, SECTOR), NULL);
    check("read past the end: _get_error", ERROR_BAD_POSITION, (uint32_t)_get_error(fd), NULL);

    check("lseek to 1000", 1000, (uint32_t)lseek(fd, 1000, SEEK_SET), NULL);
    check("read 100 bytes inside the first sector", 100, (uint32_t)read(fd, buffer, 100), NULL);
    check("bytes 1000-1099", 1100, first_difference(buffer, 1, 1000, 1100), NULL);
    /* 3000 - 48 gives 2952. The 1000-byte read then ends at 3952, still inside the last sector, so
       the full count is returned; only the 48 file bytes are compared. */
    check("lseek 48 before the end", TWO_SIZE - 48, (uint32_t)lseek(fd, -48, SEEK_END), NULL);
    check("read across the sector boundary", 1000, (uint32_t)read(fd, buffer, 1000), NULL);
    check("bytes from 2952", TWO_SIZE, first_difference(buffer, 1, TWO_SIZE - 48, TWO_SIZE), NULL);
    check("lseek before the start", (uint32_t)-1, (uint32_t)lseek(fd, -1, SEEK_SET), NULL);
    /* close answers the descriptor it closed. */
    check("close", (uint32_t)fd, (uint32_t)close(fd), NULL);
    check("read after close", (uint32_t)-1, (uint32_t)read(fd, buffer, SECTOR), NULL);
}

static void check_directories_and_names(void) {
    /* Opens with no leading backslash, lower case and no ";1" version, inside a subdirectory. */
    const int fd = open("cdrom:data\\inner.dat", FILE_READ);
    check("open a lower-case name without version in a directory", 1, fd >= 2, NULL);
    check("read it", SECTOR, (uint32_t)read(fd, buffer, SECTOR), NULL);
    check("its bytes", INNER_SIZE, first_difference(buffer, 2, 0, INNER_SIZE), NULL);
    close(fd);

    /* Four ways to miss: an absent file, an absent directory, a directory opened as a file, and a
       wrong version number. */
    static const char* const missing[] = {"cdrom:\\MISSING.DAT;1", "cdrom:\\NODIR\\TWO.DAT",
                                          "cdrom:\\DATA", "cdrom:\\TWO.DAT;2"};
    for (size_t i = 0; i < sizeof missing / sizeof missing[0]; ++i) {
        check(missing[i], (uint32_t)-1, (uint32_t)open(missing[i], FILE_READ), " open");
        check(missing[i], ERROR_NOT_FOUND, (uint32_t)_get_errno(), " _get_errno");
    }
}

/* Prints "entry NAME SIZE" per root entry (the disc maker's listing must match), checks
   that each file starts where CdReadSector finds its first bytes, and counts the entries
   a wildcard pattern selects. */
static void check_listing(void) {
    DirectoryEntry entry;
    /* Room for the ten digits of a 32-bit size plus the terminator. */
    char digits[12];
    uint32_t entries = 0;
    /* firstfile and nextfile answer the entry pointer they were given, or null once no entry is
       left. */
    for (DirectoryEntry* at = firstfile("cdrom:\\*", &entry); at; at = nextfile(&entry)) {
        ++entries;
        print_text("entry ");
        print_text(entry.name);
        print_text(" ");
        print_text(decimal_text(digits, entry.size));
        print_text("\n");
        if (strcmp(entry.name, "TWO.DAT;1") == 0) {
            /* CdReadSector answers 1 here for the one sector read into buffer. */
            check("TWO.DAT's first sector by CdReadSector", 1,
                  (uint32_t)CdReadSector(1, (int)entry.first_sector, buffer), NULL);
            check("holds its bytes", SECTOR, first_difference(buffer, 1, 0, SECTOR), NULL);
            check("CdGetLbn agrees", entry.first_sector, (uint32_t)CdGetLbn("\\TWO.DAT;1"), NULL);
        }
        if (strcmp(entry.name, "DATA") == 0)
            check("DATA is a directory", DIRECTORY_FLAG, entry.attributes & DIRECTORY_FLAG, NULL);
    }
    check("root entries", 5, entries, NULL);

    uint32_t matched = 0;
    for (DirectoryEntry* at = firstfile("cdrom:\\T?O.*", &entry); at; at = nextfile(&entry))
        matched += strcmp(entry.name, "TWO.DAT;1") == 0 ? 1 : 100;
    check("T?O.* selects TWO.DAT alone", 1, matched, NULL);
    check("a directory's listing", (uint32_t)&entry,
          (uint32_t)firstfile("cdrom:\\DATA\\*.DAT", &entry), NULL);
    check("names INNER.DAT", 0, (uint32_t)strcmp(entry.name, "INNER.DAT;1"), NULL);
    check("and ends there", 0, (uint32_t)nextfile(&entry), NULL);
    check("no match", 0, (uint32_t)firstfile("cdrom:\\Z*", &entry), NULL);
    firstfile("cdrom:\\*.XYZ", &entry);
    /* Per the check, the '*' swallows the rest of the name including the extension, so the first
       root entry after the start, CHILD.EXE, matches. */
    check("'*' takes the rest of the name: *.XYZ matches CHILD.EXE", 0,
          (uint32_t)strcmp(entry.name, "CHILD.EXE;1"), NULL);
}

/* The program keeps the drive's interrupts enabled; the kernel's traffic must neither
   reach I_STAT nor change the enable register or the bank index. */
static void check_interrupts_kept_out(void) {
    /* Acknowledges every flag in bank 1 and clears the drive's I_STAT bit, so only traffic from
       the kernel's reads can set them again. */
    io_write8(CD_STATUS, 1);
    io_write8(CD_INTERRUPT, 0x1F); /* acknowledge */
    io_write8(CD_STATUS, 0);
    io_write32(I_STAT, ~IRQ_CDROM);
    const int fd = open("cdrom:\\ONE.TXT;1", FILE_READ);
    read(fd, buffer, SECTOR);
    close(fd);
    check("no CD-ROM interrupt from the kernel's reads", 0, io_read32(I_STAT) & IRQ_CDROM, NULL);
    check("bank index kept", 0, io_read8(CD_STATUS) & 3, NULL);
    check("enable register kept", 0xFF, io_read8(CD_INTERRUPT), NULL);
    io_write8(CD_STATUS, 1);
    check("nothing left presented", 0xE0, io_read8(CD_INTERRUPT), NULL);
    io_write8(CD_STATUS, 0);
}

/* Writes 1Fh to the enable register in bank 1, which is the value the bank-0 read in
   check_interrupts_kept_out expects back. */
static void enable_cd_interrupts(void) {
    io_write8(CD_STATUS, 1);
    io_write8(0x1F801802u, 0x1F);
    io_write8(CD_STATUS, 0);
}

/* Filled with A5h and then named as the child's BSS, so sixteen zero words show that Exec cleared
   it. */
static uint32_t bss_probe[16];

static void check_load_and_exec(void) {
    ExecHeader header;
    check("LoadTest gives the entry point", CHILD_BASE, LoadTest("cdrom:\\CHILD.EXE;1", &header),
          NULL);
    check("LoadTest of a missing file", 0, LoadTest("cdrom:\\NONE.EXE", &header), NULL);
    check("Load", 1, (uint32_t)Load("cdrom:\\CHILD.EXE;1", &header), NULL);

    memset(bss_probe, 0xA5, sizeof bss_probe);
    /* These header fields are set after Load and before Exec, and Exec takes the stack and BSS
       from them. */
    header.bss_address = (uint32_t)bss_probe;
    header.bss_size = sizeof bss_probe;
    header.stack_base = CHILD_STACK_BASE;
    header.stack_offset = CHILD_STACK_OFFSET;
    /* Reset so the count shows exactly one run, since the child adds one each time it runs under
       Exec. */
    CHILD_MAILBOX[MAIL_RUNS] = 0;
    check("Exec returns 1 when the program returns", 1, (uint32_t)Exec(&header, EXEC_A0, EXEC_A1),
          NULL);
    check("the program ran once", 1, CHILD_MAILBOX[MAIL_RUNS], NULL);
    check("a0 at its entry", EXEC_A0, CHILD_MAILBOX[MAIL_A0], NULL);
    check("a1 at its entry", EXEC_A1, CHILD_MAILBOX[MAIL_A1], NULL);
    check("sp at its entry: stack base + offset", CHILD_STACK_BASE + CHILD_STACK_OFFSET,
          CHILD_MAILBOX[MAIL_SP], NULL);
    uint32_t cleared = 0;
    for (size_t i = 0; i < sizeof bss_probe / sizeof bss_probe[0]; ++i)
        cleared += bss_probe[i] == 0;
    check("BSS cleared", 16, cleared, NULL);
    check("caller's sp saved in the header", 1, header.saved_sp != 0, NULL);
}

int main(void) {
    /* The drive's interrupts are enabled first, so check_interrupts_kept_out tests the kernel
       against a program that keeps them on. */
    enable_cd_interrupts();
    check_two_sector_file();
    check_directories_and_names();
    check_listing();
    check_interrupts_kept_out();
    check_load_and_exec();

    /* The tally passes through the mailbox because LoadExec hands control to the child, which adds
       it to its own and closes the test. */
    CHILD_MAILBOX[MAIL_PASSED] = checks_passed;
    CHILD_MAILBOX[MAIL_FAILED] = checks_failed;
    LoadExec("cdrom:\\CHILD.EXE;1", CHILD_LOADEXEC_STACK, 0);
}
