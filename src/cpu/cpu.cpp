/*
 * Interprets the CPU one executeStep at a time: a pending interrupt is taken instead of a fetch;
 * otherwise the instruction is fetched, decoded in one switch and run, the previous instruction's
 * delayed load lands, and the step's cycles are added to machine.CycleCounter. Loads and stores
 * take inline RAM and scratchpad paths and fall back to the bus, reporting RAM stores to
 * noteRamWritten. enterException and updateInterruptLine keep COP0 and the cached
 * interrupt_pending flag in step. runInstructions steps one at a time while a kernel call observer
 * is set, and uses runBlocks otherwise.
 */
#include "cpu/cpu.h"

#include "cpu/block_runner.h"
#include "cpu/bus.h"
#include "cpu/gte.h"
#include "cpu/instructions.h"
#include "system/interrupts.h"

namespace {

// Chosen by the SR BEV bit in enterException: set sends exceptions to the boot vector, clear to
// this one.
constexpr uint32_t ExceptionVector = 0x80000080;
constexpr uint32_t BootExceptionVector = 0xBFC00180;
constexpr uint32_t ProcessorId = 2;
// With this offset, SPECIAL function 0x20 becomes case 96 and cannot collide with primary opcodes
// 1 to 63.
constexpr uint32_t SpecialBase = 64;

// While null, observeKernelCall is never reached and runInstructions goes through runBlocks.
KernelCallObserver kernel_call_observer = nullptr;

// The memory accesses of the CPU: RAM and scratchpad are decoded inline, the rest goes
// through the bus.
inline uint32_t readMemory(uint32_t address, uint32_t width) {
    // BIOS reads take the busRead path here; only instruction fetches read it inline. busRead
    // receives the untranslated address and translates it again.
    const uint32_t p = translateAddress(address);
    if (p < 0x00800000) return loadLittle(machine.ram + (p & (RamSize - 1)), width);
    if ((p & 0xFFFFFC00) == 0x1F800000)
        return loadLittle(machine.scratchpad + (p & (ScratchpadSize - 1)), width);
    return busRead(address, width);
}

inline void writeMemory(uint32_t address, uint32_t value, uint32_t width) {
    const uint32_t p = translateAddress(address);
    if (p < 0x00800000) {
        storeLittle(machine.ram + (p & (RamSize - 1)), value, width);
        noteRamWritten(p & (RamSize - 1), width);
    } else if ((p & 0xFFFFFC00) == 0x1F800000) {
        storeLittle(machine.scratchpad + (p & (ScratchpadSize - 1)), value, width);
    } else {
        busWrite(address, value, width);
    }
}

inline uint32_t fetchInstruction(uint32_t address) {
    const uint32_t p = translateAddress(address);
    if (p < 0x00800000) return loadLittle(machine.ram + (p & (RamSize - 1)), 4);
    if ((p & 0xFFF80000) == 0x1FC00000) return loadLittle(machine.bios + (p & (BiosSize - 1)), 4);
    return busRead(address, 4);
}

// current_pc is the instruction not yet run, so EPC names it, or the branch before it when it sits
// in a delay slot. The previous instruction's load still lands, and no cycle is charged.
void takeInterrupt() {
    Cpu& c = machine.cpu;
    c.current_pc = c.pc;
    c.in_delay_slot = c.next_in_delay_slot;
    enterException(ExceptionCode::Int);
    if (c.load_reg != 0) {
        c.gpr[c.load_reg] = c.load_value;
        c.load_reg = 0;
    }
    c.gpr[0] = 0;
}

// Only BadVaddr, SR, Cause, EPC and the processor id read back; any other index reads 0. Cause
// goes through readCause so its interrupt line bit is current.
uint32_t readCop0(uint32_t index) {
    switch (index) {
    case 8: return machine.cop0.badvaddr;
    case 12: return machine.cop0.sr;
    case 13: return readCause();
    case 14: return machine.cop0.epc;
    case 15: return ProcessorId;
    default: return 0;
    }
}

// One instruction, from the interrupt test to the landing of the previous load. The
// pending load is held in locals (r, v); `written` is the register this instruction
// wrote, whose own result beats a landing load.
[[gnu::always_inline]] inline void executeStep() {
    Cpu& c = machine.cpu;
    if (c.interrupt_pending) return takeInterrupt();

    const uint32_t pc = c.pc;
    c.current_pc = pc;
    // A misaligned pc raises AdEL before any fetch, with BadVaddr set to the pc itself.
    if (pc & 3) {
        machine.cop0.badvaddr = pc;
        c.in_delay_slot = c.next_in_delay_slot;
        return enterException(ExceptionCode::AdEL);
    }
    const uint32_t instruction = fetchInstruction(pc);
    // d is pc + 4 unless this instruction is itself a delay slot, and branches count from it: a
    // branch at 0x1000 with offset 3 goes to 0x1004 + 12 = 0x1010. next_pc = d + 4 is the
    // not-taken path.
    const uint32_t d = c.next_pc; // the delay slot address
    c.pc = d;
    c.next_pc = d + 4;
    c.in_delay_slot = c.next_in_delay_slot;
    c.next_in_delay_slot = false;

    // Clearing load_reg lets this instruction's own load start a new delay, while the old one
    // lands only at the end of the step, so this instruction still reads the register's older
    // value.
    uint32_t r = c.load_reg;
    const uint32_t v = c.load_value;
    c.load_reg = 0;
    uint32_t written = 0;
    uint64_t cycles = 1;

    // Instruction fields, decoded where a case needs them.
    uint32_t* const gpr = c.gpr;
    auto rs = [&] { return (instruction >> 21) & 31; };
    auto rt = [&] { return (instruction >> 16) & 31; };
    auto rd = [&] { return (instruction >> 11) & 31; };
    auto shamt = [&] { return (instruction >> 6) & 31; };
    auto imm = [&] { return instruction & 0xFFFF; };
    auto simm = [&] { return signExtend16(instruction); };
    auto s = [&] { return gpr[rs()]; };
    auto t = [&] { return gpr[rt()]; };

    auto setReg = [&](uint32_t index, uint32_t value) {
        gpr[index] = value;
        written = index;
    };
    auto loadDelayed = [&](uint32_t index, uint32_t value) {
        if (index == r) r = 0; // the older value still in flight is dropped
        if (index != 0) {
            c.load_reg = static_cast<uint8_t>(index);
            c.load_value = value;
        }
    };
    // Only a taken branch marks the next instruction as a delay slot, which decides EPC and the
    // Cause BD bit if it faults.
    auto branch = [&](bool taken) {
        if (taken) {
            c.next_pc = d + (simm() << 2);
            c.next_in_delay_slot = true;
        }
    };
    auto jump = [&](uint32_t target) {
        c.next_pc = target;
        c.next_in_delay_slot = true;
    };
    auto exception = [&](ExceptionCode code) { enterException(code); };
    auto addressError = [&](ExceptionCode code, uint32_t address) {
        machine.cop0.badvaddr = address;
        enterException(code);
    };
    // LWL and LWR merge with a value still in flight to the same register.
    auto mergeBase = [&]() { return (rt() != 0 && rt() == r) ? v : t(); };
    // With the cache-isolate bit in SR, the SB, SH, SW, SWL and SWR cases below drop their store.
    auto storesIsolated = [&]() { return (machine.cop0.sr & cop0::SrIsolateCache) != 0; };

    // SPECIAL functions share one jump table with the primary opcodes.
    const uint32_t opcode = instruction >> 26;
    switch (opcode != 0 ? opcode : SpecialBase + (instruction & 0x3F)) {
    case SpecialBase + 0x00: setReg(rd(), t() << shamt()); break;
    case SpecialBase + 0x02: setReg(rd(), t() >> shamt()); break;
    case SpecialBase + 0x03:
        setReg(rd(), static_cast<uint32_t>(static_cast<int32_t>(t()) >> shamt()));
        break;
    // Variable shifts use only the low five bits of rs: an amount of 33 shifts by 1.
    case SpecialBase + 0x04: setReg(rd(), t() << (s() & 31)); break;
    case SpecialBase + 0x06: setReg(rd(), t() >> (s() & 31)); break;
    case SpecialBase + 0x07:
        setReg(rd(), static_cast<uint32_t>(static_cast<int32_t>(t()) >> (s() & 31)));
        break;
    case SpecialBase + 0x08: jump(s()); break;
    // jump reads rs before setReg writes rd, so JALR with rd equal to rs still jumps to the old
    // value. The link, d + 4, is the address after the delay slot.
    case SpecialBase + 0x09:
        jump(s());
        setReg(rd(), d + 4);
        break;
    case SpecialBase + 0x0C: exception(ExceptionCode::Sys); break;
    case SpecialBase + 0x0D: exception(ExceptionCode::Bp); break;
    case SpecialBase + 0x10: setReg(rd(), c.hi); break;
    case SpecialBase + 0x11: c.hi = s(); break;
    case SpecialBase + 0x12: setReg(rd(), c.lo); break;
    case SpecialBase + 0x13: c.lo = s(); break;
    // The 64-bit product is split: -1 times 2 is -2, giving hi 0xFFFFFFFF and lo 0xFFFFFFFE. The
    // extra cycles are charged at once.
    case SpecialBase + 0x18: {
        const int64_t product = int64_t{static_cast<int32_t>(s())} * static_cast<int32_t>(t());
        c.hi = static_cast<uint32_t>(static_cast<uint64_t>(product) >> 32);
        c.lo = static_cast<uint32_t>(product);
        cycles += MultiplyExtraCycles;
        break;
    }
    case SpecialBase + 0x19: {
        const uint64_t product = uint64_t{s()} * t();
        c.hi = static_cast<uint32_t>(product >> 32);
        c.lo = static_cast<uint32_t>(product);
        cycles += MultiplyExtraCycles;
        break;
    }
    case SpecialBase + 0x1A:
        divideSigned(s(), t());
        cycles += DivideExtraCycles;
        break;
    case SpecialBase + 0x1B:
        divideUnsigned(s(), t());
        cycles += DivideExtraCycles;
        break;
    // On overflow rd keeps its value and the exception is taken; ADDU below never traps.
    case SpecialBase + 0x20: {
        const uint32_t sum = s() + t();
        if (addOverflows(s(), t(), sum))
            exception(ExceptionCode::Ov);
        else
            setReg(rd(), sum);
        break;
    }
    case SpecialBase + 0x21: setReg(rd(), s() + t()); break;
    case SpecialBase + 0x22: {
        const uint32_t difference = s() - t();
        if (subOverflows(s(), t(), difference))
            exception(ExceptionCode::Ov);
        else
            setReg(rd(), difference);
        break;
    }
    case SpecialBase + 0x23: setReg(rd(), s() - t()); break;
    case SpecialBase + 0x24: setReg(rd(), s() & t()); break;
    case SpecialBase + 0x25: setReg(rd(), s() | t()); break;
    case SpecialBase + 0x26: setReg(rd(), s() ^ t()); break;
    case SpecialBase + 0x27: setReg(rd(), ~(s() | t())); break;
    case SpecialBase + 0x2A:
        setReg(rd(), static_cast<int32_t>(s()) < static_cast<int32_t>(t()));
        break;
    case SpecialBase + 0x2B: setReg(rd(), s() < t()); break;
    case 0x01: {
        // Bit 0 of rt alone picks BGEZ or BLTZ; rt 16 and 17 also link, taken or not.
        const bool negative = static_cast<int32_t>(s()) < 0;
        const bool taken = (rt() & 1) ? !negative : negative;
        // negative was computed first, so a test of register 31 sees its value before the link
        // overwrites it.
        if (rt() == 16 || rt() == 17) setReg(31, d + 4);
        branch(taken);
        break;
    }
    // The 26-bit index fills bits 2 to 27 and the top four bits come from d: with d 0x80001004 and
    // index 0x4000 the target is 0x80010000.
    case 0x02: jump((d & 0xF0000000) | ((instruction & 0x03FFFFFF) << 2)); break;
    case 0x03:
        jump((d & 0xF0000000) | ((instruction & 0x03FFFFFF) << 2));
        setReg(31, d + 4);
        break;
    case 0x04: branch(s() == t()); break;
    case 0x05: branch(s() != t()); break;
    case 0x06: branch(static_cast<int32_t>(s()) <= 0); break;
    case 0x07: branch(static_cast<int32_t>(s()) > 0); break;
    case 0x08: {
        const uint32_t sum = s() + simm();
        if (addOverflows(s(), simm(), sum))
            exception(ExceptionCode::Ov);
        else
            setReg(rt(), sum);
        break;
    }
    case 0x09: setReg(rt(), s() + simm()); break;
    case 0x0A: setReg(rt(), static_cast<int32_t>(s()) < static_cast<int32_t>(simm())); break;
    // The immediate is sign-extended, then compared unsigned, so 0xFFFF compares as 0xFFFFFFFF.
    case 0x0B: setReg(rt(), s() < simm()); break;
    case 0x0C: setReg(rt(), s() & imm()); break;
    case 0x0D: setReg(rt(), s() | imm()); break;
    case 0x0E: setReg(rt(), s() ^ imm()); break;
    case 0x0F: setReg(rt(), imm() << 16); break;
    // MFC0 is a delayed load; MTC0 changes only SR and Cause bits 8 and 9, ignoring other
    // registers. Each change reruns updateInterruptLine, so an interrupt it unmasks is taken at
    // the start of the next step.
    case 0x10:
        switch (rs()) {
        case 0: loadDelayed(rt(), readCop0(rd())); break;
        case 4:
            if (rd() == 12) {
                machine.cop0.sr = t();
                updateInterruptLine();
            } else if (rd() == 13) {
                machine.cop0.cause = (machine.cop0.cause & ~0x300u) | (t() & 0x300);
                updateInterruptLine();
            }
            break;
        case 16:
            // RFE pops the mode stack: bits 2 to 5 move down to 0 to 3 and bits 4 and 5 stay, so
            // low bits 001100 become 000011.
            if ((instruction & 0x3F) == 0x10) {
                uint32_t& sr = machine.cop0.sr;
                sr = (sr & ~0x0Fu) | ((sr >> 2) & 0x0F);
                updateInterruptLine();
            }
            break;
        default: exception(ExceptionCode::RI); break;
        }
        break;
    case 0x11:
    case 0x13: exception(ExceptionCode::CpU); break;
    // Bit 25 marks a GTE command; otherwise MFC2 and CFC2 are delayed loads of data registers and
    // of control registers numbered 32 to 63, while MTC2 and CTC2 write at once.
    case 0x12:
        if (instruction & (1u << 25)) {
            gteCommand(instruction);
            cycles += GteCommandExtraCycles;
            break;
        }
        switch (rs()) {
        case 0: loadDelayed(rt(), gteReadRegister(rd())); break;
        case 2: loadDelayed(rt(), gteReadRegister(32 + rd())); break;
        case 4: gteWriteRegister(rd(), t()); break;
        case 6: gteWriteRegister(32 + rd(), t()); break;
        default: exception(ExceptionCode::RI); break;
        }
        break;
    case 0x20: loadDelayed(rt(), signExtend8(readMemory(s() + simm(), 1))); break;
    case 0x21: {
        const uint32_t address = s() + simm();
        if (address & 1)
            addressError(ExceptionCode::AdEL, address);
        else
            loadDelayed(rt(), signExtend16(readMemory(address, 2)));
        break;
    }
    // LWL and LWR read the aligned word holding the address and raise no address error; through
    // mergeBase, a back-to-back LWL and LWR on one register build a single word.
    case 0x22: {
        const uint32_t address = s() + simm();
        const uint32_t memory = readMemory(address & ~3u, 4);
        loadDelayed(rt(), mergeLoadLeft(memory, mergeBase(), address & 3));
        break;
    }
    case 0x23: {
        const uint32_t address = s() + simm();
        if (address & 3)
            addressError(ExceptionCode::AdEL, address);
        else
            loadDelayed(rt(), readMemory(address, 4));
        break;
    }
    case 0x24: loadDelayed(rt(), readMemory(s() + simm(), 1)); break;
    case 0x25: {
        const uint32_t address = s() + simm();
        if (address & 1)
            addressError(ExceptionCode::AdEL, address);
        else
            loadDelayed(rt(), readMemory(address, 2));
        break;
    }
    case 0x26: {
        const uint32_t address = s() + simm();
        const uint32_t memory = readMemory(address & ~3u, 4);
        loadDelayed(rt(), mergeLoadRight(memory, mergeBase(), address & 3));
        break;
    }
    case 0x28:
        if (!storesIsolated()) writeMemory(s() + simm(), t() & 0xFF, 1);
        break;
    case 0x29: {
        if (storesIsolated()) break;
        const uint32_t address = s() + simm();
        if (address & 1)
            addressError(ExceptionCode::AdES, address);
        else
            writeMemory(address, t() & 0xFFFF, 2);
        break;
    }
    // SWL and SWR read the aligned word, merge in part of rt and store the whole word back.
    case 0x2A: {
        if (storesIsolated()) break;
        const uint32_t address = s() + simm();
        const uint32_t memory = readMemory(address & ~3u, 4);
        writeMemory(address & ~3u, mergeStoreLeft(memory, t(), address & 3), 4);
        break;
    }
    case 0x2B: {
        if (storesIsolated()) break;
        const uint32_t address = s() + simm();
        if (address & 3)
            addressError(ExceptionCode::AdES, address);
        else
            writeMemory(address, t(), 4);
        break;
    }
    case 0x2E: {
        if (storesIsolated()) break;
        const uint32_t address = s() + simm();
        const uint32_t memory = readMemory(address & ~3u, 4);
        writeMemory(address & ~3u, mergeStoreRight(memory, t(), address & 3), 4);
        break;
    }
    // LWC2 and SWC2 raise no address error: an unaligned address is handled as four byte accesses.
    case 0x32: gteWriteRegister(rt(), readUnalignedWord(s() + simm())); break;
    case 0x3A: writeUnalignedWord(s() + simm(), gteReadRegister(rt())); break;
    default: exception(ExceptionCode::RI); break;
    }

    // The previous load lands unless this instruction wrote the same register: LW r5 followed by
    // ADDU r5 keeps the ADDU result. When r is 0, the next line undoes the write.
    if (r != written) gpr[r] = v;
    gpr[0] = 0;
    // Exceptions taken in the switch still cost the base cycle.
    machine.CycleCounter += cycles;
}

// Observes only when the step will run an instruction, since a pending interrupt is taken instead.
// The observer sees the physical address 0xA0, 0xB0 or 0xC0; callers call this only with an
// observer set.
inline void observeKernelCall() {
    if (machine.cpu.interrupt_pending) return;
    const uint32_t p = translateAddress(machine.cpu.pc);
    if (p == 0xA0 || p == 0xB0 || p == 0xC0) kernel_call_observer(p);
}

// One instruction at a time, so that every kernel call is seen.
uint32_t runObserved(uint32_t max_steps) {
    // Stops after the step that reaches event_deadline, so the count can fall short of max_steps;
    // with max_steps 0 nothing runs.
    uint32_t steps = 0;
    while (steps < max_steps) {
        observeKernelCall();
        executeStep();
        ++steps;
        if (machine.CycleCounter >= machine.event_deadline) break;
    }
    return steps;
}

} // namespace

