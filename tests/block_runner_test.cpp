#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "cdrom/cdrom.h"
#include "cpu/block_runner.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "disc/boot.h"
#include "support/dma_channel.h"
#include "support/mips_encoding.h"
#include "system/interrupts.h"

namespace {

using namespace mips;

constexpr uint32_t CodeBase = 0x80010000;
constexpr uint32_t DataBase = 0x80020000;
constexpr uint32_t TimerBase = 0x1F801100;
constexpr uint32_t ProgramLength = 96;
constexpr uint32_t ExceptionVector = 0x80000080;

// Registers the random instructions use: r1-r12 for values, r27 the timers, r28 a pointer
// into the program (for stores that rewrite code), r29 the data, r31 the link.
constexpr uint32_t TimerPointer = 27, CodePointer = 28, DataPointer = 29, Link = 31;
// r25 holds 0x7FFFFFFF, whose sum with itself overflows.
constexpr uint32_t Overflowing = 25;

// A random program of every kind of instruction the CPU knows, with the hazards the block
// runner must get right: loads followed by their register's use or overwrite (branches
// included), exceptions anywhere (delay slots too), stores into the program itself, device
// accesses (the timers, whose catch-up raises interrupt line 4 in the middle of a block),
// COP0 and GTE transfers, branches and jumps in every form, and loops that wait in place.
class ProgramMaker {
  public:
    explicit ProgramMaker(uint32_t seed) : random_(seed) {}

    std::vector<uint32_t> make() {
        std::vector<uint32_t> words;
        while (words.size() < ProgramLength) {
            if (pick(12) == 0) {
                // A load whose register the next instruction targets while raising an
                // exception, so that it writes nothing and the load lands after all.
                const uint32_t r = value();
                words.push_back(immediate(0x23, DataPointer, r, offset(16) & ~3u));
                words.push_back(pick(2) ? special(0x20, Overflowing, Overflowing, r)
                                        : immediate(0x23, DataPointer, r, 1));
            }
            if (pick(40) == 0) { // a program waiting in place, as for an interrupt
                words.push_back(beq(0, 0, 0xFFFF));
                words.push_back(Nop);
            }
            if (pick(40) == 0) { // polling I_STAT, the delay slot rewriting the register
                const uint32_t r = value();
                words.push_back(lw(r, TimerPointer, 0xFF70));
                words.push_back(pick(2) ? Nop : andi(r, r, 3)); // without the nop: the old r
                words.push_back(andi(r, r, 1));
                words.push_back(beq(r, 0, 0xFFFC));
                words.push_back(addiu(r, 0, 0xFFFE));
            }
            if (pick(40) == 0) { // a loop that changes what it tests each turn
                const uint32_t r = value();
                words.push_back(addiu(r, r, 1));
                words.push_back(bne(r, 0, 0xFFFE));
                words.push_back(pick(2) ? Nop : lw(value(), DataPointer, 0));
            }
            words.push_back(instruction(static_cast<uint32_t>(words.size())));
        }
        words.resize(ProgramLength);
        return words;
    }

    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

  private:
    uint32_t value() { return 1 + pick(12); }
    uint32_t source() {
        const uint32_t r = pick(16);
        return r < 13 ? r : (r == 13 ? DataPointer : r == 14 ? CodePointer : Link);
    }
    uint32_t offset(uint32_t span) { return (pick(span) - 4) & 0xFFFF; }
    uint32_t branchOffset() { return (pick(17) - 8) & 0xFFFF; }

