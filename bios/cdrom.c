/* The kernel's own use of the CD-ROM drive, for the cdrom: file device, the loader and the
   A-table CD functions. It drives the controller by polling, with every interrupt source
   masked at the controller, so that a game's CD-ROM handler never sees this traffic; the
   drive is left paused, with the game's mode untouched (the kernel never sends Setmode:
   it takes 2,048-byte and whole 2,340-byte sectors alike) and its interrupt enable and
   register bank restored. */
#include "kernel.h"

#define CD_STATUS 0x1F801800u    /* read: status; write: bank index */
#define CD_COMMAND 0x1F801801u   /* write, bank 0: command; read: next response byte */
#define CD_DATA 0x1F801802u      /* read: data FIFO; write: parameter (0), enable (1) */
#define CD_INTERRUPT 0x1F801803u /* read: enable (0), flags (1); write: request (0), ack (1) */

#define STATUS_BANK 0x03u
#define STATUS_DATA_WAITING 0x40u
#define ENABLE_BITS 0x1Fu
#define INT_TYPE 0x07u
#define ACKNOWLEDGE_ALL 0x1Fu
#define REQUEST_LOAD 0x80u

#define INT1_DATA 1u
#define INT2_COMPLETE 2u
#define INT3_ACKNOWLEDGED 3u
#define INT5_ERROR 5u

#define COMMAND_GETSTAT 0x01u
#define COMMAND_SETLOC 0x02u
#define COMMAND_READN 0x06u
#define COMMAND_PAUSE 0x09u

/* User data of a Mode 2 Form 1 sector; a whole-sector read starts 12 bytes earlier, at the
   header. */
#define WHOLE_SECTOR_SIZE 2340u
#define WHOLE_SECTOR_DATA 12u

/* A sector takes 1/75 s at single speed (451,584 cycles) and Pause completes after about
   100,000; a poll is over ten cycles, so this bound outlasts several sector periods. */
#define POLL_LIMIT 1000000u

static void select_bank(uint32_t bank) {
    IO8(CD_STATUS) = bank;
}

static void acknowledge_all(void) {
    select_bank(1);
    IO8(CD_INTERRUPT) = ACKNOWLEDGE_ALL;
}

/* Waits until the drive presents the wanted interrupt type and leaves it unacknowledged.
   Any other type meanwhile (a second response the game left pending) is acknowledged and
   passed over; an error or the poll limit gives 0. */
static int await_interrupt(uint32_t wanted) {
    select_bank(1);
    for (uint32_t poll = 0; poll < POLL_LIMIT; ++poll) {
        const uint32_t presented = IO8(CD_INTERRUPT) & INT_TYPE;
        if (!presented) continue;
        if (presented == wanted) return 1;
        IO8(CD_INTERRUPT) = ACKNOWLEDGE_ALL;
        if (presented == INT5_ERROR) return 0;
    }
    return 0;
}

/* Sends a command with its parameters and waits for its first response, which stays
   unacknowledged so that its bytes can be read. */
static int send_command(uint32_t code, const uint8_t* parameters, uint32_t count) {
    select_bank(0);
    for (uint32_t i = 0; i < count; ++i)
        IO8(CD_DATA) = parameters[i];
    IO8(CD_COMMAND) = code;
    return await_interrupt(INT3_ACKNOWLEDGED);
}

static int command(uint32_t code, const uint8_t* parameters, uint32_t count) {
    const int answered = send_command(code, parameters, count);
    acknowledge_all();
    return answered;
}

/* Masks the controller's interrupt sources and clears what it presents; returns what
   end_session puts back (bank in bits 0-1, enable in bits 8-12). */
static uint32_t begin_session(void) {
    const uint32_t bank = IO8(CD_STATUS) & STATUS_BANK;
    select_bank(0);
    const uint32_t enable = IO8(CD_INTERRUPT) & ENABLE_BITS;
    select_bank(1);
    IO8(CD_DATA) = 0;
    acknowledge_all();
    return bank | enable << 8;
}

/* Nothing of the session stays presented or in the data FIFO when the enable returns. */
static void end_session(uint32_t saved) {
    select_bank(0);
    IO8(CD_INTERRUPT) = 0;
    acknowledge_all();
    IO8(CD_DATA) = (saved >> 8) & ENABLE_BITS;
    select_bank(saved & STATUS_BANK);
}

static uint8_t to_bcd(uint32_t value) {
    return (uint8_t)((value / 10) << 4 | value % 10);
}

/* The sector the drive just announced, as the data FIFO hands it out. */
static uint8_t fifo_sector[WHOLE_SECTOR_SIZE];

/* Loads the announced sector into the data FIFO and copies its 2,048 bytes of user data;
   0 when the drive had no valid sector to load. */
static int take_sector(uint8_t* destination) {
    select_bank(0);
    IO8(CD_INTERRUPT) = 0;
    IO8(CD_INTERRUPT) = REQUEST_LOAD;
    uint32_t length = 0;
    while ((IO8(CD_STATUS) & STATUS_DATA_WAITING) && length < WHOLE_SECTOR_SIZE)
        fifo_sector[length++] = IO8(CD_DATA);
    if (length != CD_SECTOR_SIZE && length != WHOLE_SECTOR_SIZE) return 0;
    memcpy(destination, fifo_sector + (length == WHOLE_SECTOR_SIZE ? WHOLE_SECTOR_DATA : 0),
           CD_SECTOR_SIZE);
    return 1;
}

int cd_read_sectors(uint32_t lba, uint32_t count, void* destination) {
    const uint32_t saved = begin_session();
    const uint32_t address = lba + CD_LEAD_IN_SECTORS;
    const uint8_t location[3] = {to_bcd(address / 4500), to_bcd(address / 75 % 60),
                                 to_bcd(address % 75)};
    int ok = command(COMMAND_SETLOC, location, 3) && command(COMMAND_READN, 0, 0);
    for (uint32_t i = 0; ok && i < count; ++i) {
        ok = await_interrupt(INT1_DATA) && take_sector((uint8_t*)destination + i * CD_SECTOR_SIZE);
        acknowledge_all();
    }
    if (command(COMMAND_PAUSE, 0, 0)) {
        await_interrupt(INT2_COMPLETE);
        acknowledge_all();
    }
    end_session(saved);
    return ok;
}

/* The last sector read through cd_sector, for the directory walks and partial reads. */
static uint8_t cached_sector[CD_SECTOR_SIZE];
static uint32_t cached_lba;
static int cache_valid;

const uint8_t* cd_sector(uint32_t lba) {
    if (cache_valid && cached_lba == lba) return cached_sector;
    cache_valid = cd_read_sectors(lba, 1, cached_sector);
    cached_lba = lba;
    return cache_valid ? cached_sector : NULL;
}

/* A(A5h) CdReadSector(count, lba, buffer): synchronous; the count, or -1. */
int CdReadSector(int count, uint32_t lba, void* buffer) {
    if (count < 0) return -1;
    return cd_read_sectors(lba, (uint32_t)count, buffer) ? count : -1;
}

/* A(A6h) CdGetStatus(): the drive's status byte from Getstat, or -1. */
int CdGetStatus(void) {
    const uint32_t saved = begin_session();
    int status = -1;
    if (send_command(COMMAND_GETSTAT, 0, 0)) {
        select_bank(0);
        status = IO8(CD_COMMAND);
    }
    end_session(saved);
    return status;
}
