#pragma once
#include <cstdint>

// Geometry coprocessor register file: data registers 0-31 and control registers 0-31.
struct Gte {
    uint32_t data[32] = {};
    uint32_t control[32] = {};
    constexpr Gte() { data[31] = 32; } // LZCR: leading-zero count of LZCS = 0
};

// index 0-31: data registers, 32-63: control registers 0-31.
uint32_t gteReadRegister(uint32_t index);
void gteWriteRegister(uint32_t index, uint32_t value);
void gteCommand(uint32_t instruction);
