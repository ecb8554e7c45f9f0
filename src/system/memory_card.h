#pragma once
#include <cstdint>

// A memory card holds 1,024 frames of 128 bytes.
constexpr uint32_t MemoryCardFrameSize = 128;
constexpr uint32_t MemoryCardFrames = 1024;
constexpr uint32_t MemoryCardSize = MemoryCardFrameSize * MemoryCardFrames;

// The first byte of an exchange that addresses the memory card rather than the pad.
constexpr uint8_t MemoryCardSelectByte = 0x81;

// FLAG byte bits.
constexpr uint8_t MemoryCardFlagWriteError = 1u << 2; // the previous write did not reach the card
constexpr uint8_t MemoryCardFlagNewCard = 1u << 3;    // from power-on until the first write

// The card's side of a command on the controller port. It lives in the machine, so that a
// restored machine state continues a transfer consistently; the contents live outside.
struct MemoryCardTransfer {
    uint8_t step = 0; // bytes of the command exchanged so far, 0 = waiting for the select byte
    uint8_t command = 0;
    uint16_t sector = 0;
    uint8_t checksum = 0; // XOR of the sector bytes and the data so far
    uint8_t previous = 0; // the byte received last, which a write echoes
    uint8_t flag = MemoryCardFlagNewCard;
    uint8_t data[MemoryCardFrameSize] = {}; // a write's frame, stored at the end status
};

struct SerialReply {
    uint8_t byte;
    bool acknowledge; // false for the last byte of a command: the card lets /ACK be
};

// One byte of a command to the card in port 1; step 0 takes the select byte.
SerialReply exchangeMemoryCardByte(MemoryCardTransfer& transfer, uint8_t byte);
