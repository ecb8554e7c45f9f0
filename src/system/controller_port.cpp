#include "system/controller_port.h"

#include "cpu/machine.h"
#include "disc/memory_card_image.h"
#include "system/interrupts.h"

namespace {

constexpr uint32_t StatusTxReady = 1u << 0;
constexpr uint32_t StatusRxReady = 1u << 1;
constexpr uint32_t StatusTxFinished = 1u << 2;
constexpr uint32_t StatusInterrupt = 1u << 9;

constexpr uint8_t PadSelectByte = 0x01;
constexpr uint8_t NoReply = 0xFF;
constexpr uint8_t PadIdLow = 0x41;
constexpr uint8_t PadIdHigh = 0x5A;
constexpr uint8_t LastExchangeStep = 4;
constexpr uint64_t AckDelayCycles = 170;

ControllerPort& port() {
    return machine.pad_port;
}

// The port that control bit 13 names at this moment.
uint32_t selectedPort() {
    return (port().control & PadControlPort2) ? 1 : 0;
}

uint32_t readStatus() {
    return StatusTxReady | StatusTxFinished | (port().rx_ready ? StatusRxReady : 0) |
           (port().irq_pending ? StatusInterrupt : 0);
}

uint32_t readData() {
    const uint8_t reply = port().rx_data;
    port().rx_data = NoReply;
    port().rx_ready = false;
    return reply;
}

// The pad's answer at each step of the five-byte exchange; the select byte gets 0xFF.
uint8_t padReply(uint8_t step, uint16_t buttons) {
    switch (step) {
    case 0: return NoReply;
    case 1: return PadIdLow;
    case 2: return PadIdHigh;
    case 3: return static_cast<uint8_t>(buttons);
    default: return static_cast<uint8_t>(buttons >> 8);
    }
}

// One byte of the pad's exchange. After the select byte the reply depends on the step
// alone, never on the byte the program sent; every byte but the last is acknowledged.
SerialReply exchangePadByte(ControllerPort& p, uint8_t byte) {
    const uint32_t pad = selectedPort();
    const uint8_t reply = padReply(p.step, p.pads.buttons[pad]);
    if (p.step == 0 && !(byte == PadSelectByte && p.pads.connected[pad])) return {reply, false};
    const bool acknowledge = p.step != LastExchangeStep;
    p.step = acknowledge ? p.step + 1 : 0;
    return {reply, acknowledge};
}

// A card command under way, or the card's select byte on port 1 while the pad is idle.
bool addressesCard(const ControllerPort& p, uint8_t byte) {
    return p.card.step != 0 || (p.step == 0 && byte == MemoryCardSelectByte &&
                                selectedPort() == 0 && memoryCardInserted());
}

void writeData(uint8_t byte) {
    ControllerPort& p = port();
    const SerialReply reply =
        addressesCard(p, byte) ? exchangeMemoryCardByte(p.card, byte) : exchangePadByte(p, byte);
    p.rx_data = reply.byte;
    p.rx_ready = true;
    if (reply.acknowledge) {
        p.ack_time = machine.CycleCounter + AckDelayCycles;
        scheduleEvent(p.ack_time);
    }
}

// The acknowledge and select tests look at the value as written, not at the control
// register that a reset has just cleared.
void writeControl(uint16_t value) {
    ControllerPort& p = port();
    p.control = value;
    if (value & PadControlReset) p.control = 0;
    if (value & PadControlAcknowledge) p.irq_pending = false;
    // Reset, or the select line going high, abandons the exchange with either device.
    if ((value & PadControlReset) || !(value & PadControlSelect)) {
        p.step = 0;
        p.card.step = 0;
    }
}

} // namespace

uint32_t readControllerPort(uint32_t address) {
    switch (address) {
    case PadDataAddress: return readData();
    case PadStatusAddress: return readStatus();
    case PadModeAddress: return port().mode;
    case PadControlAddress: return port().control;
    case PadBaudAddress: return port().baud;
    default: return 0;
    }
}

void writeControllerPort(uint32_t address, uint32_t value) {
    switch (address) {
    case PadDataAddress: writeData(static_cast<uint8_t>(value)); break;
    case PadModeAddress: port().mode = static_cast<uint16_t>(value); break;
    case PadControlAddress: writeControl(static_cast<uint16_t>(value)); break;
    case PadBaudAddress: port().baud = static_cast<uint16_t>(value); break;
    default: break;
    }
}

void checkAckTimer() {
    ControllerPort& p = port();
    if (p.ack_time == 0 || machine.CycleCounter < p.ack_time) return;
    p.ack_time = 0;
    if (p.control & PadControlAckInterrupt) {
        p.irq_pending = true;
        raiseInterrupt(irq::ControllerPort);
    }
}
