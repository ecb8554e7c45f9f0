/*
 * Tests the interrupt and timer code against the machine state. Each fixture calls resetMachine
 * before a test, drives registers through busWrite or writeTimerRegister, and reads them back
 * through busRead, readTimerRegister or the machine's fields. Time passes only when
 * machine.CycleCounter moves, and the counts catch up on a register access or on syncTimers. The
 * interrupt tests cover I_STAT's acknowledge rule and I_MASK's gate. The timer tests cover the
 * divided clock sources, reset at target, the two flags and when an interrupt is raised.
 */
#include <gtest/gtest.h>

#include "cpu/bus.h"
#include "disc/boot.h"
#include "system/interrupts.h"
#include "system/timers.h"

namespace {

class InterruptTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }
};

// I_STAT starts at 0x7FF in each case; a write clears the bits that are 0 in the value widened
// with zeros, so a byte write of 0xFF also clears bits 8-10 and leaves 0x0FF.
TEST_F(InterruptTest, AcknowledgeClearsZeroBitsOfTheZeroExtendedValue) {
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t value;
        uint32_t expected;
    } cases[] = {
        {"word clears bit 2 only", 4, 0xFFFFFFFB, 0x7FB},
        {"byte clears bits 8-10", 1, 0xFF, 0x0FF},
        {"halfword keeps what it says", 2, 0x0701, 0x701},
    };
    for (const Case& c : cases) {
        machine.interrupts.i_stat = 0x7FF;
        busWrite(IStatAddress, c.value, c.width);
        EXPECT_EQ(machine.interrupts.i_stat, c.expected) << c.name;
    }
}

TEST_F(InterruptTest, MaskKeepsElevenBitsAndGatesTheLine) {
    // A halfword write of 0xFFFF reads back as 0x7FF because only eleven mask bits are kept.
    busWrite(IMaskAddress, 0xFFFF, 2);
    EXPECT_EQ(busRead(IMaskAddress, 4), 0x7FFu);
    busWrite(IMaskAddress, 0, 4);
    raiseInterrupt(irq::CdRom);
    // Raising the same line twice leaves only bit 2 set, and no request shows until the mask has
    // bit 2.
    raiseInterrupt(irq::CdRom);
    EXPECT_EQ(machine.interrupts.i_stat, 0x4u);
    EXPECT_FALSE(interruptRequested());
    busWrite(IMaskAddress, 0x4, 4);
    EXPECT_TRUE(interruptRequested());
}

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }
    static uint32_t reg(uint32_t timer, uint32_t offset) {
        return TimerBase + 0x10 * timer + offset;
    }
    // Moves only the cycle counter; the timers catch up when a register is accessed or syncTimers
    // runs.
    static void advance(uint64_t cycles) { machine.CycleCounter += cycles; }
};

TEST_F(TimerTest, DividedSources) {
    writeTimerRegister(reg(2, 4), 1u << 9); // timer 2: system clock / 8
    writeTimerRegister(reg(2, 0), 100);
    // 80 cycles divided by 8 give 10 ticks, so the count goes from 100 to 110.
    advance(80);
    EXPECT_EQ(readTimerRegister(reg(2, 0)), 110u);

    writeTimerRegister(reg(0, 4), 1u << 8); // timer 0: every 5th cycle, remainders dropped
    // Ten steps of 4 cycles make 40 cycles, yet the count stays 0, so each catch-up drops its
    // leftover cycles.
    for (int i = 0; i < 10; ++i) {
        advance(4);
        EXPECT_EQ(readTimerRegister(reg(0, 0)), 0u);
    }
    writeTimerRegister(reg(1, 4), 1u << 8); // timer 1: every 2,146th cycle
    // 3 x 2146 + 5 cycles give 3 ticks, with 5 cycles left over.
    advance(2146 * 3 + 5);
    EXPECT_EQ(readTimerRegister(reg(1, 0)), 3u);
}

TEST_F(TimerTest, ResetAtTargetWrapsSetsFlagAndRaisesOnce) {
    writeTimerRegister(reg(0, 8), 100);
    // Bit 3 resets the count at the target and bit 4 raises the interrupt there.
    writeTimerRegister(reg(0, 4), (1u << 3) | (1u << 4));
    advance(250);
    syncTimers();
    EXPECT_EQ(machine.timers.count[0], 48u); // 250 mod 101: the count runs 0 ... 100
    EXPECT_EQ(machine.interrupts.i_stat, 1u << irq::Timer0);
    // A mode read clears bits 11 and 12, so the second read shows neither flag.
    const uint32_t mode = readTimerRegister(reg(0, 4));
    EXPECT_EQ(mode & 0x1C00, 0xC00u); // written and target reached
    EXPECT_EQ(readTimerRegister(reg(0, 4)) & 0x1800, 0u);
}

