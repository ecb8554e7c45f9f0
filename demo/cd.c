/* The CD-ROM drive as a game's CD library drives it, with the kernel owning the exception
   vector: the drive's interrupt is taken by an element of the kernel's priority chain 0,
   which checks I_STAT bit 2, takes every answer the drive presents, acknowledges it, and
   hands each data sector to the part that is streaming. Commands go out from the main line
   inside a critical section, so that the handler never sees a half-written command. */
#include "demo.h"
#include "graphics.h" /* DMA register addresses and CHCR bits */
#include "kernel.h"

#define IRQ_CDROM 0x004u

/* The four registers; what they do depends on the index written to the first one. */
#define CD_STATUS 0x1F801800u    /* read: status; write: index */
#define CD_COMMAND 0x1F801801u   /* index 0 write: command; read: next answer byte */
#define CD_PARAMETER 0x1F801802u /* index 0 write: parameter byte; index 1: interrupt enable */
#define CD_REQUEST 0x1F801803u   /* index 0 write: request register */
#define CD_FLAGS 0x1F801803u     /* index 1: read the INT type, write to acknowledge */

/* The drive's own audio mixer, in indexes 2 and 3 of the same registers. */
#define CD_AUDIO_LEFT_TO_LEFT 0x1F801802u   /* index 2 */
#define CD_AUDIO_LEFT_TO_RIGHT 0x1F801803u  /* index 2 */
#define CD_AUDIO_RIGHT_TO_RIGHT 0x1F801801u /* index 3 */
#define CD_AUDIO_RIGHT_TO_LEFT 0x1F801802u  /* index 3 */
#define CD_AUDIO_APPLY 0x1F801803u          /* index 3 */
#define CD_AUDIO_FULL 0x80u
#define APPLY_VOLUMES 0x20u

#define STATUS_INDEX 0x03u
#define STATUS_ANSWER 0x20u
#define FLAGS_TYPE 0x07u
#define ACKNOWLEDGE_ALL 0x1Fu
#define CLEAR_PARAMETERS 0x40u
#define REQUEST_SECTOR 0x80u
#define REQUEST_NONE 0x00u

#define INT_DATA 1u
#define INT_COMPLETE 2u
#define INT_ACKNOWLEDGED 3u
#define INT_ERROR 5u

#define DMA_CDROM 3u
#define DMA_ENABLE_CDROM 0x00008000u /* DPCR bit 15 */
#define ADDRESS_MASK 0x00FFFFFFu
#define LEAD_IN_SECTORS 150u /* LBA 0 is 00:02:00 */

/* Frames to wait for an answer: far longer than the slowest one (Pause's second). */
#define ANSWER_FRAMES 30u

/* Answers counted by the handler; the main line waits for a count to move. */
static volatile uint32_t first_answers, second_answers, refusals;
static volatile SectorHandler sector_handler;
/* A command the handler sends when the current one is acknowledged (ReadS after Setloc). */
static volatile uint32_t follow_up;

static void select_index(uint32_t index) {
    io_write8(CD_STATUS, index);
}

static uint8_t bcd(uint32_t value) {
    return (uint8_t)(value / 10 << 4 | value % 10);
}

/* Parameters and command into index 0's registers. */
static void send(uint32_t command, const uint8_t* parameters, uint32_t count) {
    select_index(0);
    for (uint32_t i = 0; i < count; ++i)
        io_write8(CD_PARAMETER, parameters[i]);
    io_write8(CD_COMMAND, command);
}

static void send_setloc(uint32_t sector) {
    const uint32_t address = sector + LEAD_IN_SECTORS;
    const uint8_t where[3] = {bcd(address / 4500), bcd(address / 75 % 60), bcd(address % 75)};
    send(CD_SETLOC, where, 3);
}

/* The answer's bytes are read out so that the next answer starts on its own. */
static void drain_answer(void) {
    while (io_read8(CD_STATUS) & STATUS_ANSWER)
        io_read8(CD_COMMAND);
}

static void take_data_sector(void) {
    const SectorHandler handler = sector_handler;
    if (!handler) return;
    select_index(0);
    io_write8(CD_REQUEST, REQUEST_SECTOR);
    handler();
    io_write8(CD_REQUEST, REQUEST_NONE); /* what the handler left is not wanted */
}

static void take_answer(uint32_t type) {
    switch (type) {
    case INT_DATA: take_data_sector(); break;
    case INT_COMPLETE: ++second_answers; break;
    case INT_ACKNOWLEDGED:
        ++first_answers;
        if (follow_up) {
            const uint32_t command = follow_up;
            follow_up = 0;
            send(command, NULL, 0);
        }
        break;
    default: /* INT5: refused, or an error while reading; whoever waits stops waiting */
        follow_up = 0;
        ++refusals;
        ++first_answers;
        ++second_answers;
        break;
    }
}

