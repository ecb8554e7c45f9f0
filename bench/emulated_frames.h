#pragma once
#include <benchmark/benchmark.h>

#include "cpu/cpu.h"
#include "cpu/machine.h"
#include "system/frame.h"

// One emulated frame per iteration of the machine as it stands. Reports the multiple of the
// console's real-time speed and returns the emulated cycles.
inline double emulateFrames(benchmark::State& state) {
    const uint64_t start = machine.CycleCounter;
    for (auto _ : state)
        emulateFrame();
    const double cycles = static_cast<double>(machine.CycleCounter - start);
    state.counters["realtime_multiple"] =
        benchmark::Counter(cycles / CpuClockHz, benchmark::Counter::kIsRate);
    return cycles;
}
