/*
 * Runs short MIPS programs on the emulated CPU to check load delays, interrupts and exceptions,
 * division results and cycle costs. Each test resets the machine, places encoded instruction words
 * at ProgramBase with placeProgram, presets registers through machine.cpu.gpr, then calls
 * stepInstruction or runInstructions and inspects registers, COP0 state and machine.CycleCounter.
 * Every exception case expects a jump to 0x80000080 with EPC and CAUSE filled in.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "disc/boot.h"
#include "support/mips_encoding.h"
#include "support/place_program.h"
#include "system/interrupts.h"

namespace {

using namespace mips;

// Code and data sit in separate regions so that stores made by a test never overwrite its
// instructions.
constexpr uint32_t ProgramBase = 0x80010000;
constexpr uint32_t DataBase = 0x80020000;

class CpuTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }

    static void load(std::initializer_list<uint32_t> words) { placeProgram(ProgramBase, words); }
    static void steps(int n) {
        for (int i = 0; i < n; ++i)
            stepInstruction();
    }
    // Returns a reference so that tests can both preset and inspect registers directly.
    static uint32_t& reg(int index) { return machine.cpu.gpr[index]; }
};

TEST_F(CpuTest, LoadDelaySlot) {
    busWrite(DataBase, 0x1111, 4);
    busWrite(DataBase + 4, 0x2222, 4);
    reg(8) = DataBase;

    // The next instruction still reads the old value; the one after sees the load.
    reg(5) = 99;
    load({lw(5, 8, 0), addiu(6, 5, 0), addiu(7, 5, 0)});
    steps(3);
    EXPECT_EQ(reg(6), 99u);
    EXPECT_EQ(reg(7), 0x1111u);

    // An instruction writing the loaded register itself wins; the load is lost.
    load({lw(5, 8, 0), addiu(5, 0, 7), Nop});
    steps(3);
    EXPECT_EQ(reg(5), 7u);

    // Two loads of the same register: only the second value arrives, one step later.
    reg(5) = 0;
    load({lw(5, 8, 0), lw(5, 8, 4), addiu(6, 5, 0), addiu(7, 5, 0)});
    steps(3);
    // 0, not 0x1111: the second load cancelled the first instead of letting it land.
    EXPECT_EQ(reg(6), 0u);
    steps(1);
    EXPECT_EQ(reg(7), 0x2222u);
}

TEST_F(CpuTest, InterruptBetweenLoadAndNextLandsTheLoadAndSavesThePc) {
    busWrite(DataBase, 0xABCD, 4);
    reg(8) = DataBase;
    load({lw(5, 8, 0), Nop});
    stepInstruction();
    machine.cop0.sr = 0x401; // IEc and the hardware line's mask bit
    // Mask bit 0 lets the VBlank line through to the CPU.
    busWrite(IMaskAddress, 1, 4);
    raiseInterrupt(irq::VBlank);
    const uint64_t cycles = machine.CycleCounter;
    stepInstruction();
    // The pending load still lands, although the Nop after it is never executed.
    EXPECT_EQ(reg(5), 0xABCDu);
    // EPC points at the Nop that the interrupt kept from running.
    EXPECT_EQ(machine.cop0.epc, ProgramBase + 4);
    EXPECT_EQ(machine.cpu.pc, 0x80000080u);
    // Only the pending hardware line bit 10 is set, with exception code 0.
    EXPECT_EQ(readCause(), 0x400u);
    EXPECT_EQ(machine.cop0.sr & 0x3F, 0x4u); // mode stack pushed, IEc cleared
    // Taking the interrupt adds no cycles.
    EXPECT_EQ(machine.CycleCounter, cycles);
}

TEST_F(CpuTest, InterruptInABranchDelaySlotReturnsToTheBranch) {
    load({beq(0, 0, 4), Nop});
    stepInstruction();
    machine.cop0.sr = 0x401;
    busWrite(IMaskAddress, 1, 4);
    raiseInterrupt(irq::VBlank);
    stepInstruction();
    EXPECT_EQ(machine.cop0.epc, ProgramBase);
    // With the interrupted instruction in the delay slot, the branch delay bit 31 is set, the code
    // is 0, and EPC holds the branch itself so that it runs again.
    EXPECT_EQ(readCause() & 0x8000007C, 0x80000000u);
}

TEST_F(CpuTest, SoftwareInterruptBitAndRfe) {
    // Setting CAUSE bit 8 with SR bits 0 and 8 set takes an interrupt at the next step.
    reg(1) = 0x101;
    reg(2) = 0x100;
    // The first mtc0 writes 0x101 to SR and the second writes 0x100 to CAUSE; the interrupt is
    // then taken on the Nop, which is why EPC is ProgramBase + 8.
    load({mtc0(1, 12), mtc0(2, 13), Nop});
    steps(2);
    EXPECT_EQ(readCause(), 0x100u);
    stepInstruction();
    EXPECT_EQ(machine.cpu.pc, 0x80000080u);
    EXPECT_EQ(machine.cop0.epc, ProgramBase + 8);

    // RFE pops bits 0-3 from 2-5 and keeps 4-5.
    machine.cop0.sr = 0x2C;
    machine.cop0.cause = 0;
    load({Rfe, mfc0(3, 15), mfc0(4, 7), Nop});
    steps(4);
    EXPECT_EQ(machine.cop0.sr, 0x2Bu);
    EXPECT_EQ(reg(3), 2u);
    EXPECT_EQ(reg(4), 0u);
}

// Traced rows: dividing -7 by 2 truncates toward zero, giving LO = -3 and HI = -1; dividing by
// zero leaves the dividend in HI and puts 0xFFFFFFFF, or 1 for a negative signed dividend, in LO.
// Every row costs 35 cycles, division by zero included.
TEST_F(CpuTest, DivisionEdgeCasesAndTheirCost) {
    struct Case {
        const char* name;
        uint32_t funct, rs, rt, hi, lo;
    } cases[] = {
        {"div min by -1", 0x1A, 0x80000000, 0xFFFFFFFF, 0, 0x80000000},
        {"div 5 by 0", 0x1A, 5, 0, 5, 0xFFFFFFFF},
        {"div -5 by 0", 0x1A, 0xFFFFFFFB, 0, 0xFFFFFFFB, 1},
        {"divu 7 by 0", 0x1B, 7, 0, 7, 0xFFFFFFFF},
        {"div -7 by 2", 0x1A, 0xFFFFFFF9, 2, 0xFFFFFFFF, 0xFFFFFFFD},
    };
    for (const Case& c : cases) {
        reg(1) = c.rs;
        reg(2) = c.rt;
        load({special(c.funct, 1, 2, 0)});
        const uint64_t before = machine.CycleCounter;
        stepInstruction();
        EXPECT_EQ(machine.cpu.hi, c.hi) << c.name;
        EXPECT_EQ(machine.cpu.lo, c.lo) << c.name;
        EXPECT_EQ(machine.CycleCounter - before, 35u) << c.name;
    }
}

TEST_F(CpuTest, ExceptionCodesAndCosts) {
    struct Case {
        const char* name;
        uint32_t instruction;
        uint32_t code;
        uint64_t cycles;
    } cases[] = {
        {"LWC3 is reserved", 0x33u << 26, 10, 1},
        {"COP3 is unusable", 0x13u << 26, 11, 1},
        {"SYSCALL", special(0x0C, 0, 0, 0), 8, 1},
        {"BREAK", special(0x0D, 0, 0, 0), 9, 1},
        {"ADD overflow", special(0x20, 1, 1, 3), 12, 1},
        {"MTC0 with an unknown rs", (0x10u << 26) | (1u << 21), 10, 1},
    };
    for (const Case& c : cases) {
        resetMachine();
        // Adding r1 to itself overflows, and the preset r3 shows that the trapping ADD leaves its
        // destination register unwritten.
        reg(1) = 0x7FFFFFFF;
        reg(3) = 0x1234;
        load({c.instruction});
        stepInstruction();
        EXPECT_EQ((readCause() >> 2) & 31, c.code) << c.name;
        EXPECT_EQ(machine.cop0.epc, ProgramBase) << c.name;
        EXPECT_EQ(machine.cpu.pc, 0x80000080u) << c.name;
        // After resetMachine the counter starts from zero, so every trapping instruction here
        // costs exactly one cycle.
        EXPECT_EQ(machine.CycleCounter, c.cycles) << c.name;
        EXPECT_EQ(reg(3), 0x1234u) << c.name;
    }
}

TEST_F(CpuTest, InstructionCosts) {
    const uint32_t gte_command = (0x12u << 26) | (1u << 25) | 0x3F;
    load({special(0x18, 1, 2, 0), special(0x19, 1, 2, 0), gte_command, addiu(1, 1, 1)});
    // Running totals: mult 7, multu 7 more, the GTE command 9 more, and addiu 1 more.
    const uint64_t expected[] = {7, 14, 23, 24};
    for (uint64_t total : expected) {
        stepInstruction();
        EXPECT_EQ(machine.CycleCounter, total);
    }
}

TEST_F(CpuTest, FetchAddressErrorCostsNothingAndKeepsThePendingLoad) {
    busWrite(DataBase, 0x55, 4);
    reg(8) = DataBase;
    reg(9) = ProgramBase + 0x102;
    load({special(0x08, 9, 0, 0), lw(5, 8, 0)}); // the load sits in the jump's delay slot
    steps(2);
    const uint64_t cycles = machine.CycleCounter;
    // The jump target ProgramBase + 0x102 is misaligned, so this fetch raises an address error
    // (code 4) with BadVAddr and EPC both set to it, and it costs no cycles.
    stepInstruction();
    EXPECT_EQ(machine.CycleCounter, cycles);
    EXPECT_EQ(machine.cop0.badvaddr, ProgramBase + 0x102);
    EXPECT_EQ(machine.cop0.epc, ProgramBase + 0x102);
    EXPECT_EQ(readCause() & 0x8000007C, 4u << 2);
    EXPECT_EQ(reg(5), 0u);
    // The load from the delay slot stays pending through the exception and lands only when the
    // next instruction runs.
    stepInstruction(); // the handler's first instruction lands it
    EXPECT_EQ(reg(5), 0x55u);
}

TEST_F(CpuTest, IsolatedCacheDropsStoresWithoutAlignmentChecks) {
    // SR bit 16 isolates the cache: the misaligned sw and the sb to DataBase + 1 raise no
    // exception, store nothing, and the PC simply moves past both.
    machine.cop0.sr = 1u << 16;
    reg(8) = DataBase + 1;
    reg(9) = 0xFFFFFFFF;
    load({immediate(0x2B, 8, 9, 0), immediate(0x28, 8, 9, 0)});
    steps(2);
    EXPECT_EQ(busRead(DataBase, 4), 0u);
    EXPECT_EQ(machine.cpu.pc, ProgramBase + 8);
}

TEST_F(CpuTest, RunInstructionsStopsAtTheDeadline) {
    load({special(0x18, 1, 2, 0), addiu(1, 1, 1), addiu(1, 1, 1), addiu(1, 1, 1)});
    machine.event_deadline = 8;
    // The run stops once CycleCounter reaches the deadline, even though 256 instructions were
    // allowed; with a distant deadline, the instruction limit of 1 ends the run instead.
    EXPECT_EQ(runInstructions(256), 2u); // 7 + 1 reaches the deadline
    EXPECT_EQ(machine.CycleCounter, 8u);
    machine.event_deadline = 1000;
    EXPECT_EQ(runInstructions(1), 1u);
}

} // namespace
