#pragma once
// What the plain step and the block runner share: the arithmetic of the instructions that
// is more than one expression, the exception entry, and the GTE's unaligned words.
#include <cstdint>

#include "cpu/machine.h"

constexpr uint64_t MultiplyExtraCycles = 6;
constexpr uint64_t DivideExtraCycles = 34;
constexpr uint64_t GteCommandExtraCycles = 8;

// Enters the exception handler for the instruction at Cpu::current_pc (in the delay slot of a
// taken branch when Cpu::in_delay_slot is set).
void enterException(ExceptionCode code);

// LWC2 and SWC2 do not align their address: an unaligned word is the four bytes from
// that offset, each decoded on its own so an access near the end of a memory stays in it.
uint32_t readUnalignedWord(uint32_t address);
void writeUnalignedWord(uint32_t address, uint32_t value);

inline bool addOverflows(uint32_t a, uint32_t b, uint32_t sum) {
    return ((a ^ sum) & (b ^ sum)) >> 31;
}

inline bool subOverflows(uint32_t a, uint32_t b, uint32_t difference) {
    return ((a ^ b) & (a ^ difference)) >> 31;
}

inline uint32_t signExtend16(uint32_t value) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
}

inline uint32_t signExtend8(uint32_t value) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(value)));
}

inline uint32_t mergeLoadLeft(uint32_t memory, uint32_t reg, uint32_t n) {
    switch (n) {
    case 0: return (memory << 24) | (reg & 0x00FFFFFF);
    case 1: return (memory << 16) | (reg & 0x0000FFFF);
    case 2: return (memory << 8) | (reg & 0x000000FF);
    default: return memory;
    }
}

inline uint32_t mergeLoadRight(uint32_t memory, uint32_t reg, uint32_t n) {
    switch (n) {
    case 0: return memory;
    case 1: return (reg & 0xFF000000) | (memory >> 8);
    case 2: return (reg & 0xFFFF0000) | (memory >> 16);
    default: return (reg & 0xFFFFFF00) | (memory >> 24);
    }
}

inline uint32_t mergeStoreLeft(uint32_t memory, uint32_t reg, uint32_t n) {
    switch (n) {
    case 0: return (memory & 0xFFFFFF00) | (reg >> 24);
    case 1: return (memory & 0xFFFF0000) | (reg >> 16);
    case 2: return (memory & 0xFF000000) | (reg >> 8);
    default: return reg;
    }
}

inline uint32_t mergeStoreRight(uint32_t memory, uint32_t reg, uint32_t n) {
    switch (n) {
    case 0: return reg;
    case 1: return (reg << 8) | (memory & 0x000000FF);
    case 2: return (reg << 16) | (memory & 0x0000FFFF);
    default: return (reg << 24) | (memory & 0x00FFFFFF);
    }
}

inline void divideSigned(uint32_t numerator, uint32_t divisor) {
    Cpu& c = machine.cpu;
    const int32_t n = static_cast<int32_t>(numerator);
    const int32_t d = static_cast<int32_t>(divisor);
    if (d == 0) {
        c.hi = numerator;
        c.lo = n >= 0 ? 0xFFFFFFFF : 1;
    } else if (numerator == 0x80000000 && d == -1) {
        c.hi = 0;
        c.lo = 0x80000000;
    } else {
        c.hi = static_cast<uint32_t>(n % d);
        c.lo = static_cast<uint32_t>(n / d);
    }
}

inline void divideUnsigned(uint32_t numerator, uint32_t divisor) {
    Cpu& c = machine.cpu;
    if (divisor == 0) {
        c.hi = numerator;
        c.lo = 0xFFFFFFFF;
    } else {
        c.hi = numerator % divisor;
        c.lo = numerator / divisor;
    }
}
