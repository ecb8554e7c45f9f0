#pragma once
#include <benchmark/benchmark.h>

#include "cpu/cpu.h"
#include "cpu/machine.h"
#include "system/frame.h"

// One emulated frame per iteration of the machine as it stands. Reports the multiple of the
// console's real-time speed and the guest instructions run (under callgrind, host
// instructions per guest instruction), and returns the emulated cycles.
inline double emulateFrames(benchmark::State& state) {
    const uint64_t start = machine.CycleCounter;
    uint64_t instructions = 0;
    for (auto _ : state)
        instructions += emulateFrame();
    const double cycles = static_cast<double>(machine.CycleCounter - start);
    state.counters["guest_instructions"] = static_cast<double>(instructions);
    state.counters["realtime_multiple"] =
        benchmark::Counter(cycles / CpuClockHz, benchmark::Counter::kIsRate);
    return cycles;
}