    uint32_t instruction(uint32_t at) {
        static constexpr uint32_t SpecialFunctions[] = {
            0x00, 0x02, 0x03, 0x04, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x18, 0x19,
            0x1A, 0x1B, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B};
        static constexpr uint32_t Loads[] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26};
        static constexpr uint32_t Stores[] = {0x28, 0x29, 0x2A, 0x2B, 0x2E};
        static constexpr uint32_t GteCommands[] = {0x01, 0x06, 0x0C, 0x10, 0x12, 0x13,
                                                   0x1E, 0x28, 0x2D, 0x30, 0x3D, 0x3E};
        switch (pick(20)) {
        case 0:
        case 1:
        case 2:
            return special(SpecialFunctions[pick(std::size(SpecialFunctions))], source(), source(),
                           value(), pick(32));
        case 3:
        case 4: return immediate(0x08 + pick(8), source(), value(), pick(0x10000));
        case 5:
        case 6: return immediate(Loads[pick(std::size(Loads))], DataPointer, value(), offset(40));
        case 7:
            return immediate(Stores[pick(std::size(Stores))], DataPointer, source(), offset(40));
        case 8: // a load straight into the register the next instruction tests
            return immediate(Loads[pick(std::size(Loads))], DataPointer, 1 + pick(3), offset(16));
        case 9: return immediate(0x04 + pick(4), 1 + pick(3), pick(4), branchOffset());
        case 10: return immediate(0x01, source(), pick(2) + 16 * pick(2), branchOffset());
        case 11: // J or JAL to an instruction of the program
            return ((0x02 + pick(2)) << 26) |
                   ((CodeBase + 4 * pick(ProgramLength)) >> 2 & 0x03FFFFFF);
        case 12: // JR or JALR through the link register
            return special(0x08 + pick(2), Link, 0, pick(2) ? Link : value());
        case 13: // rewrite an instruction of the program with a register's value or a copy
            return immediate(0x2B, CodePointer, pick(2) ? source() : 0,
                             (4 * pick(ProgramLength)) & 0xFFFF);
        case 14: // a timer register, read or written; or I_STAT, I_MASK or GPUSTAT read
            if (pick(3) == 0) {
                static constexpr uint32_t Polled[] = {0xFF70, 0xFF74, 0x0714};
                return immediate(0x23, TimerPointer, value(), Polled[pick(3)]);
            }
            return immediate(pick(3) ? 0x23 : 0x2B, TimerPointer, value(),
                             (16 * pick(3) + 4 * pick(3)) & 0xFFFF);
        case 15: // GTE transfers and commands
            switch (pick(5)) {
            case 0:
                return (0x12u << 26) | (1u << 25) | (pick(2) << 19) |
                       GteCommands[pick(std::size(GteCommands))];
            case 1:
                return (0x12u << 26) | ((pick(2) ? 4u : 6u) << 21) | (source() << 16) |
                       (pick(32) << 11);
            case 2:
                return (0x12u << 26) | ((pick(2) ? 0u : 2u) << 21) | (value() << 16) |
                       (pick(32) << 11);
            case 3: return immediate(0x32, DataPointer, pick(32), offset(40));
            default: return immediate(0x3A, DataPointer, pick(32), offset(40));
            }
        case 16: // COP0: reads, SR and CAUSE writes, RFE
            switch (pick(4)) {
            case 0: return mfc0(value(), 12 + pick(3));
            case 1: return mtc0(source(), 12 + pick(2));
            default: return Rfe;
            }
        case 17: // exceptions: SYSCALL, BREAK, a reserved instruction, COP1
            switch (pick(4)) {
            case 0: return 0x0000000C;
            case 1: return 0x0000000D;
            case 2: return 0xFC000000;
            default: return 0x44000000;
            }
        default: return at == 0 ? Nop : special(0x21, source(), source(), value());
        }
    }

    std::mt19937 random_;
};

// Exceptions skip the instruction that raised them and acknowledge every interrupt.
void placeExceptionHandler() {
    const uint32_t handler[] = {
        lui(26, 0x1F80),
        sw(0, 26, 0x1070), // I_STAT = 0
        mfc0(26, 14),      // EPC
        Nop,
        addiu(26, 26, 4),
        special(0x08, 26, 0, 0), // jr k0
        Rfe,
    };
    for (uint32_t i = 0; i < std::size(handler); ++i)
        busWrite(ExceptionVector + 4 * i, handler[i], 4);
}

Machine before_block, fast_result;

// Field by field, so that a failure names what differs.
void expectSameCpu(const Machine& fast, const Machine& plain, uint32_t seed, int block) {
    for (int r = 0; r < 32; ++r)
        EXPECT_EQ(fast.cpu.gpr[r], plain.cpu.gpr[r])
            << "r" << r << " seed " << seed << " block " << block;
    EXPECT_EQ(fast.cpu.pc, plain.cpu.pc) << "seed " << seed << " block " << block;
    EXPECT_EQ(fast.cpu.load_reg, plain.cpu.load_reg) << "seed " << seed << " block " << block;
    EXPECT_EQ(fast.CycleCounter, plain.CycleCounter) << "seed " << seed << " block " << block;
    EXPECT_EQ(fast.cop0.epc, plain.cop0.epc) << "seed " << seed << " block " << block;
}

