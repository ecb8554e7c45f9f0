/*
 * Holds the address translation and byte-array accessors shared by the bus and the CPU's inline
 * memory paths, and declares the bus entry points.
 */
#pragma once
#include <cstdint>
#include <cstring>

#include "cpu/machine.h"

constexpr uint32_t IoWindowStart = 0x1F801000;
constexpr uint32_t IoWindowEnd = 0x1F802FFF;

// KSEG0 and KSEG1 drop their top three bits; KUSEG and KSEG2 pass unchanged.
inline uint32_t translateAddress(uint32_t address) {
    // The segment is the top three bits; 4 and 5 cover 0x80000000 to 0xBFFFFFFF, so 0xBFC00000 and
    // 0x9FC00000 both become 0x1FC00000.
    const uint32_t segment = address >> 29;
    return (segment == 4 || segment == 5) ? (address & 0x1FFFFFFF) : address;
}

uint32_t busRead(uint32_t address, uint32_t width);
void busWrite(uint32_t address, uint32_t value, uint32_t width);
uint32_t ioRead(uint32_t address, uint32_t width);
void ioWrite(uint32_t address, uint32_t value, uint32_t width);

// Little-endian accessors for the byte arrays of the machine's memories.
inline uint32_t loadLittle(const uint8_t* p, uint32_t width) {
    // memcpy goes through a byte pointer, so any alignment is accepted; a width other than 4 or 2
    // is read as a byte.
    if (width == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    if (width == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return *p;
}

inline void storeLittle(uint8_t* p, uint32_t value, uint32_t width) {
    if (width == 4) {
        std::memcpy(p, &value, 4);
    } else if (width == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    } else {
        *p = static_cast<uint8_t>(value);
    }
}
