#include "cpu/gte.h"

#include "cpu/machine.h"

// Register transfers store and return the raw words; the commands and the registers'
// special read and write rules are not implemented yet.
uint32_t gteReadRegister(uint32_t index) {
    return index < 32 ? machine.gte.data[index] : machine.gte.control[index - 32];
}

void gteWriteRegister(uint32_t index, uint32_t value) {
    if (index < 32)
        machine.gte.data[index] = value;
    else
        machine.gte.control[index - 32] = value;
}

void gteCommand(uint32_t) {}
