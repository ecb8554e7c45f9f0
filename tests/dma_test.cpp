/*
 * Checks the DMA controller through the emulated bus. It covers how stores and loads of each width
 * land in the per-channel MADR, BCR and CHCR registers and in the shared DPCR and DICR. It also
 * covers how many RAM words each sync mode moves and in which direction, the channel 6 ordering
 * table, linked lists and blocks fed to GP0, GPU reads into RAM, and the MDEC-out channel that can
 * stay pending. SetUp resets the machine, and the table-driven tests reset again for each case, so
 * no register, flag or RAM word carries over between cases. A transfer is judged by filling RAM
 * with a known byte and counting the words that differ afterwards; interrupts are judged by the
 * DMA bit of I_STAT.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "cpu/bus.h"
#include "disc/boot.h"
#include "gpu/gpu.h"
#include "support/dma_channel.h"
#include "system/dma.h"
#include "system/interrupts.h"

namespace {

// CHCR values that start a transfer, as programs write them.
constexpr uint32_t ManualStart = ChcrBusy | ChcrTrigger;
// Block mode starts on the busy bit alone; the start test shows that only manual mode waits for
// the trigger.
constexpr uint32_t BlockStart = ChcrBusy | ChcrBlock;
// Sync mode value 3 in bits 9-10. With BCR 0x00020003 it moves 3 words x 2 blocks = 6, just as
// block mode would.
constexpr uint32_t SyncMode3 = 3u << 9;         // handled as block
constexpr uint32_t DicrAllEnabled = 0x00FF0000; // channel enables 16-22 and master 23
constexpr uint32_t Fill = 0xA5A5A5A5;           // every RAM word before a transfer

// The static helpers go through busRead and busWrite, so checks see what a program would see.
// fillRam is the one exception: it writes machine.ram directly.
class DmaTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }

    // A CPU load: the device returns 32 bits and the CPU keeps the low `width` bytes.
    static uint32_t load(uint32_t address, uint32_t width) {
        const uint32_t value = busRead(address, width);
        // Width 4 is split off because 1u << 32 would be undefined. For width 2 the mask is (1 <<
        // 16) - 1 = 0xFFFF; for width 1 it is 0xFF.
        return width == 4 ? value : value & ((1u << (8 * width)) - 1);
    }
    static uint32_t ram(uint32_t address) { return busRead(address, 4); }
    static void setRam(uint32_t address, uint32_t word) { busWrite(address, word, 4); }
    // Makes every RAM word equal Fill before a transfer, which changedWords relies on.
    static void fillRam() { std::memset(machine.ram, 0xA5, RamSize); }
    // Scans all of RAM one word at a time and counts the words that no longer equal Fill. A word
    // rewritten with the Fill value itself would go uncounted.
    static uint32_t changedWords() {
        uint32_t changed = 0;
        for (uint32_t a = 0; a < RamSize; a += 4)
            changed += ram(a) != Fill;
        return changed;
    }
    // Looks only at the DMA line's bit of I_STAT, read as a full word.
    static bool dmaInterruptRaised() { return (load(IStatAddress, 4) & (1u << irq::Dma)) != 0; }
    // Writes zero to I_STAT so that the next check sees only interrupts raised after this point.
    static void acknowledgeInterrupts() { busWrite(IStatAddress, 0, 4); }
};

// Each case stores a full word, then a narrower store at an offset, and reads the whole register
// back. MADR keeps 24 bits, a halfword store merges into its half, and a byte store replaces the
// whole register with the byte. For example, 0x1234 stored to the upper half of MADR 0x00ABCDEF
// keeps only 0x34 in bits 16-23, giving 0x0034CDEF.
TEST_F(DmaTest, ChannelRegisterStoreWidths) {
    struct Case {
        const char* name;
        uint32_t reg;
        uint32_t before;
        uint32_t address;
        uint32_t value;
        uint32_t width;
        uint32_t expected;
    } cases[] = {
        {"MADR word keeps 24 bits", madrAddress(0), 0, madrAddress(0), 0xFFFFFFFF, 4, 0x00FFFFFF},
        {"MADR upper half takes bits 16-23 only", madrAddress(1), 0x00ABCDEF, madrAddress(1) + 2,
         0x1234, 2, 0x0034CDEF},
        {"MADR lower half keeps the upper", madrAddress(2), 0x00ABCDEF, madrAddress(2), 0xFFFF, 2,
         0x00ABFFFF},
        {"MADR byte replaces all", madrAddress(3), 0x00ABCDEF, madrAddress(3) + 1, 0x7F, 1, 0x7F},
        {"BCR upper half", bcrAddress(4), 0x12345678, bcrAddress(4) + 2, 0xBEEF, 2, 0xBEEF5678},
        {"BCR lower half", bcrAddress(5), 0x12345678, bcrAddress(5), 0xBEEF, 2, 0x1234BEEF},
        {"BCR byte replaces all", bcrAddress(6), 0x12345678, bcrAddress(6) + 3, 0xAA, 1, 0xAA},
        {"BCR word", bcrAddress(0), 0x12345678, bcrAddress(0), 0xFFFFFFFF, 4, 0xFFFFFFFF},
        {"CHCR upper half", chcrAddress(5), 0x00000703, chcrAddress(5) + 2, 0x7000, 2, 0x70000703},
        {"CHCR lower half", chcrAddress(5), 0x70000000, chcrAddress(5), 0x0201, 2, 0x70000201},
        {"CHCR byte replaces all", chcrAddress(5), 0x70000000, chcrAddress(5) + 1, 0x03, 1, 0x03},
        {"CHCR word", chcrAddress(4), 0, chcrAddress(4), 0x40000601, 4, 0x40000601},
    };
    for (const Case& c : cases) {
        // Resets for each case, since several cases share a register and the before value must be
        // the only earlier write.
        resetMachine();
        busWrite(c.reg, c.before, 4);
        busWrite(c.address, c.value, c.width);
        EXPECT_EQ(load(c.reg, 4), c.expected) << c.name;
    }
}

// Offset 0xC in each channel's block has no register. A full-word store of all ones there reads
// back 0, and MADR, BCR and CHCR stay at their reset value of 0, so the store reached no
// neighbouring register.
TEST_F(DmaTest, OffsetsWithoutRegistersIgnoreStoresAndReadZero) {
    for (uint32_t channel = 0; channel < 7; ++channel) {
        busWrite(madrAddress(channel) + 0xC, 0xFFFFFFFF, 4);
        EXPECT_EQ(load(madrAddress(channel) + 0xC, 4), 0u) << "channel " << channel;
        EXPECT_EQ(load(madrAddress(channel), 4), 0u) << "channel " << channel;
        EXPECT_EQ(load(bcrAddress(channel), 4), 0u) << "channel " << channel;
        EXPECT_EQ(load(chcrAddress(channel), 4), 0u) << "channel " << channel;
    }
    // DPCR's reset value as this model sets it, while DICR resets to 0.
    EXPECT_EQ(load(DpcrAddress, 4), 0x07654321u);
    EXPECT_EQ(load(DicrAddress, 4), 0u);
}

// Narrow loads differ by register. MADR and DPCR return their low bits at offset 0 but read 0 at
// any other offset. DICR returns whatever byte or halfword sits in the addressed lane, so byte 2
// of 0x00AB0012 reads 0xAB.
TEST_F(DmaTest, PartialReads) {
    busWrite(madrAddress(0), 0x00123456, 4);
    // 0x00AB0012 touches only writable DICR bits (enables in 16-23 and bits 0-5), so it reads back
    // unchanged.
    busWrite(DicrAddress, 0x00AB0012, 4);
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t width;
        uint32_t expected;
    } cases[] = {
        {"MADR lower half", madrAddress(0), 2, 0x3456},
        {"MADR upper half reads 0", madrAddress(0) + 2, 2, 0},
        {"MADR byte 1 reads 0", madrAddress(0) + 1, 1, 0},
        {"DPCR word", DpcrAddress, 4, 0x07654321},
        {"DPCR byte 0", DpcrAddress, 1, 0x21},
        {"DPCR byte 1 reads 0", DpcrAddress + 1, 1, 0},
        {"DPCR upper half reads 0", DpcrAddress + 2, 2, 0},
        {"DPCR byte 3 reads 0", DpcrAddress + 3, 1, 0},
        {"DICR word", DicrAddress, 4, 0x00AB0012},
        {"DICR byte 0", DicrAddress, 1, 0x12},
        {"DICR byte 1", DicrAddress + 1, 1, 0x00},
        {"DICR byte 2", DicrAddress + 2, 1, 0xAB},
        {"DICR upper half", DicrAddress + 2, 2, 0x00AB},
        {"DICR byte 3", DicrAddress + 3, 1, 0x00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load(c.address, c.width), c.expected) << c.name;
}

// Unlike the channel registers, DPCR merges byte and halfword stores into their lane: byte 0xAB at
// offset 2 of 0x07654321 gives 0x07AB4321. Each case resets so that it starts from that value.
TEST_F(DmaTest, DpcrByteLanes) {
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t width;
        uint32_t value;
        uint32_t expected;
    } cases[] = {
        {"byte 0", DpcrAddress, 1, 0x99, 0x07654399},
        {"byte 2", DpcrAddress + 2, 1, 0xAB, 0x07AB4321},
        {"byte 3", DpcrAddress + 3, 1, 0x0F, 0x0F654321},
        {"lower half", DpcrAddress, 2, 0x1111, 0x07651111},
        {"upper half", DpcrAddress + 2, 2, 0xBEEF, 0xBEEF4321},
        {"word", DpcrAddress, 4, 0x12345678, 0x12345678},
    };
    for (const Case& c : cases) {
        resetMachine();
        busWrite(c.address, c.value, c.width);
        EXPECT_EQ(load(DpcrAddress, 4), c.expected) << c.name;
    }
}

TEST_F(DmaTest, DicrStoresOnlyItsWritableBits) {
    busWrite(DicrAddress, 0xFFFF7FFF, 4); // every bit but force; no flag was set to clear
    // Of 0xFFFF7FFF only bits 0-5 and the enables 16-23 remain, giving 0x00FF003F. Flag bits are
    // cleared by writing 1 rather than set, and bit 31 is computed.
    EXPECT_EQ(load(DicrAddress, 4), 0x00FF003Fu);
    EXPECT_FALSE(dmaInterruptRaised());
    // A zero byte in lane 0 clears bits 0-5 but leaves the enables in place, giving 0x00FF0000.
    busWrite(DicrAddress, 0x00, 1);
    EXPECT_EQ(load(DicrAddress, 4), 0x00FF0000u);
    // 0x80 in lane 1 is bit 15. With it set, the computed bit 31 turns on with no channel flag at
    // all, giving 0x80FF8000.
    busWrite(DicrAddress + 1, 0x80, 1); // force: the master flag is computed, IRQ raised
    EXPECT_EQ(load(DicrAddress, 4), 0x80FF8000u);
    EXPECT_TRUE(dmaInterruptRaised());
}

// Walks bit 31 through set, hold, re-raise and clear. The interrupt is raised when bit 31 turns
// on, or on a DICR write while it is on, but not merely because it stays on.
TEST_F(DmaTest, DicrFlagsAndTheMasterFlag) {
    // Bit 23 is the master enable; only channels 2 and 5 may set a flag.
    const uint32_t enables = (1u << 23) | dicrEnable(2) | dicrEnable(5);
    busWrite(DicrAddress, enables, 4);
    runDmaChannel(2, 0, 0, BlockStart | ChcrFromRam); // a block count of 0 still completes
    // Flag 2, with its own enable and the master enable, makes bit 31 true, and that raises the
    // interrupt.
    EXPECT_EQ(load(DicrAddress, 4), enables | dicrFlag(2) | DicrMasterFlag);
    EXPECT_TRUE(dmaInterruptRaised());

    acknowledgeInterrupts();
    runDmaChannel(5, 0, 0, ManualStart);
    EXPECT_EQ(load(DicrAddress, 4), enables | dicrFlag(2) | dicrFlag(5) | DicrMasterFlag);
    EXPECT_FALSE(dmaInterruptRaised()) << "the master flag was already set";

    busWrite(DicrAddress, enables | dicrFlag(2), 4); // write 1 to clear flag 2
    EXPECT_EQ(load(DicrAddress, 4), enables | dicrFlag(5) | DicrMasterFlag);
    EXPECT_TRUE(dmaInterruptRaised()) << "a DICR write raises again while the condition holds";

    acknowledgeInterrupts();
    // dicrFlag(5) >> 24 turns the flag bit into its lane-3 byte. With both flags gone, bit 31
    // turns off and nothing is raised.
    busWrite(DicrAddress + 3, dicrFlag(5) >> 24, 1); // byte lane 3 clears flag 5 only
    EXPECT_EQ(load(DicrAddress, 4), enables);
    EXPECT_FALSE(dmaInterruptRaised());

    runDmaChannel(3, 0, 0, BlockStart); // channel 3 is not enabled: no flag
    EXPECT_EQ(load(DicrAddress, 4), enables);
    EXPECT_FALSE(dmaInterruptRaised());

    // Bit 15 alone, with no master enable and no flags, turns bit 31 on. The second pass shows
    // that each such write raises again after an acknowledge, even though bit 31 never turned off.
    for (int write = 0; write < 2; ++write) {
        busWrite(DicrAddress, 0x8000, 4);
        EXPECT_EQ(load(DicrAddress, 4), 0x80008000u) << "force write " << write;
        EXPECT_TRUE(dmaInterruptRaised()) << "force write " << write;
        acknowledgeInterrupts();
    }
}

// A flag set while the master enable is off leaves bit 31 off and raises nothing. The interrupt
// comes only once a later DICR store makes the condition true.
TEST_F(DmaTest, FlagWithoutMasterEnableRaisesWhenEnabledLater) {
    busWrite(DicrAddress, dicrEnable(2), 4);
    runDmaChannel(2, 0, 0, BlockStart | ChcrFromRam);
    EXPECT_EQ(load(DicrAddress, 4), dicrEnable(2) | dicrFlag(2));
    EXPECT_FALSE(dmaInterruptRaised());
    busWrite(DicrAddress + 2, 0x84, 1); // master enable and channel 2 enable
    // 0x84840000 is bit 31 (computed), bit 26 (flag 2), bit 23 (master enable) and bit 18 (channel
    // 2 enable).
    EXPECT_EQ(load(DicrAddress, 4), 0x84840000u);
    EXPECT_TRUE(dmaInterruptRaised());
}

// Each case gives the number of changed RAM words and the first and last address in transfer
// order. In manual mode a BCR of 0 means 65,536 words, so the last is 0x1000 + 0xFFFF * 4 =
// 0x40FFC. Block mode moves size x count, so 0x10 x 4 = 64 words ending at 0x10FC. Addresses wrap
// within 2 MiB and ignore MADR's low two bits.
TEST_F(DmaTest, WordCountsAddressesAndCompletion) {
    struct Case {
        const char* name;
        uint32_t channel;
        uint32_t madr;
        uint32_t bcr;
        uint32_t chcr;
        uint32_t changed; // RAM words the transfer writes
        uint32_t first;   // the first and last of them, in transfer order
        uint32_t last;
    } cases[] = {
        {"manual 0 = 65,536 words", 3, 0x1000, 0, ManualStart, 0x10000, 0x1000, 0x40FFC},
        {"manual ignores BCR high", 3, 0x1000, 0xFFFF0003, ManualStart, 3, 0x1000, 0x1008},
        {"block size x count", 3, 0x1000, 0x00040010, BlockStart, 64, 0x1000, 0x10FC},
        {"sync mode 3 as block", 3, 0x1000, 0x00020003, ChcrBusy | SyncMode3, 6, 0x1000, 0x1014},
        {"block count 0", 3, 0x1000, 0x00000010, BlockStart, 0, 0, 0},
        {"block size 0", 3, 0x1000, 0x00100000, BlockStart, 0, 0, 0},
        {"step -4", 3, 0x2000, 3, ManualStart | ChcrBackwards, 3, 0x2000, 0x1FF8},
        {"low MADR bits ignored", 3, 0x1003, 2, ManualStart, 2, 0x1000, 0x1004},
        {"MADR above 2 MiB wraps", 3, 0x00E00010, 1, ManualStart, 1, 0x10, 0x10},
        {"+4 wraps to 0", 3, 0x1FFFFC, 2, ManualStart, 2, 0x1FFFFC, 0x0},
        {"-4 wraps to 0x1FFFFC", 3, 0x4, 3, ManualStart | ChcrBackwards, 3, 0x4, 0x1FFFFC},
        {"SPU to RAM", 4, 0x3000, 0x00020004, BlockStart, 8, 0x3000, 0x301C},
        {"RAM to SPU", 4, 0x3000, 0x00020004, BlockStart | ChcrFromRam, 0, 0, 0},
        {"RAM to MDEC", 0, 0x3000, 0x00020004, BlockStart, 0, 0, 0},
        {"GPU to RAM, nothing to read", 2, 0x3000, 4, ManualStart, 4, 0x3000, 0x300C},
        {"channel 5", 5, 0x3000, 4, ManualStart, 0, 0, 0},
    };
    for (const Case& c : cases) {
        resetMachine();
        fillRam();
        // Enables every channel and the master enable, so each case can expect its own flag, bit
        // 31 and the interrupt.
        busWrite(DicrAddress, DicrAllEnabled, 4);
        runDmaChannel(c.channel, c.madr, c.bcr, c.chcr);
        EXPECT_EQ(changedWords(), c.changed) << c.name;
        if (c.changed != 0) {
            // Where these transfers write RAM they write 0, so the first and last words stand out
            // against the fill.
            EXPECT_EQ(ram(c.first), 0u) << c.name << ": first word";
            EXPECT_EQ(ram(c.last), 0u) << c.name << ": last word";
        }
        // Completion clears only the busy bit; the mode, direction and step bits stay as written.
        EXPECT_EQ(load(chcrAddress(c.channel), 4), c.chcr & ~ChcrBusy) << c.name;
        // The transfer does not advance MADR. It reads back as stored, cut to 24 bits, so 0x1003
        // stays 0x1003.
        EXPECT_EQ(load(madrAddress(c.channel), 4), c.madr & 0x00FFFFFF) << c.name;
        // BCR is also left as written, including 0 for the 65,536-word case.
        EXPECT_EQ(load(bcrAddress(c.channel), 4), c.bcr) << c.name;
        EXPECT_EQ(load(DicrAddress, 4), DicrAllEnabled | dicrFlag(c.channel) | DicrMasterFlag)
            << c.name;
        EXPECT_TRUE(dmaInterruptRaised()) << c.name;
    }
}

TEST_F(DmaTest, StartNeedsTheBusyBitAndInManualModeTheTrigger) {
    fillRam();
    // The trigger without busy starts nothing.
    runDmaChannel(3, 0x1000, 1, ChcrTrigger);
    // Busy without the trigger, in manual mode, leaves the channel armed and RAM untouched.
    runDmaChannel(3, 0x1000, 1, ChcrBusy);
    EXPECT_EQ(changedWords(), 0u);
    EXPECT_EQ(load(chcrAddress(3), 4), ChcrBusy) << "without the trigger the channel waits";
    // ManualStart >> 16 is the upper-half value that holds both bits. A halfword store to the
    // upper half keeps the lower half, so the other CHCR bits survive and the armed channel moves
    // its one word.
    busWrite(chcrAddress(3) + 2, ManualStart >> 16, 2); // a store to the upper half starts
    EXPECT_EQ(changedWords(), 1u);
    EXPECT_EQ(load(chcrAddress(3), 4), ChcrTrigger) << "the trigger bit stays set";
}

// Channel 6 writes a backward chain: each word holds the address of the word below it, and the
// last holds End. It ignores block mode, the step bit and BCR's upper half, and starts on busy
// alone. For example, "block, +4" writes 2 words downward from 0x2000, and "count 0" writes
// 0x10000 words from 0x40000 down to 0x40000 - 0xFFFF * 4 = 0x4.
TEST_F(DmaTest, OrderingTableClear) {
    constexpr uint32_t OtcStart = ManualStart | ChcrBackwards; // as the BIOS starts it
    // Value of the last entry, which the linked-list tests treat as the end of a chain.
    constexpr uint32_t End = 0x00FFFFFF;
    struct Case {
        const char* name;
        uint32_t madr;
        uint32_t bcr;
        uint32_t chcr;
        uint32_t changed;                                   // RAM words written
        std::vector<std::pair<uint32_t, uint32_t>> entries; // some of them: address, value
    } cases[] = {
        {"count 1", 0x100, 1, OtcStart, 1, {{0x100, End}}},
        {"count 3", 0x1000, 3, OtcStart, 3, {{0x1000, 0xFFC}, {0xFFC, 0xFF8}, {0xFF8, End}}},
        {"block, +4", 0x2000, 0x00050002, BlockStart, 2, {{0x2000, 0x1FFC}, {0x1FFC, End}}},
        {"wraps below 0", 0x4, 3, ChcrBusy, 3, {{0x4, 0x0}, {0x0, 0x1FFFFC}, {0x1FFFFC, End}}},
        {"count 0", 0x40000, 0, ChcrBusy, 0x10000, {{0x40000, 0x3FFFC}, {0x8, 0x4}, {0x4, End}}},
    };
    for (const Case& c : cases) {
        resetMachine();
        fillRam();
        runDmaChannel(6, c.madr, c.bcr, c.chcr);
        EXPECT_EQ(changedWords(), c.changed) << c.name;
        for (auto [address, value] : c.entries)
            EXPECT_EQ(ram(address), value) << c.name << " at " << std::hex << address;
        EXPECT_EQ(load(chcrAddress(6), 4), c.chcr & ~ChcrBusy) << c.name;
    }
}

// The node at 0x100 has no words and points back to 0x100, so the walk would never end. The
// channel stops after a fixed count, clears busy, sets flag 2 and leaves MADR reading 0x100.
TEST_F(DmaTest, LinkedListThatNeverEndsStopsAfter262144Nodes) {
    setRam(0x100, 0x00000100); // an empty node that points at itself
    busWrite(DicrAddress, DicrAllEnabled, 4);
    runDmaChannel(2, 0x100, 0, ChcrBusy | ChcrLinkedList | ChcrFromRam);
    EXPECT_EQ(load(chcrAddress(2), 4), ChcrLinkedList | ChcrFromRam);
    EXPECT_EQ(load(DicrAddress, 4), DicrAllEnabled | dicrFlag(2) | DicrMasterFlag);
    EXPECT_EQ(load(madrAddress(2), 4), 0x100u);
}

TEST_F(DmaTest, LinkedListFeedsGp0) {
    setRam(0x1FFFFC, 0x01000300); // one word, which wraps to address 0
    setRam(0x000000, 0xE1000123); // texpage
    setRam(0x000300, 0x00000400); // a node without words
    setRam(0x000400, 0x02FFFFFF); // two words, then the end marker
    setRam(0x000404, 0xE3012345); // drawing area top-left (0x345, 0x48)
    setRam(0x000408, 0xE407FE7F); // drawing area bottom-right (0x27F, 0x1FF)
    // Each header carries a word count in its top byte and the next node's address in its low 24
    // bits, so the walk visits 0x1FFFFC, 0x300, 0x400 and then the end marker.
    runDmaChannel(2, 0x1FFFFC, 0, ChcrBusy | ChcrLinkedList | ChcrFromRam);
    EXPECT_EQ(machine.gpu.texpage, 0x123u);
    EXPECT_EQ(machine.gpu.draw_area_left, 0x345);
    EXPECT_EQ(machine.gpu.draw_area_top, 0x48);
    EXPECT_EQ(machine.gpu.draw_area_right, 0x27F);
    EXPECT_EQ(machine.gpu.draw_area_bottom, 0x1FF);
    EXPECT_EQ(load(chcrAddress(2), 4), ChcrLinkedList | ChcrFromRam);
}

TEST_F(DmaTest, LinkedListStopsAtTheEndMarkerAfterTheNodesWords) {
    setRam(0x1FFFFC, 0x01FFFFFF); // where an ignored end marker would lead
    setRam(0x000000, 0xE1000055);
    struct Case {
        const char* name;
        uint32_t header;
        uint32_t expected_texpage;
    } cases[] = {
        {"the usual end header sends nothing", 0x00FFFFFF, 0},
        {"a node with words and the marker sends them", 0x01FFFFFF, 0x11},
    };
    for (const Case& c : cases) {
        // The loop does not reset, so each case first sets texpage back to 0 through GP0.
        busWrite(Gp0Address, 0xE1000000, 4);
        setRam(0x100, c.header);
        setRam(0x104, 0xE1000011);
        runDmaChannel(2, 0x100, 0, ChcrBusy | ChcrLinkedList | ChcrFromRam);
        EXPECT_EQ(machine.gpu.texpage, c.expected_texpage) << c.name;
    }
}

// Backward block mode sends 0x208 and then 0x204, so the later write, 0x22, is the texpage left
// behind.
TEST_F(DmaTest, BlockToGp0FollowsTheStep) {
    setRam(0x208, 0xE1000011);
    setRam(0x204, 0xE1000022);
    runDmaChannel(2, 0x208, 0x00010002, BlockStart | ChcrFromRam | ChcrBackwards);
    EXPECT_EQ(machine.gpu.texpage, 0x22u);
}

// A block of 2 words from GPUREAD: with no VRAM read active, both words get the latched
// drawing-area value 0x12345.
TEST_F(DmaTest, GpuReadToRam) {
    busWrite(Gp0Address, 0xE3012345, 4);
    busWrite(Gp1Address, 0x10000003, 4); // GPUREAD latches the drawing area's top-left
    runDmaChannel(2, 0x500, 0x00010002, BlockStart);
    EXPECT_EQ(ram(0x500), 0x00012345u);
    EXPECT_EQ(ram(0x504), 0x00012345u);
}

// Channel 1 cannot finish while the MDEC has no output. It stays busy, writes back its start
// address with the low two bits cleared (0x1003 becomes 0x1000), and sets no flag.
TEST_F(DmaTest, MdecOutStaysPendingWithoutOutput) {
    busWrite(DicrAddress, DicrAllEnabled, 4);
    runDmaChannel(1, 0x1003, 0x00040010, BlockStart);
    EXPECT_EQ(load(chcrAddress(1), 4), BlockStart) << "still busy";
    EXPECT_EQ(load(madrAddress(1), 4), 0x1000u) << "the transfer's address is written back";
    EXPECT_EQ(load(DicrAddress, 4), DicrAllEnabled);
    EXPECT_FALSE(dmaInterruptRaised());

    // Channel 0 completes and sets flag 0 even though its input yields nothing for channel 1.
    runDmaChannel(0, 0x3000, 0x00010004, BlockStart); // input that yields no output
    EXPECT_EQ(load(chcrAddress(0), 4), ChcrBlock);
    EXPECT_EQ(load(chcrAddress(1), 4), BlockStart);

    // Neither a CHCR store that clears busy nor a fresh start replaces the pending transfer, so
    // MADR keeps 0x1000 instead of 0x2000.
    busWrite(chcrAddress(1), ChcrBlock, 4); // does not cancel the pending transfer
    runDmaChannel(1, 0x2000, 0x00040010, BlockStart);
    EXPECT_EQ(load(madrAddress(1), 4), 0x1000u) << "a restart keeps the pending address";
    EXPECT_EQ(load(DicrAddress, 4), DicrAllEnabled | dicrFlag(0) | DicrMasterFlag);

    // cancelMdecOut drops the pending transfer; only after that does a start use the new MADR.
    cancelMdecOut(); // the MDEC's reset
    EXPECT_EQ(load(chcrAddress(1), 4), BlockStart) << "cancelling leaves CHCR alone";
    runDmaChannel(1, 0x2000, 0x00040010, BlockStart);
    EXPECT_EQ(load(madrAddress(1), 4), 0x2000u) << "after a cancel a start is new";
}

// A block count of 0 leaves nothing to wait for, so channel 1 completes at once, keeps MADR 0x1004
// as written and sets flag 1.
TEST_F(DmaTest, MdecOutWithNoWordsCompletesAtOnce) {
    busWrite(DicrAddress, DicrAllEnabled, 4);
    runDmaChannel(1, 0x1004, 0x00000010, BlockStart);
    EXPECT_EQ(load(chcrAddress(1), 4), ChcrBlock);
    EXPECT_EQ(load(madrAddress(1), 4), 0x1004u);
    EXPECT_EQ(load(DicrAddress, 4), DicrAllEnabled | dicrFlag(1) | DicrMasterFlag);
    EXPECT_TRUE(dmaInterruptRaised());
}

} // namespace
