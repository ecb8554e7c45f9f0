#include "disc/boot.h"

#include <algorithm>
#include <cstring>

#include "cpu/block_runner.h"
#include "cpu/cpu.h"
#include "cpu/machine.h"
#include "disc/bios_image.h"
#include "disc/disc_image.h"
#include "disc/fatal_error.h"
#include "system/frame.h"

ExeImage exe_image;

namespace {
// The power-on state of every field; reset copies it over the machine in one go.
const Machine default_machine{};

constexpr uint32_t ExeHeaderSize = 2048;
constexpr char ExeMagic[8] = {'P', 'S', '-', 'X', ' ', 'E', 'X', 'E'};

// The game build whose start-up movie call can be jumped over.
constexpr uint32_t MovieCallOffset = 0x1C584;
constexpr uint32_t MovieCallInstruction = 0x0C0072F6; // jal 0x8001CBD8
constexpr uint32_t MovieSkipInstruction = 0x080071E7; // j 0x8001C79C

uint32_t readWord(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}
} // namespace

void resetMachine() {
    machine = default_machine;
    forgetAllCode();
    std::memcpy(machine.bios, quillon_bios_image, BiosSize);
    machine.cdrom.sector_reader = readDiscSector;
}

uint64_t bootBios() {
    for (uint64_t executed = 1; executed <= BootInstructionLimit; ++executed) {
        stepInstruction();
        if (machine.CycleCounter >= machine.FrameDeadline) raiseVerticalBlank();
        if (machine.cpu.pc == ShellEntry) return executed;
    }
    fatalError("A BIOS não iniciou.");
}

void sideLoadExecutable(bool skip_fmv) {
    if (exe_image.size < ExeHeaderSize || std::memcmp(exe_image.bytes, ExeMagic, 8) != 0)
        fatalError("EXE inválido.");
    const uint8_t* header = exe_image.bytes;
    const uint32_t initial_pc = readWord(header + 0x10);
    const uint32_t initial_gp = readWord(header + 0x14);
    const uint32_t text_address = readWord(header + 0x18);
    const uint32_t text_size = readWord(header + 0x1C);
    const uint32_t stack_base = readWord(header + 0x30);
    const uint32_t stack_offset = readWord(header + 0x34);

    // Text that would run past the end of RAM is copied only as far as RAM goes.
    const uint32_t destination = text_address & (RamSize - 1);
    const uint32_t length =
        std::min({text_size, exe_image.size - ExeHeaderSize, RamSize - destination});
    std::memcpy(machine.ram + destination, exe_image.bytes + ExeHeaderSize, length);
    if (length != 0) dropCode(destination, length);

    Cpu& cpu = machine.cpu;
    cpu.pc = initial_pc;
    cpu.next_pc = initial_pc + 4;
    cpu.gpr[28] = initial_gp;
    if (stack_base != 0) {
        cpu.gpr[29] = stack_base + stack_offset;
        cpu.gpr[30] = stack_base + stack_offset;
    }

    if (skip_fmv && readWord(machine.ram + MovieCallOffset) == MovieCallInstruction) {
        std::memcpy(machine.ram + MovieCallOffset, &MovieSkipInstruction, 4);
        noteRamWritten(MovieCallOffset, 4);
    }
}