// The count takes every value 0 ... target, so the period is target + 1; the target is
// reached on the tick where the count becomes it, and target 0 is reached at the wrap.
TEST_F(TimerTest, ResetAtTargetReachesTheTargetWhenTheCountBecomesIt) {
    struct Case {
        const char* name;
        uint32_t target, start, ticks, count;
        bool reached;
    } cases[] = {
        {"one tick short", 100, 0, 99, 99, false},
        {"the count becomes the target", 100, 0, 100, 100, true},
        {"the next tick wraps to 0", 100, 0, 101, 0, true},
        {"reached twice in one catch-up", 100, 0, 201, 100, true},
        {"at the target: the next tick wraps, unflagged", 100, 100, 1, 0, false},
        {"at the target: back there after a whole period", 100, 100, 101, 100, true},
        {"at the target: not back there a tick before", 100, 100, 100, 99, false},
        {"target 0: the count runs up to 0xFFFF", 0, 0, 0xFFFF, 0xFFFF, false},
        {"target 0: reached when it wraps to 0", 0, 0, 0x10000, 0, true},
        {"target 0: from 0xFFFF, one tick wraps", 0, 0xFFFF, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the machine so that flags and I_STAT left by the case before cannot
        // carry over.
        resetMachine();
        writeTimerRegister(reg(0, 8), c.target);
        writeTimerRegister(reg(0, 4), (1u << 3) | (1u << 4));
        writeTimerRegister(reg(0, 0), c.start);
        advance(c.ticks);
        EXPECT_EQ(readTimerRegister(reg(0, 0)), c.count);
        EXPECT_EQ(readTimerRegister(reg(0, 4)) & 0x800, c.reached ? 0x800u : 0u);
        EXPECT_EQ(machine.interrupts.i_stat, c.reached ? 1u << irq::Timer0 : 0u);
    }
}

TEST_F(TimerTest, ResetAtTargetZeroWrapsAtTheFullRange) {
    // After reset the target is 0, so the count wraps after 0xFFFF; 0x10005 cycles leave 5 and set
    // only the target flag.
    writeTimerRegister(reg(1, 4), 1u << 3);
    advance(0x10005);
    EXPECT_EQ(readTimerRegister(reg(1, 0)), 5u);
    EXPECT_EQ(readTimerRegister(reg(1, 4)) & 0x1800, 0x800u);
}

TEST_F(TimerTest, CountAboveTargetIsReducedEvenWithoutATick) {
    writeTimerRegister(reg(0, 4), (1u << 3) | (1u << 8));
    writeTimerRegister(reg(0, 8), 10);
    writeTimerRegister(reg(0, 0), 25);
    advance(1);                                  // no divided tick, but cycles passed
    EXPECT_EQ(readTimerRegister(reg(0, 0)), 3u); // 25 mod 11
    // Reads the field directly, since a mode read would clear the flag it checks.
    EXPECT_NE(machine.timers.mode[0] & 0x800, 0u);
}

TEST_F(TimerTest, FreeRunningIgnoresTargetAndRaisesOnlyWithBit5) {
    writeTimerRegister(reg(2, 8), 10);
    writeTimerRegister(reg(2, 4), 1u << 4);
    advance(0x10010);
    // Without bit 3 the count runs past 10 and wraps at 0x10000; 0x10010 cycles leave 0x10 and
    // only the overflow flag, with no interrupt.
    EXPECT_EQ(readTimerRegister(reg(2, 0)), 0x10u);
    EXPECT_EQ(machine.interrupts.i_stat, 0u);
    EXPECT_EQ(readTimerRegister(reg(2, 4)) & 0x1800, 0x1000u);

    // The mode write restarts the count at 0; after 0x10000 cycles it overflows, and bit 5 raises
    // timer 2's line, irq::Timer0 + 2.
    writeTimerRegister(reg(2, 4), 1u << 5);
    advance(0x10000);
    syncTimers();
    EXPECT_EQ(machine.interrupts.i_stat, 1u << (irq::Timer0 + 2));
}

TEST_F(TimerTest, ModeWriteRestartsAndAnyRegisterAccessCatchesUp) {
    advance(1234);
    writeTimerRegister(reg(0, 0xC), 0); // no register there, but the counters catch up
    EXPECT_EQ(machine.timers.count[0], 1234u);
    EXPECT_EQ(machine.timers.count[2], 1234u);
    // The count restarts at 0 and the mode reads back as 0x7FF, since a write sets neither flag in
    // bits 11-12.
    writeTimerRegister(reg(0, 4), 0xFFFF);
    EXPECT_EQ(machine.timers.count[0], 0u);
    EXPECT_EQ(readTimerRegister(reg(0, 4)), 0x7FFu);
}

} // namespace
