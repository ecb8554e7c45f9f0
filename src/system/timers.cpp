#include "system/timers.h"

#include "cpu/machine.h"
#include "system/interrupts.h"

namespace {
constexpr uint32_t ModeResetAtTarget = 1u << 3;
constexpr uint32_t ModeIrqOnTarget = 1u << 4;
constexpr uint32_t ModeIrqOnWrap = 1u << 5;
constexpr uint32_t ModeClockSource0 = 1u << 8; // timers 0 and 1
constexpr uint32_t ModeClockSource2 = 1u << 9; // timer 2
constexpr uint32_t ModeWritten = 1u << 10;
constexpr uint32_t ModeTargetReached = 1u << 11;
constexpr uint32_t ModeWrapped = 1u << 12;
constexpr uint32_t ModeWritableBits = 0x3FF;

// Cycles per tick of each timer's divided source: dot clock, horizontal line, 1/8 system.
constexpr uint64_t DividedSourceCycles[3] = {5, 2146, 8};

uint64_t ticksFor(uint32_t n, uint64_t elapsed) {
    const uint32_t source_bit = n == 2 ? ModeClockSource2 : ModeClockSource0;
    return (machine.timers.mode[n] & source_bit) ? elapsed / DividedSourceCycles[n] : elapsed;
}

// Reset-at-target mode: the count runs 0 ... target and wraps to 0 on the next tick, and the
// target is reached on the tick where the count becomes it. Target 0 runs the full 0x10000
// values and is reached at the wrap. A count written above the target is taken modulo the
// period at the next catch-up and counts as reaching it. True when the target was reached.
bool advanceToTarget(uint32_t& count, uint32_t target, uint64_t ticks) {
    const uint64_t period = target ? uint64_t(target) + 1 : 0x10000;
    // Ticks until the count next becomes the target: a whole period when it is there now.
    const bool reached =
        count >= period || ticks >= (count < target ? target - count : period - count + target);
    uint64_t v = count + ticks;
    if (v >= period) v %= period;
    count = static_cast<uint32_t>(v);
    return reached;
}
} // namespace

void syncTimers() {
    Timers& t = machine.timers;
    const uint64_t elapsed = machine.CycleCounter - t.last_sync;
    if (elapsed == 0) return;
    t.last_sync = machine.CycleCounter;
    for (uint32_t n = 0; n < 3; ++n) {
        const uint64_t ticks = ticksFor(n, elapsed);
        if (t.mode[n] & ModeResetAtTarget) {
            if (advanceToTarget(t.count[n], t.target[n], ticks)) {
                t.mode[n] |= ModeTargetReached;
                if (t.mode[n] & (ModeIrqOnTarget | ModeIrqOnWrap)) raiseInterrupt(irq::Timer0 + n);
            }
        } else {
            const uint64_t v = t.count[n] + ticks;
            if (v > 0xFFFF) {
                t.mode[n] |= ModeWrapped;
                if (t.mode[n] & ModeIrqOnWrap) raiseInterrupt(irq::Timer0 + n);
            }
            t.count[n] = static_cast<uint32_t>(v & 0xFFFF);
        }
    }
}

uint32_t readTimerRegister(uint32_t address) {
    syncTimers();
    Timers& t = machine.timers;
    const uint32_t n = (address - TimerBase) >> 4;
    switch (address & 0xF) {
    case 0x0: return t.count[n];
    case 0x4: {
        const uint32_t mode = t.mode[n];
        t.mode[n] &= ~(ModeTargetReached | ModeWrapped);
        return mode;
    }
    case 0x8: return t.target[n];
    default: return 0;
    }
}

void writeTimerRegister(uint32_t address, uint32_t value) {
    syncTimers();
    Timers& t = machine.timers;
    const uint32_t n = (address - TimerBase) >> 4;
    switch (address & 0xF) {
    case 0x0: t.count[n] = value & 0xFFFF; break;
    case 0x4:
        t.mode[n] = (value & ModeWritableBits) | ModeWritten;
        t.count[n] = 0;
        break;
    case 0x8: t.target[n] = value & 0xFFFF; break;
    default: break;
    }
}
