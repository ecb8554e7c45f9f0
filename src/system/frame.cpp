#include "system/frame.h"

#include <algorithm>

#include "cdrom/cdrom.h"
#include "cpu/cpu.h"
#include "cpu/machine.h"
#include "spu/spu.h"
#include "system/controller_port.h"
#include "system/interrupts.h"
#include "system/timers.h"

namespace {

// Up to MaxBatchSteps instructions, ending early at the frame deadline. The controller
// port's acknowledge is checked after the instruction that reaches it, which is when a
// check after every instruction would first see it.
uint64_t runBatch() {
    uint64_t executed = 0;
    while (executed < MaxBatchSteps) {
        const uint64_t ack = machine.pad_port.ack_time;
        machine.event_deadline =
            ack != 0 ? std::min(ack, machine.FrameDeadline) : machine.FrameDeadline;
        executed += runInstructions(static_cast<uint32_t>(MaxBatchSteps - executed));
        checkAckTimer();
        if (machine.CycleCounter >= machine.FrameDeadline) break;
    }
    return executed;
}

} // namespace

void raiseVerticalBlank() {
    machine.FrameDeadline += CyclesPerFrame;
    machine.frame_count += 1;
    raiseInterrupt(irq::VBlank);
}

void serviceDevices() {
    deliverSecondResponse();
    stepSectorStream();
    checkAckTimer();
}

void finishFrame() {
    raiseVerticalBlank();
    mixFrame();
    syncTimers();
}

uint64_t emulateFrame() {
    uint64_t instructions = 0;
    while (machine.CycleCounter < machine.FrameDeadline) {
        instructions += runBatch();
        serviceDevices();
    }
    finishFrame();
    return instructions;
}
