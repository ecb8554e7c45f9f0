#include "cpu/block_runner.h"

#include <cstring>

#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "cpu/gte.h"
#include "cpu/instructions.h"

namespace {

// ---- Decoded instructions and blocks ----------------------------------------------------

struct Run;
struct Decoded;

// Executes one decoded instruction; false ends the block after it (an exception, a device
// access, a store into the running block's own words).
using Handler = bool (*)(Run& run, const Decoded& d);

struct Decoded {
    Handler handler = nullptr;
    // The immediate as the handler uses it: sign- or zero-extended, the shift amount, the
    // jump's word index, or the whole instruction word (GTE commands).
    uint32_t imm = 0;
    uint8_t rs = 0, rt = 0, rd = 0;
    uint8_t dest = 0;        // the register it writes when it completes (0: none)
    uint8_t index = 0;       // its place in the block
    uint8_t cost = 1;        // its cycles
    bool delay_slot = false; // the last instruction of a block that ends with a branch
    uint16_t before = 0;     // the cycles of the block's instructions before it
};

// A block is keyed by where its first instruction lies: RAM words first, then ROM words.
constexpr uint32_t RamWords = RamSize / 4;
constexpr uint32_t BlockKeys = RamWords + BiosSize / 4;
// Blocks never cross a 4 KiB page, so a block's words are contiguous in one memory.
constexpr uint32_t PageBytes = 4096;
constexpr uint32_t MaxBlockLength = 32;

struct Block {
    uint32_t length = 0; // 0: the instruction at the key is left to the plain step
    uint32_t cycles = 0;
    uint32_t first = 0; // its first instruction's place in code_pool and word_pool
};

// The cache. A block keeps a copy of the words it was decoded from and is used only while
// memory still holds them, so every way code gets into RAM (stores, DMA, the side-load,
// a reset) is seen without telling the cache. Full pools are emptied all at once.
constexpr uint32_t PoolInstructions = 1u << 19;
constexpr uint32_t PoolBlocks = 1u << 17;
uint32_t block_index[BlockKeys]; // block number + 1, or 0
Block blocks[PoolBlocks];
Decoded code_pool[PoolInstructions];
uint32_t word_pool[PoolInstructions];
uint32_t blocks_used = 0;
uint32_t instructions_used = 0;

// The state of the running block that its instructions share.
struct Run {
    uint32_t pc = 0;           // address of the block's first instruction
    uint64_t start_cycles = 0; // CycleCounter when it started
    uint32_t code_offset = 0;  // its words in RAM (code_bytes 0 for ROM)
    uint32_t code_bytes = 0;
    bool isolated = false; // SR's cache isolation: stores reach nothing
    bool taken = false;    // the block's branch is taken, to target
    uint32_t target = 0;
    bool excepted = false;
    // The load in flight (pending_reg 0: none) lands after the instruction that follows it;
    // pending_value is also the last value loaded, which Cpu::load_value keeps.
    uint8_t pending_reg = 0;
    uint32_t pending_value = 0;
    uint8_t new_reg = 0; // the load the running instruction starts
    uint32_t new_value = 0;
};

inline uint32_t& reg(uint32_t index) {
    return machine.cpu.gpr[index];
}

inline uint32_t addressOf(const Run& run, const Decoded& d) {
    return run.pc + 4 * d.index;
}

// ---- What instructions share -------------------------------------------------------------

bool raise(Run& run, const Decoded& d, ExceptionCode code) {
    Cpu& c = machine.cpu;
    c.current_pc = addressOf(run, d);
    c.in_delay_slot = d.delay_slot && run.taken;
    enterException(code);
    run.excepted = true;
    return false;
}

bool addressError(Run& run, const Decoded& d, ExceptionCode code, uint32_t address) {
    machine.cop0.badvaddr = address;
    return raise(run, d, code);
}

// A device sees CycleCounter as the plain step shows it: up to this instruction.
void catchUpCycles(const Run& run, const Decoded& d) {
    machine.CycleCounter = run.start_cycles + d.before;
}

// RAM, the scratchpad and the ROM directly. Anything else goes through the bus and ends the
// block: a device read may catch up a timer and raise its interrupt, which the next
// instruction must see.
inline uint32_t load(Run& run, const Decoded& d, uint32_t address, uint32_t width, bool& more) {
    const uint32_t p = translateAddress(address);
    if (p < 0x00800000) return loadLittle(machine.ram + (p & (RamSize - 1)), width);
    if ((p & 0xFFFFFC00) == 0x1F800000)
        return loadLittle(machine.scratchpad + (p & (ScratchpadSize - 1)), width);
    if ((p & 0xFFF80000) == 0x1FC00000)
        return loadLittle(machine.bios + (p & (BiosSize - 1)), width);
    catchUpCycles(run, d);
    more = false;
    return busRead(address, width);
}

// A store into the block's own words ends it, so that the changed code is decoded again
// before it runs; a device store ends it as a device read does.
inline bool store(Run& run, const Decoded& d, uint32_t address, uint32_t value, uint32_t width) {
    const uint32_t p = translateAddress(address);
    if (p < 0x00800000) {
        const uint32_t offset = p & (RamSize - 1);
        storeLittle(machine.ram + offset, value, width);
        return offset - run.code_offset >= run.code_bytes;
    }
    if ((p & 0xFFFFFC00) == 0x1F800000) {
        storeLittle(machine.scratchpad + (p & (ScratchpadSize - 1)), value, width);
        return true;
    }
    catchUpCycles(run, d);
    busWrite(address, value, width);
    return false;
}

inline void startLoad(Run& run, const Decoded& d, uint32_t value) {
    if (d.rt != 0) {
        run.new_reg = d.rt;
        run.new_value = value;
    }
}

inline void branch(Run& run, const Decoded& d, bool taken) {
    run.taken = taken;
    run.target = addressOf(run, d) + 4 + d.imm;
}

inline void jump(Run& run, uint32_t target) {
    run.taken = true;
    run.target = target;
}

// LWL and LWR merge with a value still in flight to the same register.
inline uint32_t mergeBase(const Run& run, const Decoded& d) {
    return (d.rt != 0 && d.rt == run.pending_reg) ? run.pending_value : reg(d.rt);
}

// ---- Handlers, one per instruction, as the plain step's cases --------------------------

bool opNop(Run&, const Decoded&) {
    return true;
}
bool opSll(Run&, const Decoded& d) {
    reg(d.rd) = reg(d.rt) << d.imm;
    return true;
}
bool opSrl(Run&, const Decoded& d) {
    reg(d.rd) = reg(d.rt) >> d.imm;
    return true;
}
bool opSra(Run&, const Decoded& d) {
    reg(d.rd) = static_cast<uint32_t>(static_cast<int32_t>(reg(d.rt)) >> d.imm);
    return true;
}
bool opSllv(Run&, const Decoded& d) {
    reg(d.rd) = reg(d.rt) << (reg(d.rs) & 31);
    return true;
}
bool opSrlv(Run&, const Decoded& d) {
    reg(d.rd) = reg(d.rt) >> (reg(d.rs) & 31);
    return true;
}
bool opSrav(Run&, const Decoded& d) {
    reg(d.rd) = static_cast<uint32_t>(static_cast<int32_t>(reg(d.rt)) >> (reg(d.rs) & 31));
    return true;
}
bool opJr(Run& run, const Decoded& d) {
    jump(run, reg(d.rs));
    return true;
}
bool opJalr(Run& run, const Decoded& d) {
    jump(run, reg(d.rs));
    if (d.rd) reg(d.rd) = addressOf(run, d) + 8;
    return true;
}
bool opMfhi(Run&, const Decoded& d) {
    reg(d.rd) = machine.cpu.hi;
    return true;
}
bool opMthi(Run&, const Decoded& d) {
    machine.cpu.hi = reg(d.rs);
    return true;
}
bool opMflo(Run&, const Decoded& d) {
    reg(d.rd) = machine.cpu.lo;
    return true;
}
bool opMtlo(Run&, const Decoded& d) {
    machine.cpu.lo = reg(d.rs);
    return true;
}
bool opMult(Run&, const Decoded& d) {
    const int64_t product =
        int64_t{static_cast<int32_t>(reg(d.rs))} * static_cast<int32_t>(reg(d.rt));
    machine.cpu.hi = static_cast<uint32_t>(static_cast<uint64_t>(product) >> 32);
    machine.cpu.lo = static_cast<uint32_t>(product);
    return true;
}
bool opMultu(Run&, const Decoded& d) {
    const uint64_t product = uint64_t{reg(d.rs)} * reg(d.rt);
    machine.cpu.hi = static_cast<uint32_t>(product >> 32);
    machine.cpu.lo = static_cast<uint32_t>(product);
    return true;
}
bool opDiv(Run&, const Decoded& d) {
    divideSigned(reg(d.rs), reg(d.rt));
    return true;
}
bool opDivu(Run&, const Decoded& d) {
    divideUnsigned(reg(d.rs), reg(d.rt));
    return true;
}
bool opAdd(Run& run, const Decoded& d) {
    const uint32_t s = reg(d.rs), t = reg(d.rt), sum = s + t;
    if (addOverflows(s, t, sum)) return raise(run, d, ExceptionCode::Ov);
    if (d.rd) reg(d.rd) = sum;
    return true;
}
bool opAddu(Run&, const Decoded& d) {
    reg(d.rd) = reg(d.rs) + reg(d.rt);
    return true;
}
bool opSub(Run& run, const Decoded& d) {
    const uint32_t s = reg(d.rs), t = reg(d.rt), difference = s - t;
    if (subOverflows(s, t, difference)) return raise(run, d, ExceptionCode::Ov);
    if (d.rd) reg(d.rd) = difference;
    return true;
}
bool opSubu(Run&, const Decoded& d) {
    reg(d.rd) = reg(d.rs) - reg(d.rt);
    return true;
}
bool opAnd(Run&, const Decoded& d) {
    reg(d.rd) = reg(d.rs) & reg(d.rt);
    return true;
}
bool opOr(Run&, const Decoded& d) {
    reg(d.rd) = reg(d.rs) | reg(d.rt);
    return true;
}
bool opXor(Run&, const Decoded& d) {
    reg(d.rd) = reg(d.rs) ^ reg(d.rt);
    return true;
}
bool opNor(Run&, const Decoded& d) {
    reg(d.rd) = ~(reg(d.rs) | reg(d.rt));
    return true;
}
bool opSlt(Run&, const Decoded& d) {
    reg(d.rd) = static_cast<int32_t>(reg(d.rs)) < static_cast<int32_t>(reg(d.rt));
    return true;
}
bool opSltu(Run&, const Decoded& d) {
    reg(d.rd) = reg(d.rs) < reg(d.rt);
    return true;
}

// Bit 0 of rt alone picks BGEZ or BLTZ; rt 16 and 17 also link, taken or not.
bool opBcondz(Run& run, const Decoded& d) {
    const bool negative = static_cast<int32_t>(reg(d.rs)) < 0;
    const bool taken = (d.rt & 1) ? !negative : negative;
    if (d.dest) reg(31) = addressOf(run, d) + 8;
    branch(run, d, taken);
    return true;
}
bool opJ(Run& run, const Decoded& d) {
    jump(run, ((addressOf(run, d) + 4) & 0xF0000000) | d.imm);
    return true;
}
bool opJal(Run& run, const Decoded& d) {
    jump(run, ((addressOf(run, d) + 4) & 0xF0000000) | d.imm);
    reg(31) = addressOf(run, d) + 8;
    return true;
}
bool opBeq(Run& run, const Decoded& d) {
    branch(run, d, reg(d.rs) == reg(d.rt));
    return true;
}
bool opBne(Run& run, const Decoded& d) {
    branch(run, d, reg(d.rs) != reg(d.rt));
    return true;
}
bool opBlez(Run& run, const Decoded& d) {
    branch(run, d, static_cast<int32_t>(reg(d.rs)) <= 0);
    return true;
}
bool opBgtz(Run& run, const Decoded& d) {
    branch(run, d, static_cast<int32_t>(reg(d.rs)) > 0);
    return true;
}
bool opAddi(Run& run, const Decoded& d) {
    const uint32_t s = reg(d.rs), sum = s + d.imm;
    if (addOverflows(s, d.imm, sum)) return raise(run, d, ExceptionCode::Ov);
    if (d.rt) reg(d.rt) = sum;
    return true;
}
bool opAddiu(Run&, const Decoded& d) {
    reg(d.rt) = reg(d.rs) + d.imm;
    return true;
}
bool opSlti(Run&, const Decoded& d) {
    reg(d.rt) = static_cast<int32_t>(reg(d.rs)) < static_cast<int32_t>(d.imm);
    return true;
}
bool opSltiu(Run&, const Decoded& d) {
    reg(d.rt) = reg(d.rs) < d.imm;
    return true;
}
bool opAndi(Run&, const Decoded& d) {
    reg(d.rt) = reg(d.rs) & d.imm;
    return true;
}
bool opOri(Run&, const Decoded& d) {
    reg(d.rt) = reg(d.rs) | d.imm;
    return true;
}
bool opXori(Run&, const Decoded& d) {
    reg(d.rt) = reg(d.rs) ^ d.imm;
    return true;
}
bool opLui(Run&, const Decoded& d) {
    reg(d.rt) = d.imm;
    return true;
}

bool opGteCommand(Run&, const Decoded& d) {
    gteCommand(d.imm);
    return true;
}
bool opMfc2(Run& run, const Decoded& d) {
    startLoad(run, d, gteReadRegister(d.rd));
    return true;
}
bool opCfc2(Run& run, const Decoded& d) {
    startLoad(run, d, gteReadRegister(32 + d.rd));
    return true;
}
bool opMtc2(Run&, const Decoded& d) {
    gteWriteRegister(d.rd, reg(d.rt));
    return true;
}
bool opCtc2(Run&, const Decoded& d) {
    gteWriteRegister(32 + d.rd, reg(d.rt));
    return true;
}

bool opLb(Run& run, const Decoded& d) {
    bool more = true;
    startLoad(run, d, signExtend8(load(run, d, reg(d.rs) + d.imm, 1, more)));
    return more;
}
bool opLh(Run& run, const Decoded& d) {
    const uint32_t address = reg(d.rs) + d.imm;
    if (address & 1) return addressError(run, d, ExceptionCode::AdEL, address);
    bool more = true;
    startLoad(run, d, signExtend16(load(run, d, address, 2, more)));
    return more;
}
bool opLwl(Run& run, const Decoded& d) {
    const uint32_t address = reg(d.rs) + d.imm;
    bool more = true;
    const uint32_t memory = load(run, d, address & ~3u, 4, more);
    startLoad(run, d, mergeLoadLeft(memory, mergeBase(run, d), address & 3));
    return more;
}
bool opLw(Run& run, const Decoded& d) {
    const uint32_t address = reg(d.rs) + d.imm;
    if (address & 3) return addressError(run, d, ExceptionCode::AdEL, address);
    bool more = true;
    startLoad(run, d, load(run, d, address, 4, more));
    return more;
}
bool opLbu(Run& run, const Decoded& d) {
    bool more = true;
    startLoad(run, d, load(run, d, reg(d.rs) + d.imm, 1, more));
    return more;
}
bool opLhu(Run& run, const Decoded& d) {
    const uint32_t address = reg(d.rs) + d.imm;
    if (address & 1) return addressError(run, d, ExceptionCode::AdEL, address);
    bool more = true;
    startLoad(run, d, load(run, d, address, 2, more));
    return more;
}
bool opLwr(Run& run, const Decoded& d) {
    const uint32_t address = reg(d.rs) + d.imm;
    bool more = true;
    const uint32_t memory = load(run, d, address & ~3u, 4, more);
    startLoad(run, d, mergeLoadRight(memory, mergeBase(run, d), address & 3));
    return more;
}
bool opSb(Run& run, const Decoded& d) {
    if (run.isolated) return true;
    return store(run, d, reg(d.rs) + d.imm, reg(d.rt) & 0xFF, 1);
}
bool opSh(Run& run, const Decoded& d) {
    if (run.isolated) return true;
    const uint32_t address = reg(d.rs) + d.imm;
    if (address & 1) return addressError(run, d, ExceptionCode::AdES, address);
    return store(run, d, address, reg(d.rt) & 0xFFFF, 2);
}
bool opSwl(Run& run, const Decoded& d) {
    if (run.isolated) return true;
    const uint32_t address = reg(d.rs) + d.imm;
    bool more = true;
    const uint32_t memory = load(run, d, address & ~3u, 4, more);
    const uint32_t merged = mergeStoreLeft(memory, reg(d.rt), address & 3);
    return store(run, d, address & ~3u, merged, 4) && more;
}
bool opSw(Run& run, const Decoded& d) {
    if (run.isolated) return true;
    const uint32_t address = reg(d.rs) + d.imm;
    if (address & 3) return addressError(run, d, ExceptionCode::AdES, address);
    return store(run, d, address, reg(d.rt), 4);
}
bool opSwr(Run& run, const Decoded& d) {
    if (run.isolated) return true;
    const uint32_t address = reg(d.rs) + d.imm;
    bool more = true;
    const uint32_t memory = load(run, d, address & ~3u, 4, more);
    const uint32_t merged = mergeStoreRight(memory, reg(d.rt), address & 3);
    return store(run, d, address & ~3u, merged, 4) && more;
}

// An aligned word in RAM or the scratchpad directly; any other goes byte by byte through
// the plain step's path, and the block ends as after a device access.
bool opLwc2(Run& run, const Decoded& d) {
    const uint32_t address = reg(d.rs) + d.imm;
    const uint32_t p = translateAddress(address);
    if ((address & 3) == 0 && p < 0x00800000) {
        gteWriteRegister(d.rt, loadLittle(machine.ram + (p & (RamSize - 1)), 4));
        return true;
    }
    catchUpCycles(run, d);
    gteWriteRegister(d.rt, readUnalignedWord(address));
    return false;
}
bool opSwc2(Run& run, const Decoded& d) {
    const uint32_t address = reg(d.rs) + d.imm;
    if ((address & 3) == 0) return store(run, d, address, gteReadRegister(d.rt), 4);
    catchUpCycles(run, d);
    writeUnalignedWord(address, gteReadRegister(d.rt));
    return false;
}

// ---- Decoding ------------------------------------------------------------------------------

// How an instruction's fields are decoded, and what it writes.
enum class Form : uint8_t {
    Step,         // left to the plain step: COP0, SYSCALL, BREAK, reserved and unusable
    Shift,        // rd = rt shifted by shamt
    Register,     // rd from rs and rt
    Source,       // reads rs (and rt), writes no register: MTHI, MTLO, MULT, DIV
    JumpRegister, // JR, JALR (rd)
    Immediate,    // rt from rs and the sign-extended immediate
    Logical,      // rt from rs and the zero-extended immediate
    Upper,        // LUI
    Branch,       // BEQ, BNE, BLEZ, BGTZ, BcondZ: offset x 4
    Jump,         // J, JAL: word index x 4
    Load,         // rt from memory, one instruction late
    Store,        // memory from rt
    Coprocessor2, // GTE commands and register transfers
};

struct OpcodeEntry {
    Handler handler;
    Form form;
};

constexpr OpcodeEntry Step = {nullptr, Form::Step};

// The primary opcodes (SPECIAL at 0, COP2 at 0x12 resolved further below)...
constexpr OpcodeEntry PrimaryOpcodes[64] = {
    Step,
    {opBcondz, Form::Branch},
    {opJ, Form::Jump},
    {opJal, Form::Jump},
    {opBeq, Form::Branch},
    {opBne, Form::Branch},
    {opBlez, Form::Branch},
    {opBgtz, Form::Branch},
    {opAddi, Form::Immediate},
    {opAddiu, Form::Immediate},
    {opSlti, Form::Immediate},
    {opSltiu, Form::Immediate},
    {opAndi, Form::Logical},
    {opOri, Form::Logical},
    {opXori, Form::Logical},
    {opLui, Form::Upper},
    Step,
    Step,
    {nullptr, Form::Coprocessor2},
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    {opLb, Form::Load},
    {opLh, Form::Load},
    {opLwl, Form::Load},
    {opLw, Form::Load},
    {opLbu, Form::Load},
    {opLhu, Form::Load},
    {opLwr, Form::Load},
    Step,
    {opSb, Form::Store},
    {opSh, Form::Store},
    {opSwl, Form::Store},
    {opSw, Form::Store},
    Step,
    Step,
    {opSwr, Form::Store},
    Step,
    Step,
    Step,
    {opLwc2, Form::Store},
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    {opSwc2, Form::Store},
    Step,
    Step,
    Step,
    Step,
    Step,
};

// ... and the SPECIAL functions.
constexpr OpcodeEntry SpecialFunctions[64] = {
    {opSll, Form::Shift},
    Step,
    {opSrl, Form::Shift},
    {opSra, Form::Shift},
    {opSllv, Form::Register},
    Step,
    {opSrlv, Form::Register},
    {opSrav, Form::Register},
    {opJr, Form::JumpRegister},
    {opJalr, Form::JumpRegister},
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    {opMfhi, Form::Register},
    {opMthi, Form::Source},
    {opMflo, Form::Register},
    {opMtlo, Form::Source},
    Step,
    Step,
    Step,
    Step,
    {opMult, Form::Source},
    {opMultu, Form::Source},
    {opDiv, Form::Source},
    {opDivu, Form::Source},
    Step,
    Step,
    Step,
    Step,
    {opAdd, Form::Register},
    {opAddu, Form::Register},
    {opSub, Form::Register},
    {opSubu, Form::Register},
    {opAnd, Form::Register},
    {opOr, Form::Register},
    {opXor, Form::Register},
    {opNor, Form::Register},
    Step,
    Step,
    {opSlt, Form::Register},
    {opSltu, Form::Register},
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
    Step,
};

bool isBranch(Form form) {
    return form == Form::Branch || form == Form::Jump || form == Form::JumpRegister;
}

// The GTE's part of COP2: a command, or MFC2, CFC2, MTC2, CTC2; other forms are reserved.
OpcodeEntry coprocessor2(uint32_t word) {
    if (word & (1u << 25)) return {opGteCommand, Form::Coprocessor2};
    switch ((word >> 21) & 31) {
    case 0: return {opMfc2, Form::Load};
    case 2: return {opCfc2, Form::Load};
    case 4: return {opMtc2, Form::Store};
    case 6: return {opCtc2, Form::Store};
    default: return Step;
    }
}

// The decoded form of word, and its form (Form::Step: not decoded).
Form decode(uint32_t word, Decoded& d) {
    const uint32_t opcode = word >> 26;
    OpcodeEntry entry = opcode == 0 ? SpecialFunctions[word & 0x3F] : PrimaryOpcodes[opcode];
    if (entry.form == Form::Coprocessor2) entry = coprocessor2(word);
    d = Decoded{};
    d.handler = entry.handler;
    d.rs = (word >> 21) & 31;
    d.rt = (word >> 16) & 31;
    d.rd = (word >> 11) & 31;
    const uint32_t simm = signExtend16(word);
    switch (entry.form) {
    case Form::Step: break;
    case Form::Shift:
        d.imm = (word >> 6) & 31;
        d.dest = d.rd;
        break;
    case Form::Register: d.dest = d.rd; break;
    case Form::JumpRegister: d.dest = d.handler == opJalr ? d.rd : 0; break;
    case Form::Source: break;
    case Form::Immediate:
        d.imm = simm;
        d.dest = d.rt;
        break;
    case Form::Logical:
        d.imm = word & 0xFFFF;
        d.dest = d.rt;
        break;
    case Form::Upper:
        d.imm = word << 16;
        d.dest = d.rt;
        break;
    case Form::Branch:
        d.imm = simm << 2;
        if (opcode == 0x01 && (d.rt == 16 || d.rt == 17)) d.dest = 31;
        break;
    case Form::Jump:
        d.imm = (word & 0x03FFFFFF) << 2;
        if (opcode == 0x03) d.dest = 31;
        break;
    case Form::Load:
        d.imm = simm;
        d.dest = d.rt;
        break;
    case Form::Store: d.imm = simm; break;
    case Form::Coprocessor2: d.imm = word; break;
    }
    // An instruction whose only effect is a write to r0 does nothing (those that may raise
    // an exception or link keep their handler and skip the write themselves).
    const bool only_writes = entry.form == Form::Shift || entry.form == Form::Immediate ||
                             entry.form == Form::Logical || entry.form == Form::Upper ||
                             entry.form == Form::Register;
    const bool may_raise = d.handler == opAdd || d.handler == opSub || d.handler == opAddi;
    if (only_writes && d.dest == 0 && !may_raise) d.handler = opNop;
    if (d.handler == opMult || d.handler == opMultu) d.cost += MultiplyExtraCycles;
    if (d.handler == opDiv || d.handler == opDivu) d.cost += DivideExtraCycles;
    if (d.handler == opGteCommand) d.cost += GteCommandExtraCycles;
    return entry.form;
}

void emptyCache() {
    std::memset(block_index, 0, sizeof block_index);
    blocks_used = 0;
    instructions_used = 0;
}

// Decodes the run of instructions from words (key's place) up to a branch's delay slot, an
// instruction left to the plain step, the page's end or MaxBlockLength. A branch whose
// delay slot is not in the same page, or is a branch or left to the step itself, is left
// to the plain step too.
const Block& buildBlock(uint32_t key, const uint8_t* words, uint32_t page_words) {
    if (blocks_used == PoolBlocks || instructions_used + MaxBlockLength > PoolInstructions)
        emptyCache();
    Block& block = blocks[blocks_used++];
    block = Block{};
    block.first = instructions_used;
    Decoded* code = &code_pool[block.first];
    uint32_t* copies = &word_pool[block.first];
    const uint32_t limit = page_words < MaxBlockLength ? page_words : MaxBlockLength;
    uint32_t length = 0;
    uint32_t cycles = 0;
    while (length < limit) {
        const uint32_t word = loadLittle(words + 4 * length, 4);
        const Form form = decode(word, code[length]);
        if (form == Form::Step) break;
        uint32_t count = 1;
        if (isBranch(form)) {
            if (length + 2 > limit) break;
            const uint32_t slot_word = loadLittle(words + 4 * length + 4, 4);
            const Form slot_form = decode(slot_word, code[length + 1]);
            if (slot_form == Form::Step || isBranch(slot_form)) break;
            code[length + 1].delay_slot = true;
            copies[length + 1] = slot_word;
            count = 2;
        }
        copies[length] = word;
        for (uint32_t i = length; i < length + count; ++i) {
            code[i].index = static_cast<uint8_t>(i);
            code[i].before = static_cast<uint16_t>(cycles);
            cycles += code[i].cost;
        }
        length += count;
        if (count == 2) break;
    }
    // A block left to the step still keeps its first word, so that new code there is seen.
    if (length == 0) copies[0] = loadLittle(words, 4);
    block.length = length;
    block.cycles = cycles;
    instructions_used += length ? length : 1;
    block_index[key] = blocks_used;
    return block;
}

// The block at the virtual address pc, decoded now if it is new or its words changed;
// nullptr where no block can be (outside RAM and ROM).
const Block* blockAt(uint32_t pc, Run& run) {
    const uint32_t p = translateAddress(pc);
    uint32_t key, offset, page_words;
    const uint8_t* words;
    if (p < 0x00800000) {
        offset = p & (RamSize - 1);
        key = offset / 4;
        words = machine.ram + offset;
        run.code_offset = offset;
    } else if ((p & 0xFFF80000) == 0x1FC00000) {
        offset = p & (BiosSize - 1);
        key = RamWords + offset / 4;
        words = machine.bios + offset;
        run.code_offset = 0;
    } else {
        return nullptr;
    }
    page_words = (PageBytes - offset % PageBytes) / 4;
    const uint32_t number = block_index[key];
    const Block* block = number ? &blocks[number - 1] : nullptr;
    const auto unchanged = [&](const Block& b) {
        return std::memcmp(&word_pool[b.first], words, 4 * (b.length ? b.length : 1)) == 0;
    };
    if (!block || !unchanged(*block)) block = &buildBlock(key, words, page_words);
    run.code_bytes = p < 0x00800000 ? 4 * block->length : 0;
    return block;
}

// The load of the instruction before lands unless this instruction wrote that register
// (one that raised an exception wrote nothing); this instruction's own load then flies.
inline void settleLoads(Run& run, const Decoded& d) {
    if (run.pending_reg && (run.excepted || run.pending_reg != d.dest))
        reg(run.pending_reg) = run.pending_value;
    run.pending_reg = run.new_reg;
    if (run.new_reg) {
        run.pending_value = run.new_value;
        run.new_reg = 0;
    }
}

uint32_t runBlock(const Block& block, Run& run) {
    Cpu& c = machine.cpu;
    run.start_cycles = machine.CycleCounter;
    run.isolated = (machine.cop0.sr & cop0::SrIsolateCache) != 0;
    run.pending_reg = c.load_reg;
    run.pending_value = c.load_value;
    const Decoded* d = &code_pool[block.first];
    const Decoded* const last = d + block.length - 1;
    for (;; ++d) {
        const bool more = d->handler(run, *d);
        if (run.pending_reg | run.new_reg) settleLoads(run, *d);
        if (!more || d == last) break;
    }
    const uint32_t address = addressOf(run, *d);
    c.current_pc = address;
    if (!run.excepted) {
        const bool branched = d->delay_slot && run.taken;
        c.in_delay_slot = branched;
        c.pc = branched ? run.target : address + 4;
        c.next_pc = c.pc + 4;
        c.next_in_delay_slot = false;
    }
    c.load_reg = run.pending_reg;
    c.load_value = run.pending_value;
    machine.CycleCounter = run.start_cycles + d->before + d->cost;
    return d->index + 1u;
}

} // namespace

uint32_t runNextBlock(uint32_t max_steps) {
    const Cpu& c = machine.cpu;
    if (!c.interrupt_pending && !c.next_in_delay_slot && c.next_pc == c.pc + 4 && (c.pc & 3) == 0) {
        Run run;
        run.pc = c.pc;
        const Block* block = blockAt(c.pc, run);
        if (block && block->length != 0 && block->length <= max_steps &&
            machine.CycleCounter + block->cycles <= machine.event_deadline)
            return runBlock(*block, run);
    }
    stepInstruction();
    return 1;
}
