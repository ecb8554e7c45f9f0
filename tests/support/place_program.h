#pragma once
#include <cstdint>
#include <initializer_list>

#include "cpu/bus.h"

// Writes the instruction words at address and points the CPU at the first one.
inline void placeProgram(uint32_t address, std::initializer_list<uint32_t> words) {
    machine.cpu.pc = address;
    machine.cpu.next_pc = address + 4;
    for (uint32_t word : words) {
        busWrite(address, word, 4);
        address += 4;
    }
}
