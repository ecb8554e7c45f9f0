/*
 * Tests the BIOS boot loop and the side-loading of an executable on a machine reset before each
 * test. Boot tests write hand-encoded MIPS words into BIOS or RAM, run bootBios, and check the
 * instruction count, pc, frame and interrupt state, or the exit when the loop never reaches the
 * shell entry. Side-load tests use makeExe to build an executable header and text in exe_image,
 * call sideLoadExecutable, and check the registers it sets and the bytes it copies into RAM.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "cpu/bus.h"
#include "disc/boot.h"
#include "support/mips_encoding.h"

namespace {

using namespace mips;

// GPR numbers of t0 and t1 in the MIPS register convention.
enum : uint32_t { T0 = 8, T1 = 9 };

// Stores consecutive 32-bit words 4 bytes apart; memcpy lets the offset be unaligned.
void writeWords(uint8_t* memory, uint32_t offset, std::initializer_list<uint32_t> words) {
    for (uint32_t word : words) {
        std::memcpy(memory + offset, &word, 4);
        offset += 4;
    }
}

// JR is a SPECIAL instruction with function 0x08 and only rs set.
constexpr uint32_t jr(uint32_t rs) {
    return special(0x08, rs, 0, 0);
}

class BootTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }
};

TEST_F(BootTest, StopsOnlyAtTheExactShellEntry) {
    // The ROM jumps to the KUSEG mirror of the shell entry; the code there goes on to the
    // KSEG1 mirror and only then to 0x80030000.
    writeWords(machine.bios, 0, {lui(T0, 0x0003), jr(T0), Nop});
    writeWords(machine.ram, 0x30000,
               {beq(T1, 0, 4), addiu(T1, T1, 1), lui(T0, 0x8003), jr(T0), Nop, lui(T0, 0xA003),
                jr(T0), Nop});
    // Trace: the BIOS takes 3 instructions to reach 0x00030000. There t1 is 0, so beq jumps ahead
    // to lui 0xA003: beq, addiu, lui, jr and nop make 5. At 0xA0030000 t1 is 1, so beq falls
    // through: beq, addiu, lui 0x8003, jr and nop make 5 more, for a total of 13.
    EXPECT_EQ(bootBios(), 3u + 5u + 5u);
    EXPECT_EQ(machine.cpu.pc, ShellEntry);
}

TEST_F(BootTest, RaisesVerticalBlanksWhileBooting) {
    // Count down past one frame of cycles, then go to the shell entry.
    writeWords(machine.bios, 0,
               {lui(T1, 0x0005), addiu(T1, T1, -1), bne(T1, 0, static_cast<uint32_t>(-2)), Nop,
                lui(T0, 0x8003), jr(T0), Nop});
    bootBios();
    // Exactly one vertical blank was raised: one frame counted, the next deadline two frames in,
    // and I_STAT bit 0 set.
    EXPECT_EQ(machine.frame_count, 1u);
    EXPECT_EQ(machine.FrameDeadline, 2 * CyclesPerFrame);
    EXPECT_EQ(machine.interrupts.i_stat, 1u);
}

TEST_F(BootTest, GivesUpAfterTheInstructionLimit) {
    // The branch targets itself (pc + 4 - 4), so the loop never reaches the shell entry and
    // bootBios must hit its limit and exit.
    writeWords(machine.bios, 0, {beq(0, 0, static_cast<uint32_t>(-1)), Nop});
    EXPECT_EXIT(bootBios(), ::testing::ExitedWithCode(1), "^A BIOS não iniciou.\n$");
}

// Field order matches the offsets makeExe writes: four words at 0x10 and two at 0x30.
struct ExeHeader {
    uint32_t pc = 0x80010000, gp = 0x1234, text_address = 0x80010000, text_size = 0;
    uint32_t stack_base = 0, stack_offset = 0;
};

// Zeroes the buffer, writes the marker and header words, and fills text from offset 2048 with byte
// k set to k + 1. The size is 2048 + text_bytes, so the header's text_size may claim more than the
// file holds.
void makeExe(const ExeHeader& h, uint32_t text_bytes) {
    std::memset(exe_image.bytes, 0, sizeof exe_image.bytes);
    std::memcpy(exe_image.bytes, "PS-X EXE", 8);
    writeWords(exe_image.bytes, 0x10, {h.pc, h.gp, h.text_address, h.text_size});
    writeWords(exe_image.bytes, 0x30, {h.stack_base, h.stack_offset});
    for (uint32_t i = 0; i < text_bytes; ++i)
        exe_image.bytes[2048 + i] = static_cast<uint8_t>(i + 1);
    exe_image.size = 2048 + text_bytes;
}

class SideLoadTest : public BootTest {};

TEST_F(SideLoadTest, HeaderOnlyStillStartsTheProgram) {
    machine.cpu.gpr[29] = 0x801FFF00;
    // text_size says 64 but no text follows the header, so nothing may be copied.
    makeExe({.pc = 0x80012340, .gp = 0x8001F000, .text_size = 64}, 0);
    sideLoadExecutable(false);
    EXPECT_EQ(machine.cpu.pc, 0x80012340u);
    EXPECT_EQ(machine.cpu.next_pc, 0x80012344u);
    EXPECT_EQ(machine.cpu.gpr[28], 0x8001F000u);
    // The executable still starts: pc and next_pc point at the entry, gp comes from the header,
    // and RAM at the text address stays 0.
    EXPECT_EQ(machine.cpu.gpr[29], 0x801FFF00u); // stack base 0 leaves sp alone
    EXPECT_EQ(busRead(0x80010000, 4), 0u);
}

TEST_F(SideLoadTest, CopiesTextBoundedByTheFileAndByRam) {
    struct Case {
        const char* name;
        uint32_t text_address, text_size, text_bytes, ram_offset, copied;
    } cases[] = {
        {"size larger than the file", 0x80010000, 4096, 100, 0x10000, 100},
        {"KUSEG address", 0x00010000, 8, 8, 0x10000, 8},
        {"KSEG1 address above bit 20", 0xA0E10000, 8, 8, 0x010000, 8},
        {"text running past the end of RAM", 0x801FFFF0, 64, 64, 0x1FFFF0, 16},
    };
    for (const Case& c : cases) {
        resetMachine();
        makeExe({.text_address = c.text_address, .text_size = c.text_size}, c.text_bytes);
        sideLoadExecutable(false);
        EXPECT_EQ(machine.ram[c.ram_offset], 1) << c.name;
        // Since text byte k holds k + 1, the last copied byte equals the number copied.
        EXPECT_EQ(uint32_t{machine.ram[c.ram_offset + c.copied - 1]}, c.copied) << c.name;
        if (c.ram_offset + c.copied < RamSize) {
            EXPECT_EQ(machine.ram[c.ram_offset + c.copied], 0) << c.name;
        }
        EXPECT_EQ(machine.ram[0], 0) << c.name; // nothing wrapped to the start of RAM
    }
}

TEST_F(SideLoadTest, StackBaseSetsSpAndFp) {
    makeExe({.stack_base = 0x801FFF00, .stack_offset = 0}, 0);
    sideLoadExecutable(false);
    EXPECT_EQ(machine.cpu.gpr[29], 0x801FFF00u);
    EXPECT_EQ(machine.cpu.gpr[30], 0x801FFF00u);
    makeExe({.stack_base = 0x801FFF00, .stack_offset = 0x100}, 0);
    sideLoadExecutable(false);
    // Both registers take base + offset: 0x801FFF00 + 0x100 = 0x80200000.
    EXPECT_EQ(machine.cpu.gpr[29], 0x80200000u);
    EXPECT_EQ(machine.cpu.gpr[30], 0x80200000u);
}

// The word at 0x8001C584 is replaced only when skip_fmv is set and the loaded word equals
// MovieCall; a word differing by one is left as loaded.
TEST_F(SideLoadTest, MoviePatchOnlyOnTheKnownBuild) {
    constexpr uint32_t MovieCall = 0x0C0072F6, MovieSkip = 0x080071E7;
    struct Case {
        const char* name;
        bool skip_fmv;
        uint32_t word, expected;
    } cases[] = {
        {"patched", true, MovieCall, MovieSkip},
        {"not asked", false, MovieCall, MovieCall},
        {"another build", true, 0x0C0072F7, 0x0C0072F7},
    };
    for (const Case& c : cases) {
        resetMachine();
        // A 4-byte text placed so its only word lands at the checked address.
        makeExe({.text_address = 0x8001C584, .text_size = 4}, 4);
        std::memcpy(exe_image.bytes + 2048, &c.word, 4);
        sideLoadExecutable(c.skip_fmv);
        EXPECT_EQ(busRead(0x8001C584, 4), c.expected) << c.name;
    }
}

TEST_F(SideLoadTest, RejectsShortOrUnmarkedExecutables) {
    makeExe({}, 0);
    // One byte short of the 2048-byte header is rejected, as is a marker with its last byte
    // changed.
    exe_image.size = 2047;
    EXPECT_EXIT(sideLoadExecutable(false), ::testing::ExitedWithCode(1), "^EXE inválido.\n$");
    makeExe({}, 0);
    exe_image.bytes[7] = 'F';
    EXPECT_EXIT(sideLoadExecutable(false), ::testing::ExitedWithCode(1), "^EXE inválido.\n$");
}

} // namespace
