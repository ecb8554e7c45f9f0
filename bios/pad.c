/* Pads through the controller port, polled by the kernel on every vertical blank into
   the buffers a program gives InitPAD (or the kernel's own for PAD_init/PAD_dr), and the
   byte exchange on the port that the pads and the memory cards (card.c) share.

   Buffer layout per port: status (0x00 ok, 0xFF no answer), the pad's ID byte (0x41 for a
   digital pad), then the data bytes the pad sends (buttons, active low). The status byte
   is written on every poll: programs wait for it to change. */
#include "kernel.h"

#define JOY_STAT 0x1F801044u
#define JOY_MODE 0x1F801048u
#define JOY_BAUD 0x1F80104Eu

#define STAT_RX_READY 0x0002u
#define STAT_ACK_LOW 0x0080u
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

/* Loop rounds that cover about 100 us, well past a device's acknowledge after a byte. */
#define WAIT_ROUNDS 400

static uint8_t* pad_buffer[2];
static uint8_t pad_enable;
static uint8_t pads_started;
static uint8_t port_ready;

/* PAD_init's buffers and the word it keeps up to date. */
static uint8_t simple_buffer[2][PAD_BUFFER_SIZE];
static uint32_t* pad_dr_destination;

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

/* The handler serves the cards as well: they stop with it, the bus free first. */
void StopPAD(void) {
    const uint32_t sr = interrupts_off();
    card_free_bus();
    dequeue_pad_handler();
    pads_started = 0;
    interrupts_restore(sr);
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

uint32_t port_control(uint32_t port) {
    return CTRL_TX_ENABLE | CTRL_SELECT | CTRL_ACK_IRQ | (port ? CTRL_PORT_2 : 0);
}

/* I_STAT first, then the port; the port's flag only clears once /ACK is high again. */
void acknowledge_port(uint32_t control) {
    for (uint32_t round = 0; round < WAIT_ROUNDS && (IO16(JOY_STAT) & STAT_ACK_LOW); ++round) {}
    IO(I_STAT) = ~(1u << IRQ_PAD);
    IO16(JOY_CTRL) = control | CTRL_ACKNOWLEDGE;
}

static int wait_acknowledge(uint32_t control) {
    for (uint32_t round = 0; round < WAIT_ROUNDS; ++round) {
        if (IO(I_STAT) & (1u << IRQ_PAD)) {
            acknowledge_port(control);
            return 1;
        }
    }
    return 0;
}

uint32_t receive_byte(void) {
    for (uint32_t round = 0; round < WAIT_ROUNDS && !(IO16(JOY_STAT) & STAT_RX_READY); ++round) {}
    return IO8(JOY_DATA);
}

static uint32_t exchange(uint32_t byte) {
    IO8(JOY_DATA) = byte;
    return receive_byte();
}

/* Selects the device in port (0 or 1) with its address byte; 0 when nothing acknowledged
   it, and the port is left selected either way. */
int select_device(uint32_t port, uint32_t address) {
    const uint32_t control = port_control(port);
    IO16(JOY_CTRL) = control | CTRL_ACKNOWLEDGE;
    exchange(address);
    return wait_acknowledge(control);
}

/* Reads one port into buffer; returns the number of bytes written. */
static uint32_t read_port(uint32_t port, uint8_t* buffer) {
    const uint32_t control = port_control(port);
    if (!select_device(port, PAD_ACCESS)) return 0;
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
