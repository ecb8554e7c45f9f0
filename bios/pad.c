/* Pads through the controller port, polled by the kernel on every vertical blank into
   the buffers a program gives InitPAD (or the kernel's own for PAD_init/PAD_dr), and
   memory cards, which answer as an empty slot.

   Buffer layout per port: status (0x00 ok, 0xFF no answer), the pad's ID byte (0x41 for a
   digital pad), then the data bytes the pad sends (buttons, active low). The status byte
   is written on every poll: programs wait for it to change. */
#include "kernel.h"

#define JOY_DATA 0x1F801040u
#define JOY_STAT 0x1F801044u
#define JOY_MODE 0x1F801048u
#define JOY_CTRL 0x1F80104Au
#define JOY_BAUD 0x1F80104Eu

#define STAT_RX_READY 0x0002u
#define CTRL_TX_ENABLE 0x0001u
#define CTRL_SELECT 0x0002u
#define CTRL_ACKNOWLEDGE 0x0010u
#define CTRL_ACK_IRQ 0x1000u
#define CTRL_PORT_2 0x2000u

#define PAD_BUFFER_SIZE 0x22
#define PAD_MAX_DATA 0x20
#define PAD_STATUS_OK 0x00
#define PAD_STATUS_NONE 0xFF
#define PAD_ACCESS 0x01
#define PAD_READ 0x42
#define PAD_ID_TAIL 0x5A
#define PAD_ID_DIGITAL 0x41

/* Loop rounds that cover about 100 us, well past the pad's acknowledge after a byte. */
#define WAIT_ROUNDS 400

static uint8_t* pad_buffer[2];
static uint8_t pad_enable;
static uint8_t pads_started;
static uint8_t port_ready;

/* PAD_init's buffers and the word it keeps up to date. */
static uint8_t simple_buffer[2][PAD_BUFFER_SIZE];
static uint32_t* pad_dr_destination;

static uint8_t card_last_port;

int pads_running(void) {
    return pads_started;
}

static void fill(uint8_t* bytes, uint32_t count, uint8_t value) {
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = value;
}

void InitPAD(uint8_t* buffer1, int size1, uint8_t* buffer2, int size2) {
    pad_buffer[0] = buffer1;
    pad_buffer[1] = buffer2;
    if (buffer1) fill(buffer1, size1, 0);
    if (buffer2) fill(buffer2, size2, 0);
    pad_enable = 1;
    pad_dr_destination = 0; /* the program's own buffers end PAD_init's word */
}

void StartPAD(void) {
    enqueue_pad_handler();
    pads_started = 1;
    IO(I_MASK) |= 1u << IRQ_VBLANK;
}

void StopPAD(void) {
    dequeue_pad_handler();
    pads_started = 0;
}

int PAD_init(uint32_t type, uint32_t* destination) {
    if (type != 0x20000000u && type != 0x20000001u) return 0;
    InitPAD(simple_buffer[0], PAD_BUFFER_SIZE, simple_buffer[1], PAD_BUFFER_SIZE);
    pad_dr_destination = destination;
    StartPAD();
    return 2;
}

/* One port's half of PAD_dr: the two button bytes, the first in the upper half. */
static uint32_t pad_buttons(const uint8_t* buffer) {
    if (buffer[0] != PAD_STATUS_OK || buffer[1] != PAD_ID_DIGITAL) return 0xFFFF;
    return (uint32_t)buffer[2] << 8 | buffer[3];
}

uint32_t PAD_dr(void) {
    return pad_buttons(simple_buffer[0]) | pad_buttons(simple_buffer[1]) << 16;
}

void set_pad_enable(int enable) {
    pad_enable = enable != 0;
}

static int wait_acknowledge(uint32_t control) {
    for (uint32_t round = 0; round < WAIT_ROUNDS; ++round) {
        if (IO(I_STAT) & (1u << IRQ_PAD)) {
            IO(I_STAT) = ~(1u << IRQ_PAD); /* I_STAT first, then the port */
            IO16(JOY_CTRL) = control | CTRL_ACKNOWLEDGE;
            return 1;
        }
    }
    return 0;
}

static uint32_t exchange(uint32_t byte) {
    IO8(JOY_DATA) = byte;
    for (uint32_t round = 0; round < WAIT_ROUNDS && !(IO16(JOY_STAT) & STAT_RX_READY); ++round) {}
    return IO8(JOY_DATA);
}

/* Reads one port into buffer; returns the number of bytes written. */
static uint32_t read_port(uint32_t port, uint8_t* buffer) {
    const uint32_t control = CTRL_TX_ENABLE | CTRL_SELECT | CTRL_ACK_IRQ | (port ? CTRL_PORT_2 : 0);
    IO16(JOY_CTRL) = control | CTRL_ACKNOWLEDGE;
    exchange(PAD_ACCESS);
    if (!wait_acknowledge(control)) return 0;
    const uint32_t id = exchange(PAD_READ);
    if (!wait_acknowledge(control)) return 0;
    if (exchange(0) != PAD_ID_TAIL) return 0;
    uint32_t count = 2 * (id & 0xF);
    if (count == 0 || count > PAD_MAX_DATA) count = PAD_MAX_DATA;
    buffer[1] = id;
    for (uint32_t i = 0; i < count; ++i) {
        if (!wait_acknowledge(control)) return 0;
        buffer[2 + i] = exchange(0);
    }
    return 2 + count;
}

static void poll_port(uint32_t port, uint8_t* buffer) {
    const uint32_t length = read_port(port, buffer);
    IO16(JOY_CTRL) = 0;
    if (length) {
        buffer[0] = PAD_STATUS_OK;
    } else {
        buffer[0] = PAD_STATUS_NONE;
        buffer[1] = PAD_STATUS_NONE;
    }
}

void poll_pads(void) {
    if (!pad_enable) return;
    if (!port_ready) {
        IO16(JOY_MODE) = 0x000D; /* 8 data bits, baud factor 1 */
        IO16(JOY_BAUD) = 0x0088; /* about 250 kHz */
        port_ready = 1;
    }
    for (uint32_t port = 0; port < 2; ++port)
        if (pad_buffer[port]) poll_port(port, pad_buffer[port]);
    if (pad_dr_destination) *pad_dr_destination = PAD_dr();
}

/* Memory cards: no card is ever inserted. Requests end at once with a timeout, the
   status an empty slot gives, delivered as the events the card functions promise. */
#define CARD_STATUS_NO_CARD 0x11
#define CARD_LAST_SECTOR 0x400

void InitCARD(int enable_pads) {
    pad_enable = enable_pads != 0;
}

/* _card_info, _card_load and card_write_test: the high-level and the low-level event. */
int _card_info(int port) {
    card_last_port = port & 0x10;
    DeliverEvent(EV_CLASS_CARD_HIGH, EV_SPEC_TIMEOUT);
    DeliverEvent(EV_CLASS_CARD, EV_SPEC_TIMEOUT);
    return 1;
}

/* _card_read and _card_write: a sector past the card's end is refused. */
int _card_read(int port, uint32_t sector) {
    if (sector > CARD_LAST_SECTOR) return 0;
    card_last_port = port & 0x10;
    DeliverEvent(EV_CLASS_CARD, EV_SPEC_TIMEOUT);
    return 1;
}

int _card_status(void) {
    return CARD_STATUS_NO_CARD;
}

int _card_chan(void) {
    return card_last_port;
}