// Runs random programs block by block; after each block the same number of plain steps
// from the same state must leave the whole machine equal, byte for byte. Deadlines and
// step limits are random too, so blocks are also cut short.
TEST(BlockRunner, RandomProgramsMatchThePlainStepAfterEveryBlock) {
    constexpr uint32_t Programs = 60;
    constexpr int BlocksPerProgram = 40;
    for (uint32_t seed = 1; seed <= Programs; ++seed) {
        ProgramMaker maker(seed);
        resetMachine();
        placeExceptionHandler();
        const std::vector<uint32_t> program = maker.make();
        for (uint32_t i = 0; i < program.size(); ++i)
            busWrite(CodeBase + 4 * i, program[i], 4);
        for (uint32_t i = 0; i < 64; ++i)
            busWrite(DataBase + 4 * i, maker.pick(0xFFFFFFFF), 4);
        Cpu& c = machine.cpu;
        c.pc = CodeBase;
        c.next_pc = CodeBase + 4;
        for (uint32_t r = 1; r < 13; ++r)
            c.gpr[r] = maker.pick(4) ? maker.pick(0xFFFFFFFF) : maker.pick(64);
        c.gpr[Overflowing] = 0x7FFFFFFF;
        c.gpr[TimerPointer] = TimerBase;
        c.gpr[CodePointer] = CodeBase;
        c.gpr[DataPointer] = DataBase + 8;
        c.gpr[Link] = CodeBase + 4 * maker.pick(ProgramLength);
        // Timer 0 counts to a small target and interrupts there; the line is unmasked.
        busWrite(TimerBase + 8, 20 + maker.pick(60), 4);
        busWrite(TimerBase + 4, 0x0058, 4);
        busWrite(IMaskAddress, 1u << irq::Timer0, 4);
        machine.cop0.sr = 0x40000401 | (maker.pick(2) << 10);
        updateInterruptLine();

        for (int block = 0; block < BlocksPerProgram; ++block) {
            machine.event_deadline = machine.CycleCounter + 1 + maker.pick(120);
            const uint32_t max_steps = 1 + maker.pick(40);
            std::memcpy(&before_block, &machine, sizeof machine);
            const uint32_t steps = runBlocks(max_steps, true);
            ASSERT_GE(steps, 1u);
            ASSERT_LE(steps, max_steps);
            std::memcpy(&fast_result, &machine, sizeof machine);
            std::memcpy(&machine, &before_block, sizeof machine);
            for (uint32_t i = 0; i < steps; ++i)
                stepInstruction();
            if (std::memcmp(&fast_result, &machine, sizeof machine) != 0) {
                expectSameCpu(fast_result, machine, seed, block);
                ADD_FAILURE() << "the machines differ after block " << block << " of seed " << seed
                              << " (" << steps << " steps from pc " << std::hex
                              << before_block.cpu.pc << ")";
                return;
            }
        }
    }
}

// Code that has run (and is decoded) and is then replaced without a CPU store: by a CD-ROM
// sector that DMA channel 3 moves over it, as a game loads an overlay, and by the side-load.
// The new code must run, not the decoded old one.
uint8_t overlay_sector[RawSectorSize];

bool readOverlaySector(uint32_t, uint8_t* buffer) {
    std::memcpy(buffer, overlay_sector, RawSectorSize);
    return true;
}

uint32_t runFromCodeBase() {
    machine.cpu.pc = CodeBase;
    machine.cpu.next_pc = CodeBase + 4;
    machine.event_deadline = machine.CycleCounter + 1000;
    runInstructions(2);
    return machine.cpu.gpr[2];
}

void loadOverlayThroughCdDma() {
    const uint32_t overlay[] = {addiu(2, 0, 2), Nop};
    std::memset(overlay_sector, 0, sizeof overlay_sector);
    std::memcpy(overlay_sector + SectorDataOffset, overlay, sizeof overlay);
    machine.cdrom.sector_reader = readOverlaySector;
    busWrite(0x1F8010F0, 0x00008000, 4); // DPCR: channel 3 on
    busWrite(CdStatusRegister, 0, 1);
    for (uint8_t parameter : {0x00, 0x02, 0x00})
        busWrite(CdParameterRegister, parameter, 1);
    busWrite(CdCommandRegister, 0x02, 1); // Setloc 00:02:00
    busWrite(CdCommandRegister, 0x06, 1); // ReadN
    busWrite(CdStatusRegister, 1, 1);
    busWrite(CdInterruptRegister, 0x07, 1); // acknowledge
    machine.CycleCounter = machine.cdrom.next_sector_time;
    stepSectorStream();
    busWrite(CdInterruptRegister, 0x07, 1);
    busWrite(CdStatusRegister, 0, 1);
    busWrite(CdInterruptRegister, 0x80, 1); // request the sector into the data FIFO
    runDmaChannel(3, CodeBase & 0x1FFFFF, 0x00010200, 0x11000000);
}

void sideLoadOverlay() {
    const uint32_t overlay[] = {addiu(2, 0, 3), Nop};
    exe_image = ExeImage{};
    std::memcpy(exe_image.bytes, "PS-X EXE", 8);
    const uint32_t header[] = {CodeBase, 0, CodeBase, 2048};
    std::memcpy(exe_image.bytes + 0x10, header, sizeof header);
    std::memcpy(exe_image.bytes + 2048, overlay, sizeof overlay);
    exe_image.size = 4096;
    sideLoadExecutable(false);
}

TEST(BlockRunner, CodeReplacedByDmaOrTheSideLoadRunsNew) {
    resetMachine();
    busWrite(CodeBase, addiu(2, 0, 1), 4);
    busWrite(CodeBase + 4, Nop, 4);
    ASSERT_EQ(runFromCodeBase(), 1u);
    loadOverlayThroughCdDma();
    ASSERT_EQ(loadLittle(machine.ram + (CodeBase & 0x1FFFFF), 4), addiu(2, 0, 2)) << "the DMA";
    EXPECT_EQ(runFromCodeBase(), 2u) << "code loaded by CD-ROM DMA";
    sideLoadOverlay();
    EXPECT_EQ(runFromCodeBase(), 3u) << "code side-loaded";
}

} // namespace
