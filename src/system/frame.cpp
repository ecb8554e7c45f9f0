#include "system/frame.h"

#include "cpu/cpu.h"
#include "cpu/machine.h"
#include "system/interrupts.h"
#include "system/timers.h"

void raiseVerticalBlank() {
    machine.FrameDeadline += CyclesPerFrame;
    machine.frame_count += 1;
    raiseInterrupt(irq::VBlank);
}

uint64_t emulateFrame() {
    uint64_t instructions = 0;
    while (machine.CycleCounter < machine.FrameDeadline)
        instructions += runInstructions(MaxBatchSteps, machine.FrameDeadline);
    raiseVerticalBlank();
    syncTimers();
    return instructions;
}
