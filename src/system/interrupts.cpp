#include "system/interrupts.h"

#include "cpu/machine.h"

constexpr uint32_t IMaskBits = 0x7FF;

void raiseInterrupt(uint32_t line) {
    machine.interrupts.i_stat |= 1u << line;
    updateInterruptLine();
}

// Zero bits acknowledge; a byte or halfword store arrives zero-extended and so clears
// the bits above it.
void writeInterruptStatus(uint32_t value) {
    machine.interrupts.i_stat &= value;
    updateInterruptLine();
}

void writeInterruptMask(uint32_t value) {
    machine.interrupts.i_mask = value & IMaskBits;
    updateInterruptLine();
}

bool interruptRequested() {
    return (machine.interrupts.i_stat & machine.interrupts.i_mask) != 0;
}