/* I_STAT is acknowledged before each look at the flags, so an answer the drive presents
   while this runs (a follow-up command's) raises the line again and is taken by the next
   round or the next interrupt. The main line may be between writing the index and a
   register: the index is put back. */
static int cd_interrupt(void) {
    if (!(io_read32(I_STAT) & io_read32(I_MASK) & IRQ_CDROM)) return 0;
    const uint32_t index = io_read8(CD_STATUS) & STATUS_INDEX;
    for (;;) {
        io_write32(I_STAT, ~IRQ_CDROM);
        select_index(1);
        const uint32_t type = io_read8(CD_FLAGS) & FLAGS_TYPE;
        if (type == 0) break;
        drain_answer();
        select_index(1);
        io_write8(CD_FLAGS, ACKNOWLEDGE_ALL);
        take_answer(type);
    }
    select_index(index);
    return 0;
}

static IntRp cd_element = {0, 0, cd_interrupt, 0};

/* XA audio goes to the SPU as it is: left to left, right to right. */
static void set_audio_mixer(void) {
    select_index(2);
    io_write8(CD_AUDIO_LEFT_TO_LEFT, CD_AUDIO_FULL);
    io_write8(CD_AUDIO_LEFT_TO_RIGHT, 0);
    select_index(3);
    io_write8(CD_AUDIO_RIGHT_TO_RIGHT, CD_AUDIO_FULL);
    io_write8(CD_AUDIO_RIGHT_TO_LEFT, 0);
    io_write8(CD_AUDIO_APPLY, APPLY_VOLUMES);
}

void cd_start(void) {
    EnterCriticalSection();
    set_audio_mixer();
    SysEnqIntRP(0, &cd_element);
    io_write32(DPCR, io_read32(DPCR) | DMA_ENABLE_CDROM);
    select_index(1);
    io_write8(CD_PARAMETER, ACKNOWLEDGE_ALL); /* interrupt enable: every type */
    io_write8(CD_FLAGS, ACKNOWLEDGE_ALL | CLEAR_PARAMETERS);
    select_index(0);
    io_write8(CD_REQUEST, REQUEST_NONE);
    io_write32(I_STAT, ~IRQ_CDROM);
    io_write32(I_MASK, io_read32(I_MASK) | IRQ_CDROM);
    ExitCriticalSection();
}

static int wait_count(const volatile uint32_t* count, uint32_t before) {
    for (uint32_t frames = 0; *count == before; ++frames) {
        if (frames == ANSWER_FRAMES) return 0;
        wait_frame();
    }
    return 1;
}

int cd_command(uint32_t command, const uint8_t* parameters, uint32_t count) {
    EnterCriticalSection();
    const uint32_t before = first_answers;
    const uint32_t refused = refusals;
    send(command, parameters, count);
    ExitCriticalSection();
    return wait_count(&first_answers, before) && refusals == refused;
}

void cd_pause(void) {
    const uint32_t before = second_answers;
    sector_handler = NULL;
    if (cd_command(CD_PAUSE, NULL, 0)) wait_count(&second_answers, before);
}

int cd_stream(uint32_t first_sector, uint32_t mode, uint32_t xa_file, uint32_t xa_channel,
              SectorHandler handler) {
    const uint8_t filter[2] = {(uint8_t)xa_file, (uint8_t)xa_channel};
    const uint8_t mode_byte = (uint8_t)mode;
    if (!cd_command(CD_SETFILTER, filter, 2) || !cd_command(CD_SETMODE, &mode_byte, 1)) return 0;
    EnterCriticalSection();
    const uint32_t before = first_answers;
    sector_handler = handler;
    follow_up = CD_READS;
    send_setloc(first_sector);
    ExitCriticalSection();
    /* Setloc's answer, then ReadS's. */
    return wait_count(&first_answers, before) && wait_count(&first_answers, before + 1);
}

void cd_take_words(void* destination, uint32_t words) {
    memory_barrier();
    io_write32(DMA_MADR(DMA_CDROM), (uint32_t)destination & ADDRESS_MASK);
    io_write32(DMA_BCR(DMA_CDROM), words);
    io_write32(DMA_CHCR(DMA_CDROM), CHCR_START | CHCR_TRIGGER);
    while (io_read32(DMA_CHCR(DMA_CDROM)) & CHCR_START) {}
    memory_barrier();
}

void cd_restart_at(uint32_t sector) {
    follow_up = CD_READS;
    send_setloc(sector);
}
