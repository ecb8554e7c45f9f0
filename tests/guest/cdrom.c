/* The CD-ROM drive through its registers and its interrupt (see cdrom.h). */
#include "cdrom.h"

#include "graphics.h" /* DMA register addresses and CHCR bits */

/* The four registers; what they do depends on the index written to the first one. */
#define CD_STATUS 0x1F801800u    /* read: status; write: index */
#define CD_COMMAND 0x1F801801u   /* index 0 write: command; read: next answer byte */
#define CD_PARAMETER 0x1F801802u /* index 0 write: parameter byte; index 1: interrupt enable */
#define CD_REQUEST 0x1F801803u   /* index 0 write: request register */
#define CD_FLAGS 0x1F801803u     /* index 1: read the INT type, write to acknowledge */

#define STATUS_INDEX 0x03u
#define STATUS_ANSWER 0x20u /* answer bytes left */
#define STATUS_DATA 0x40u   /* data FIFO not empty */
#define FLAGS_TYPE 0x07u
#define ACKNOWLEDGE_ALL 0x1Fu
#define CLEAR_PARAMETERS 0x40u
#define REQUEST_SECTOR 0x80u
#define STAT_READING 0x22u

#define DMA_CDROM 3u
#define DMA_ENABLE_CDROM 0x00008000u /* DPCR bit 15 */
#define SECTOR_WORDS (CD_SECTOR_SIZE / 4u)
#define ADDRESS_MASK 0x00FFFFFFu

#define SR_IEC 0x00000001u
#define SR_IM_HARDWARE 0x00000400u

/* Frames to wait for an answer: far longer than the longest second-answer delay. */
#define ANSWER_FRAMES 30u

/* Written by the handler only: the latest answer of each INT type and how many of that
   type have come. The main line keeps its own copy of the counts to see what is new. */
static CdAnswer answers[8];
static volatile uint32_t answer_count[8];
static uint32_t seen_count[8];

/* The read in progress; sectors_wanted 0 means none, and INT1s are only acknowledged. */
static uint8_t* volatile destination;
static volatile uint32_t sectors_wanted;
static volatile uint32_t sectors_moved, sectors_not_loaded, wrong_status, left_in_fifo;

static uint32_t read_sr(void) {
    uint32_t value;
    __asm__ volatile("mfc0 %0, $12\n\tnop" : "=r"(value));
    return value;
}

static void write_sr(uint32_t value) {
    __asm__ volatile("mtc0 %0, $12\n\tnop\n\tnop" : : "r"(value) : "memory");
}

static void select_index(uint32_t index) {
    io_write8(CD_STATUS, index);
}

static CdAnswer take_answer(uint32_t type) {
    CdAnswer answer = {type, 0, {0}};
    while ((io_read8(CD_STATUS) & STATUS_ANSWER) && answer.length < sizeof answer.bytes)
        answer.bytes[answer.length++] = (uint8_t)io_read8(CD_COMMAND);
    return answer;
}

/* INT1: a data sector is waiting. Ask for it in the data FIFO, then let DMA channel 3
   move its 2,048 bytes (one block of 512 words) to the destination. */
static void take_sector(uint32_t status) {
    if (status != STAT_READING) ++wrong_status;
    if (sectors_moved + sectors_not_loaded >= sectors_wanted) return;
    select_index(0);
    io_write8(CD_REQUEST, REQUEST_SECTOR);
    if (!(io_read8(CD_STATUS) & STATUS_DATA)) {
        ++sectors_not_loaded;
        return;
    }
    io_write32(DMA_MADR(DMA_CDROM), (uint32_t)destination & ADDRESS_MASK);
    io_write32(DMA_BCR(DMA_CDROM), 1u << 16 | SECTOR_WORDS);
    io_write32(DMA_CHCR(DMA_CDROM), CHCR_START | CHCR_TRIGGER);
    while (io_read32(DMA_CHCR(DMA_CDROM)) & CHCR_START) {}
    if (io_read8(CD_STATUS) & STATUS_DATA) ++left_in_fifo;
    destination += CD_SECTOR_SIZE;
    ++sectors_moved;
}

/* I_STAT is acknowledged first, so that an answer the drive presents while this runs
   raises the interrupt again; the loop takes answers until the drive flags none. The
   main line may be between writing the index and a parameter: the index is put back. */
void cd_interrupt(void) {
    io_write32(I_STAT, ~IRQ_CDROM);
    const uint32_t index = io_read8(CD_STATUS) & STATUS_INDEX;
    for (;;) {
        select_index(1);
        const uint32_t type = io_read8(CD_FLAGS) & FLAGS_TYPE;
        if (type == 0) break;
        const CdAnswer answer = take_answer(type);
        io_write8(CD_FLAGS, ACKNOWLEDGE_ALL);
        if (type == 1) {
            take_sector(answer.bytes[0]);
        } else {
            answers[type] = answer;
            ++answer_count[type];
        }
    }
    select_index(index);
}

