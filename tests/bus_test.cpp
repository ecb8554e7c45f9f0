/*
 * Tests how busRead and busWrite decode addresses on a reset machine: RAM mirrors across segments,
 * read-only BIOS, scratchpad bounds, unmapped and expansion regions, and the width of the
 * interrupt registers.
 */
#include <gtest/gtest.h>

#include "cpu/bus.h"
#include "disc/boot.h"

namespace {

class BusTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }
};

TEST_F(BusTest, RamMirrorsAndSegmentsReachTheSameByte) {
    busWrite(0x00000000, 0xCAFEF00D, 4);
    // One RAM byte appears at each 2 MiB mirror in KUSEG, KSEG0 and KSEG1.
    for (uint32_t address : {0x00000000u, 0x00200000u, 0x80400000u, 0xA0600000u})
        EXPECT_EQ(busRead(address, 4), 0xCAFEF00Du) << std::hex << address;
    busWrite(0x80000102, 0xBEEF, 2);
    // Little-endian: the halfword at 0x102 becomes the upper half of the word at 0x100, and 0xBE
    // is its byte at 0x103.
    EXPECT_EQ(busRead(0x00000100, 4), 0xBEEF0000u);
    EXPECT_EQ(busRead(0xA0000103, 1), 0xBEu);
}

TEST_F(BusTest, BiosIsReadOnlyInEverySegment) {
    const uint32_t word = busRead(0xBFC00000, 4);
    EXPECT_EQ(busRead(0x1FC00000, 4), word);
    EXPECT_EQ(busRead(0x9FC00000, 4), word);
    for (uint32_t address : {0x1FC00000u, 0x9FC00000u, 0xBFC00000u})
        busWrite(address, ~word, 4);
    EXPECT_EQ(busRead(0xBFC00000, 4), word);
}

TEST_F(BusTest, ScratchpadInEverySegmentAndNothingPastIt) {
    busWrite(0x1F800000, 0x11223344, 4);
    EXPECT_EQ(busRead(0x9F800000, 4), 0x11223344u);
    EXPECT_EQ(busRead(0xBF800000, 4), 0x11223344u);
    // The scratchpad ends at 0x1F800400, so this write is dropped and the address reads 0.
    busWrite(0x1F800400, 0x55, 4);
    EXPECT_EQ(busRead(0x1F800400, 4), 0u);
    EXPECT_EQ(busRead(0x1F800000, 4), 0x11223344u);
}

TEST_F(BusTest, UnmappedRegionsAndExpansionRegion1) {
    EXPECT_EQ(busRead(0x1F000084, 1), 0xFFu);
    // Expansion region 1 reads 0xFF only for byte reads; wider reads give 0.
    EXPECT_EQ(busRead(0x1F000084, 2), 0u);
    EXPECT_EQ(busRead(0x1F000084, 4), 0u);
    busWrite(0xFFFE0130, 0x804, 4);
    EXPECT_EQ(busRead(0xFFFE0130, 4), 0u);
    EXPECT_EQ(busRead(0x20000000, 4), 0u); // KUSEG above 512 MiB reaches nothing
    EXPECT_EQ(busRead(0x1F802000, 4), 0u);
}

TEST_F(BusTest, InterruptRegistersOnlyAtTheirFirstByte) {
    machine.interrupts.i_stat = 0x7FF;
    busWrite(0x1F801070, 0x00FF, 2);
    EXPECT_EQ(machine.interrupts.i_stat, 0x0FFu);
    // A write at the register's upper halfword leaves i_stat unchanged.
    busWrite(0x1F801072, 0, 2);
    EXPECT_EQ(machine.interrupts.i_stat, 0x0FFu);
    EXPECT_EQ(busRead(0x1F801071, 1), 0u);
    EXPECT_EQ(busRead(0x1F801070, 1), 0xFFu);
}

} // namespace
