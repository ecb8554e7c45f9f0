/* Pad polling through the controller port registers (see pad_port.h). */
#include "pad_port.h"

/* Drives the controller port registers. pad_init resets the port and sets its mode and baud.
   port_select_control builds the control value that selects a port with the acknowledge interrupt
   on. port_exchange sends one byte, takes its reply and counts an acknowledge. pad_poll selects
   the port, runs the five-byte exchange and deselects. Both waits in an exchange stop at
   WAIT_LIMIT, so an empty port still returns whatever the data register reads, and it counts no
   acknowledge. */
#define PAD_DATA 0x1F801040u
#define PAD_STATUS 0x1F801044u
#define PAD_MODE 0x1F801048u
#define PAD_CONTROL 0x1F80104Au
#define PAD_BAUD 0x1F80104Eu

#define STATUS_RX_READY 0x0002u
#define CONTROL_TX_ENABLE 0x0001u
#define CONTROL_SELECT 0x0002u
#define CONTROL_ACKNOWLEDGE 0x0010u
#define CONTROL_RESET 0x0040u
#define CONTROL_IRQ_ON_ACK 0x1000u
#define CONTROL_PORT_2 0x2000u

/* Far longer than the 170 cycles after which a pad acknowledges a byte. */
#define WAIT_LIMIT 2000u

void pad_init(void) {
    io_write16(PAD_CONTROL, CONTROL_RESET);
    io_write16(PAD_MODE, 0x000D); /* 8 data bits, baud factor 1 */
    io_write16(PAD_BAUD, 0x0088);
    /* Writing 0 clears the select and transmit bits until a poll writes its own control value. */
    io_write16(PAD_CONTROL, 0);
}

uint32_t port_exchange(uint32_t control, uint32_t byte, uint32_t* acknowledges) {
    io_write8(PAD_DATA, byte);
    uint32_t wait = 0;
    while (!(io_read16(PAD_STATUS) & STATUS_RX_READY) && ++wait < WAIT_LIMIT) {}
    const uint32_t reply = io_read8(PAD_DATA);
    for (wait = 0; wait < WAIT_LIMIT; ++wait) {
        if (io_read32(I_STAT) & IRQ_PAD) {
            /* I_STAT clears the bits written as 0, so this clears only the pad bit. */
            io_write32(I_STAT, ~IRQ_PAD);
            io_write16(PAD_CONTROL, control | CONTROL_ACKNOWLEDGE);
            ++*acknowledges;
            break;
        }
    }
    return reply;
}

uint32_t port_select_control(uint32_t port) {
    return CONTROL_TX_ENABLE | CONTROL_SELECT | CONTROL_IRQ_ON_ACK |
           (port != 0 ? CONTROL_PORT_2 : 0);
}

PadPoll pad_poll(uint32_t port) {
    const uint32_t control = port_select_control(port);
    PadPoll poll = {0, 0, 0, 0};
    uint32_t* acks = &poll.acknowledges;
    io_write16(PAD_CONTROL, control);
    poll.select_reply = port_exchange(control, 0x01, acks);
    poll.id = port_exchange(control, 0x42, acks);
    /* id takes the first reply in bits 0-7 and the second in bits 8-15, so 0x41 then 0x5A gives
       0x5A41. */
    poll.id |= port_exchange(control, 0x00, acks) << 8;
    poll.buttons = port_exchange(control, 0x00, acks);
    poll.buttons |= port_exchange(control, 0x00, acks) << 8;
    io_write16(PAD_CONTROL, 0);
    return poll;
}