// An unaligned word is built from four byte reads, lowest address in bits 0 to 7: at 0x1001 the
// bytes 0x1001 to 0x1004 are read.
uint32_t readUnalignedWord(uint32_t address) {
    if ((address & 3) == 0) return readMemory(address, 4);
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i)
        value |= readMemory(address + i, 1) << (8 * i);
    return value;
}

void writeUnalignedWord(uint32_t address, uint32_t value) {
    if ((address & 3) == 0) return writeMemory(address, value, 4);
    for (uint32_t i = 0; i < 4; ++i)
        writeMemory(address + i, (value >> (8 * i)) & 0xFF, 1);
}

// SR bits 0 to 5 are three mode pairs; shifting left by two pushes them and clears the current
// pair, so 000001 becomes 000100 and interrupts are off. The code goes to Cause bits 2 to 6. EPC
// backs up to the branch in a delay slot so returning re-runs it, and with IEc now 0,
// updateInterruptLine clears interrupt_pending.
void enterException(ExceptionCode code) {
    Cpu& c = machine.cpu;
    Cop0& cop = machine.cop0;
    cop.sr = (cop.sr & ~0x3Fu) | ((cop.sr & 0x0F) << 2);
    cop.cause = (cop.cause & ~(cop0::CauseBranchDelay | 0x7Cu)) |
                (static_cast<uint32_t>(code) << 2) | (c.in_delay_slot ? cop0::CauseBranchDelay : 0);
    cop.epc = c.in_delay_slot ? c.current_pc - 4 : c.current_pc;
    c.pc = (cop.sr & cop0::SrBev) ? BootExceptionVector : ExceptionVector;
    c.next_pc = c.pc + 4;
    c.next_in_delay_slot = false;
    updateInterruptLine();
}

void stepInstruction() {
    if (kernel_call_observer) observeKernelCall();
    executeStep();
}

// With an observer set, every instruction goes through runObserved so that no kernel call is
// passed over inside a block.
uint32_t runInstructions(uint32_t max_steps) {
    return kernel_call_observer ? runObserved(max_steps) : runBlocks(max_steps);
}

// The interrupt line bit is computed from interruptRequested on every read, not stored in cause.
uint32_t readCause() {
    return (machine.cop0.cause & ~cop0::CauseInterruptLine) |
           (interruptRequested() ? cop0::CauseInterruptLine : 0);
}

// Pending when IEc is set and some bit 8 to 15 is set in both SR and Cause; the result is cached
// in interrupt_pending, which executeStep tests before each fetch.
void updateInterruptLine() {
    const uint32_t sr = machine.cop0.sr;
    machine.cpu.interrupt_pending = (sr & cop0::SrIEc) && (sr & readCause() & 0xFF00);
}

// Passing null returns runInstructions to runBlocks.
void setKernelCallObserver(KernelCallObserver observer) {
    kernel_call_observer = observer;
}
