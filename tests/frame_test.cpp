#include <gtest/gtest.h>

#include "cpu/machine.h"
#include "disc/boot.h"
#include "support/mips_encoding.h"
#include "support/place_program.h"
#include "system/frame.h"

namespace {

using namespace mips;

constexpr uint32_t ProgramBase = 0x80010000;
enum : uint32_t { T0 = 8, T1 = 9, S0 = 16, S1 = 17, S2 = 18 };

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetMachine();
        placeProgram(ProgramBase, {beq(0, 0, static_cast<uint32_t>(-1)), Nop}); // spin
    }
};

TEST_F(FrameTest, FrameEndsWithTheVerticalBlankAtItsDeadline) {
    machine.CycleCounter = CyclesPerFrame - 100;
    const uint64_t instructions = emulateFrame();
    EXPECT_EQ(instructions, 100u);
    EXPECT_EQ(machine.CycleCounter, CyclesPerFrame);
    EXPECT_EQ(machine.FrameDeadline, 2 * CyclesPerFrame);
    EXPECT_EQ(machine.frame_count, 1u);
    EXPECT_EQ(machine.interrupts.i_stat, 1u);
}

TEST_F(FrameTest, FrameAlreadyPastItsDeadlineRunsNothing) {
    machine.CycleCounter = CyclesPerFrame + 5;
    EXPECT_EQ(emulateFrame(), 0u);
    EXPECT_EQ(machine.FrameDeadline, 2 * CyclesPerFrame);
    EXPECT_EQ(machine.frame_count, 1u);
}

// The pad's acknowledge interrupt is raised after the instruction that reaches its time,
// not at the end of the batch of instructions: a program polling I_STAT sees it within
// one round of its polling loop after 170 cycles.
TEST_F(FrameTest, PadAcknowledgeArrivesMidBatch) {
    placeProgram(ProgramBase, {
                                  lui(S0, 0x1F80),
                                  ori(T0, 0, 0x1003), // select, transmit, interrupt on acknowledge
                                  sh(T0, S0, 0x104A),
                                  ori(T0, 0, 0x01),
                                  lhu(S1, S0, 0x1100), // root counter 0 counts CPU cycles
                                  sb(T0, S0, 0x1040),  // pad select byte: acknowledged
                                  lw(T1, S0, 0x1070),  // poll: I_STAT
                                  Nop,
                                  andi(T1, T1, 0x80),
                                  beq(T1, 0, static_cast<uint32_t>(-4)),
                                  Nop,
                                  lhu(S2, S0, 0x1100),
                                  beq(0, 0, static_cast<uint32_t>(-1)),
                                  Nop,
                              });
    emulateFrame();
    const uint32_t elapsed = machine.cpu.gpr[S2] - machine.cpu.gpr[S1];
    EXPECT_GE(elapsed, 1u + 170u);      // the store, then the acknowledge delay
    EXPECT_LE(elapsed, 1u + 170u + 6u); // at most one more round of the polling loop
}

} // namespace
