#include <benchmark/benchmark.h>

#include "cpu/bus.h"
#include "disc/boot.h"
#include "emulated_frames.h"
#include "support/mips_encoding.h"
#include "support/place_program.h"

namespace {

using namespace mips;

constexpr uint32_t LoopBase = 0x80010000;

// A CPU-bound guest loop: ALU work, loads and stores of every width, a data-dependent
// branch, a multiply per iteration, in the proportions of ordinary game code.
void loadGuestLoop() {
    enum : uint32_t { T0 = 8, T1, T2, T3, T4, T5, T6, T7, S0 = 16, S1, T8 = 24, T9, V0 = 2, V1 };
    placeProgram(LoopBase, {
                               lui(S0, 0x8002),
                               addiu(S1, 0, -1),
                               // loop:
                               addiu(T0, T0, 1),
                               lw(T1, S0, 0),
                               special(0x21, T2, T0, T2), // addu
                               special(0x26, T2, T1, T3), // xor
                               sw(T3, S0, 4),
                               special(0x00, 0, T3, T4, 3), // sll
                               lw(T5, S0, 8),
                               special(0x25, T4, T5, T6), // or
                               andi(T7, T6, 0xFF),
                               special(0x2A, T7, T0, T8), // slt
                               beq(T8, 0, 2),
                               Nop,
                               special(0x23, T9, T8, T9), // subu
                               // skip:
                               special(0x18, T0, T2, 0), // mult
                               special(0x12, 0, 0, V0),  // mflo
                               sw(V0, S0, 12),
                               lbu(V1, S0, 13),
                               sh(V1, S0, 16),
                               bne(T0, S1, static_cast<uint32_t>(-19)),
                               Nop,
                           });
}

// Emulated frames of the guest loop; reports emulated cycles per host second, the multiple
// of the console's real-time speed, and the guest instructions run (host instructions per
// guest instruction under callgrind).
void BM_InterpreterGuestLoop(benchmark::State& state) {
    resetMachine();
    loadGuestLoop();
    const double cycles = emulateFrames(state);
    state.counters["emulated_cycles_per_second"] =
        benchmark::Counter(cycles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpreterGuestLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
