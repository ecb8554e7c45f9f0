#pragma once
#include <cstdint>

// What the targets share: start-up failures as answers, records back at power-on, and
// time passing for the devices.

// Thrown by fatalError in the fuzz targets, which catch it: a start-up failure is an
// answer, not a finding.
struct FatalErrorRaised {};

// Puts a record of the machine back at its power-on value. Records can be large (VRAM,
// sound RAM), so the value is copied from a static one rather than built on the stack.
template <typename Record> void resetRecord(Record& record) {
    static const Record power_on{};
    record = power_on;
}

// The clock, the interrupt controller and the timers at power-on.
void resetClock();

// Lets cycles pass as the frame loop does between CPU batches: the CD-ROM's responses and
// sector stream, the controller port; at a frame's end the vertical blank and the mix.
void passCycles(uint32_t cycles);
