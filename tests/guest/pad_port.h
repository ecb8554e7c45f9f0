/* The digital pad through the controller port (SIO0), polled by the program itself the
   way a game's own pad code does it: select the port, then exchange 0x01, 0x42, 0x00,
   0x00, 0x00 through the data register, waiting for each reply and for the acknowledge
   interrupt (IRQ7 in I_STAT) after each byte the pad acknowledges. */
#ifndef QUILLON_PAD_PORT_H
#define QUILLON_PAD_PORT_H

#include "guest.h"

/* What one poll saw. */
typedef struct {
    uint32_t select_reply; /* reply to 0x01: 0xFF */
    uint32_t id;           /* the next two replies, first in bits 0-7: 0x5A41 for a pad */
    uint32_t buttons;      /* the last two, low byte first: active-low buttons */
    uint32_t acknowledges; /* IRQ7s seen: 4 for a pad, 0 for an empty port */
} PadPoll;

/* Button bits (active high, after inverting what the pad sends). */
#define PAD_SELECT 0x0001u
#define PAD_START 0x0008u
#define PAD_UP 0x0010u
#define PAD_RIGHT 0x0020u
#define PAD_DOWN 0x0040u
#define PAD_LEFT 0x0080u
#define PAD_L2 0x0100u
#define PAD_R2 0x0200u
#define PAD_L1 0x0400u
#define PAD_R1 0x0800u
#define PAD_TRIANGLE 0x1000u
#define PAD_CIRCLE 0x2000u
#define PAD_CROSS 0x4000u
#define PAD_SQUARE 0x8000u

void pad_init(void);
/* port 0 is the first controller port, 1 the second. */
PadPoll pad_poll(uint32_t port);

/* The control value that selects the port with the acknowledge interrupt on. */
uint32_t port_select_control(uint32_t port);
/* One byte out and its reply in, with the port selected by control; an acknowledge
   interrupt that follows is counted in *acknowledges and cleared. */
uint32_t port_exchange(uint32_t control, uint32_t byte, uint32_t* acknowledges);

#endif
