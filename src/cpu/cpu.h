#pragma once
#include <cstdint>

// R3000A general state. The interpreter keeps the load delay as one pending
// write (load_reg, load_value) instead of copying the register file per step.
struct Cpu {
    uint32_t gpr[32] = {};
    uint32_t hi = 0;
    uint32_t lo = 0;
    uint32_t pc = 0xBFC00000;
    uint32_t next_pc = 0xBFC00004;
    uint32_t current_pc = 0;
    uint8_t load_reg = 0;
    uint32_t load_value = 0;
    bool in_delay_slot = false;
    bool next_in_delay_slot = false;
    // Derived: the next step takes an interrupt (SR IEc, SR mask, CAUSE bits 8-9 and
    // the I_STAT AND I_MASK line). Recomputed by updateInterruptLine() whenever one of
    // them changes, so the step tests one flag.
    bool interrupt_pending = false;
};

// System control coprocessor. CAUSE bit 10 is not stored: it mirrors the interrupt
// controller's line and is read through readCause().
struct Cop0 {
    uint32_t sr = 0x10900000;
    uint32_t cause = 0;
    uint32_t epc = 0;
    uint32_t badvaddr = 0;
};

namespace cop0 {
constexpr uint32_t SrIEc = 1u << 0;
constexpr uint32_t SrIsolateCache = 1u << 16;
constexpr uint32_t SrBev = 1u << 22;
constexpr uint32_t CauseInterruptLine = 1u << 10;
constexpr uint32_t CauseBranchDelay = 1u << 31;
} // namespace cop0

enum class ExceptionCode : uint32_t {
    Int = 0,
    AdEL = 4,
    AdES = 5,
    Sys = 8,
    Bp = 9,
    RI = 10,
    CpU = 11,
    Ov = 12,
};

constexpr uint32_t CpuClockHz = 33'868'800;

// Executes one instruction (or takes a pending interrupt) exactly as the hardware step.
void stepInstruction();

// Runs up to max_steps instructions, stopping early after the instruction that brings
// CycleCounter to machine.event_deadline or beyond. Returns the number of steps taken.
uint32_t runInstructions(uint32_t max_steps);

// CAUSE as the program reads it: the stored bits plus the live interrupt line in bit 10.
uint32_t readCause();

// Recomputes Cpu::interrupt_pending after SR, CAUSE, I_STAT or I_MASK changed.
void updateInterruptLine();

// Called with the kernel entry (0xA0, 0xB0 or 0xC0) each time execution is about to run
// the instruction there. Null (the default) selects the unobserved fast loop.
using KernelCallObserver = void (*)(uint32_t entry);
void setKernelCallObserver(KernelCallObserver observer);