void cd_init(void) {
    install_exception_handler(irq_entry);
    io_write32(DPCR, io_read32(DPCR) | DMA_ENABLE_CDROM);
    select_index(1);
    io_write8(CD_PARAMETER, ACKNOWLEDGE_ALL); /* interrupt enable: every type */
    io_write8(CD_FLAGS, ACKNOWLEDGE_ALL | CLEAR_PARAMETERS);
    select_index(0);
    io_write8(CD_REQUEST, 0); /* empty the data FIFO */
    io_write32(I_STAT, ~IRQ_CDROM);
    io_write32(I_MASK, io_read32(I_MASK) | IRQ_CDROM);
    write_sr(read_sr() | SR_IEC | SR_IM_HARDWARE);
}

/* Counts vertical blanks (I_STAT bit 0, polled) as the clock of every wait. */
static bool frame_passed(void) {
    if (!(io_read32(I_STAT) & IRQ_VBLANK)) return false;
    io_write32(I_STAT, ~IRQ_VBLANK);
    return true;
}

/* The first new answer of one of the given types, or type 0 after ANSWER_FRAMES. */
static CdAnswer wait_answer(uint32_t types) {
    for (uint32_t frames = 0; frames < ANSWER_FRAMES; frames += frame_passed()) {
        for (uint32_t type = 0; type < 8; ++type) {
            if (!(types & 1u << type) || answer_count[type] == seen_count[type]) continue;
            memory_barrier();
            seen_count[type] = answer_count[type];
            return answers[type];
        }
    }
    const CdAnswer none = {0, 0, {0}};
    return none;
}

CdAnswer cd_command(uint32_t command, const uint8_t* parameters, uint32_t count) {
    for (uint32_t type = 0; type < 8; ++type)
        seen_count[type] = answer_count[type];
    select_index(0);
    for (uint32_t i = 0; i < count; ++i)
        io_write8(CD_PARAMETER, parameters[i]);
    io_write8(CD_COMMAND, command);
    return wait_answer(1u << 3 | 1u << 5);
}

CdAnswer cd_second_answer(void) {
    return wait_answer(1u << 2 | 1u << 5);
}

static uint8_t bcd(uint32_t value) {
    return (uint8_t)(value / 10 << 4 | value % 10);
}

CdRead cd_read(uint32_t lba, uint32_t count, uint32_t mode, void* to) {
    CdRead read;
    memset(&read, 0, sizeof read);
    const uint32_t address = lba + 150; /* LBA 0 is 00:02:00 */
    const uint8_t where[3] = {bcd(address / 4500), bcd(address / 75 % 60), bcd(address % 75)};
    read.setloc = cd_command(CD_SETLOC, where, 3);
    const uint8_t mode_byte = (uint8_t)mode;
    read.setmode = cd_command(CD_SETMODE, &mode_byte, 1);

    destination = to;
    sectors_moved = sectors_not_loaded = wrong_status = left_in_fifo = 0;
    sectors_wanted = count;
    memory_barrier();
    read.readn = cd_command(CD_READN, NULL, 0);
    /* At single speed a sector comes every 0.8 frames: twice that is ample. */
    const uint32_t limit = 2 * count + ANSWER_FRAMES;
    uint32_t frames = 0;
    while (sectors_moved + sectors_not_loaded < count && frames < limit)
        frames += frame_passed();
    read.timed_out = frames >= limit;
    read.pause = cd_command(CD_PAUSE, NULL, 0);
    read.pause_done = cd_second_answer();
    sectors_wanted = 0;
    memory_barrier();

    read.sectors = sectors_moved;
    read.not_loaded = sectors_not_loaded;
    read.wrong_status = wrong_status;
    read.left_in_fifo = left_in_fifo;
    return read;
}

uint32_t cd_little32(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | (uint32_t)at[3] << 24;
}

/* Whether a directory record's identifier is name followed by ";1". */
static bool names_file(const uint8_t* record, const char* name) {
    const uint32_t length = record[32];
    const char* identifier = (const char*)record + 33;
    uint32_t i = 0;
    for (; name[i]; ++i)
        if (i >= length || identifier[i] != name[i]) return false;
    return length == i + 2 && identifier[i] == ';' && identifier[i + 1] == '1';
}

/* Records do not cross sector ends: a zero length byte ends a sector's records. */
CdFile cd_find_file(const uint8_t* directory, uint32_t length, const char* name) {
    for (uint32_t sector = 0; sector < length; sector += CD_SECTOR_SIZE)
        for (uint32_t at = sector; at < sector + CD_SECTOR_SIZE && directory[at] != 0;
             at += directory[at])
            if (names_file(directory + at, name)) {
                const CdFile found = {cd_little32(directory + at + 2),
                                      cd_little32(directory + at + 10)};
                return found;
            }
    const CdFile missing = {0, 0};
    return missing;
}
