/*
 * Supplies the hooks every fuzz target shares: fatalError throws FatalErrorRaised for the targets
 * to catch, resetClock restores power-on timing, and passCycles advances time, finishing every
 * frame whose deadline has passed.
 */
#include "fuzz_machine.h"

#include "cpu/machine.h"
#include "disc/fatal_error.h"
#include "system/frame.h"

void fatalError(std::string_view) {
    throw FatalErrorRaised{};
}

void resetClock() {
    machine.CycleCounter = 0;
    machine.frame_count = 0;
    machine.FrameDeadline = CyclesPerFrame;
    machine.event_deadline = CyclesPerFrame;
    resetRecord(machine.interrupts);
    resetRecord(machine.timers);
}

void passCycles(uint32_t cycles) {
    machine.CycleCounter += cycles;
    serviceDevices();
    while (machine.CycleCounter >= machine.FrameDeadline)
        finishFrame();
}
