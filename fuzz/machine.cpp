// The whole machine: RAM holding the input, run from any PC for a bounded number of
// instructions with every device answering, as the frame loop runs it. The input is the
// PC, the RAM offset the rest goes to, then the bytes placed there.
#include <cstdint>

#include "cpu/cpu.h"
#include "cpu/machine.h"
#include "disc/boot.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "system/frame.h"

namespace {
constexpr uint64_t InstructionBudget = 10'000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetMachine();
    FuzzInput input{data, size};
    const uint32_t pc = input.word();
    const uint32_t offset = input.word() & (RamSize - 1);
    const size_t bytes = input.left() < RamSize - offset ? input.left() : RamSize - offset;
    input.copy(machine.ram + offset, bytes);
    machine.cpu.pc = pc;
    machine.cpu.next_pc = pc + 4;

    uint64_t executed = 0;
    while (executed < InstructionBudget) {
        machine.event_deadline = machine.FrameDeadline;
        executed += runInstructions(MaxBatchSteps);
        passCycles(0);
    }
    return 0;
}
