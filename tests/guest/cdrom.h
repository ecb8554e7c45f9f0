/* The CD-ROM drive driven the way a game's CD library drives it: commands and their
   parameters through the register banks at 0x1F801800-0x1F801803, every answer taken by
   the interrupt handler (cd_interrupt, for I_STAT bit 2), and each data sector moved into
   RAM by DMA channel 3 from inside the handler as its INT1 arrives.

   The program's handle_interrupt(), which irq_entry.S calls for every interrupt, calls
   cd_interrupt() when I_STAT bit 2 is set. */
#ifndef QUILLON_CDROM_H
#define QUILLON_CDROM_H

#include "guest.h"

#define IRQ_CDROM 0x004u

/* Command codes. */
#define CD_GETSTAT 0x01u
#define CD_SETLOC 0x02u
#define CD_READN 0x06u
#define CD_PAUSE 0x09u
#define CD_SETFILTER 0x0Du
#define CD_SETMODE 0x0Eu
#define CD_GETLOCP 0x11u
#define CD_GETTN 0x13u
#define CD_GETID 0x1Au

/* Setmode bits. */
#define CD_MODE_XA_FILTER 0x08u
#define CD_MODE_XA_ADPCM 0x40u
#define CD_MODE_DOUBLE_SPEED 0x80u

#define CD_SECTOR_SIZE 2048u

/* One answer of the drive: its INT type (0 = none arrived) and its bytes. */
typedef struct {
    uint32_t type;
    uint32_t length;
    uint8_t bytes[16];
} CdAnswer;

/* What one read saw. */
typedef struct {
    CdAnswer setloc, setmode, readn, pause, pause_done;
    uint32_t sectors;      /* sectors moved into RAM */
    uint32_t wrong_status; /* INT1s whose status byte was not 0x22 (reading) */
    uint32_t not_loaded;   /* INT1s after which the request left the data FIFO empty */
    uint32_t left_in_fifo; /* sectors whose DMA left bytes in the data FIFO */
    bool timed_out;        /* the sectors did not all arrive in time */
} CdRead;

/* Installs irq_entry at the exception vector, clears whatever the drive still flags and
   enables the CD-ROM interrupt (I_MASK bit 2, SR bits 0 and 10). */
void cd_init(void);
/* Sends a command with its parameter bytes and waits for the first answer (INT3, or INT5
   for an error); an answer of type 0 means none came in time. */
CdAnswer cd_command(uint32_t command, const uint8_t* parameters, uint32_t count);
/* Waits for the second answer (INT2, or INT5) of the last command. */
CdAnswer cd_second_answer(void);
/* Reads `count` data sectors from lba on, in the given mode, into destination
   (count x 2,048 bytes): Setloc, Setmode, ReadN, one DMA per INT1, then Pause. */
CdRead cd_read(uint32_t lba, uint32_t count, uint32_t mode, void* destination);
/* For the program's handle_interrupt(). */
void cd_interrupt(void);

/* ISO9660: the volume descriptor's sector and where it gives the root directory. */
#define CD_VOLUME_DESCRIPTOR_LBA 16u
#define CD_ROOT_EXTENT 158u
#define CD_ROOT_LENGTH 166u

/* A little-endian word of an ISO9660 record. */
uint32_t cd_little32(const uint8_t* at);

typedef struct {
    uint32_t extent; /* first sector */
    uint32_t size;   /* bytes */
} CdFile;

/* The record of file `name` (its ";1" is not given) in a directory of `length` bytes read
   into memory, or size 0 when the directory does not list it. */
CdFile cd_find_file(const uint8_t* directory, uint32_t length, const char* name);

/* From irq_entry.S and guest_lib.S. */
void irq_entry(void);
void install_exception_handler(void (*handler)(void));

#endif
