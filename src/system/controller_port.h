#pragma once
#include <cstdint>

#include "system/memory_card.h"

// What the host's input hands the console once per frame: active-low button words.
struct PadState {
    uint16_t buttons[2] = {0xFFFF, 0xFFFF};
    bool connected[2] = {true, false};
};

// SIO0 with a digital pad on each connected port and the memory card, when one is
// inserted, in port 1.
struct ControllerPort {
    uint64_t ack_time = 0;
    uint16_t control = 0;
    uint16_t mode = 0;
    uint16_t baud = 0;
    uint8_t rx_data = 0xFF;
    bool rx_ready = false;
    uint8_t step = 0;
    bool irq_pending = false;
    MemoryCardTransfer card;
    PadState pads;
};

constexpr uint32_t ControllerPortBase = 0x1F801040;
constexpr uint32_t ControllerPortEnd = 0x1F80104F;
constexpr uint32_t PadDataAddress = 0x1F801040;
constexpr uint32_t PadStatusAddress = 0x1F801044;
constexpr uint32_t PadModeAddress = 0x1F801048;
constexpr uint32_t PadControlAddress = 0x1F80104A;
constexpr uint32_t PadBaudAddress = 0x1F80104E;

// Control register bits that the port acts on; the others are stored without effect.
constexpr uint16_t PadControlSelect = 1u << 1;      // select line (DTR)
constexpr uint16_t PadControlAcknowledge = 1u << 4; // clears the interrupt flag
constexpr uint16_t PadControlReset = 1u << 6;
constexpr uint16_t PadControlAckInterrupt = 1u << 12; // IRQ 7 when a byte is acknowledged
constexpr uint16_t PadControlPort2 = 1u << 13;        // port select: 0 port 1, 1 port 2

uint32_t readControllerPort(uint32_t address);
void writeControllerPort(uint32_t address, uint32_t value);
// Fires a pending acknowledge once CycleCounter has reached it.
void checkAckTimer();
