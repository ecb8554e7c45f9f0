#include "cpu/block_runner.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "cpu/gte.h"
#include "cpu/instructions.h"
#include "gpu/gpu.h"
#include "system/interrupts.h"

namespace {

// ---- Decoded instructions and blocks ----------------------------------------------------

// What a decoded instruction does: one label each in runBlocks.
enum class Op : uint8_t {
    Nop,
    Sll,
    Srl,
    Sra,
    Sllv,
    Srlv,
    Srav,
    Jr,
    Jalr,
    Mfhi,
    Mthi,
    Mflo,
    Mtlo,
    Mult,
    Multu,
    Div,
    Divu,
    Add,
    Addu,
    Sub,
    Subu,
    And,
    Or,
    Xor,
    Nor,
    Slt,
    Sltu,
    Bcondz,
    J,
    Jal,
    Beq,
    Bne,
    Blez,
    Bgtz,
    Addi,
    Addiu,
    Slti,
    Sltiu,
    Andi,
    Ori,
    Xori,
    Lui,
    GteCommand,
    Mfc2,
    Cfc2,
    Mtc2,
    Ctc2,
    Lb,
    Lh,
    Lwl,
    Lw,
    Lbu,
    Lhu,
    Lwr,
    Sb,
    Sh,
    Swl,
    Sw,
    Swr,
    Lwc2,
    Swc2,
    Count
};

struct Decoded {
    Op op = Op::Nop;
    uint8_t rs = 0, rt = 0, rd = 0;
    uint8_t dest = 0;  // the register it writes when it completes (0: none)
    uint8_t index = 0; // its place in its block
    uint8_t cost = 1;  // its cycles
    // The immediate as the instruction uses it: sign- or zero-extended, shifted, the shift
    // amount, the jump's target bits, or the whole word (GTE commands).
    uint32_t imm = 0;
    uint32_t before = 0; // the cycles of the block's instructions before it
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
    uint32_t first = 0; // its first instruction's place in code_pool
    bool ends_with_branch = false;
    // A loop that waits: when it branches to itself, every turn after the first leaves the
    // machine as the first did (see repeatsItself), so whole turns up to the deadline are
    // counted without being run.
    bool spins = false;
};

// The cache; full pools are emptied all at once.
constexpr uint32_t PoolInstructions = 1u << 19;
constexpr uint32_t PoolBlocks = 1u << 17;
uint32_t block_index[BlockKeys]; // block number + 1, or 0
Block blocks[PoolBlocks];
Decoded code_pool[PoolInstructions];
uint32_t blocks_used = 0;
uint32_t instructions_used = 0;
constexpr uint32_t KeysPerRegion = CodeRegionBytes / 4;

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
    Load,         // rt from memory (or the GTE), one instruction late
    Store,        // memory (or the GTE) from rt
    Coprocessor2, // COP2: resolved by the word's rs field and bit 25
};

struct OpcodeEntry {
    Op op = Op::Nop;
    Form form = Form::Step;
};

// The primary opcodes; SPECIAL (0) goes through the function table below.
constexpr std::array<OpcodeEntry, 64> primaryOpcodes() {
    std::array<OpcodeEntry, 64> t{};
    t[0x01] = {Op::Bcondz, Form::Branch};
    t[0x02] = {Op::J, Form::Jump};
    t[0x03] = {Op::Jal, Form::Jump};
    t[0x04] = {Op::Beq, Form::Branch};
    t[0x05] = {Op::Bne, Form::Branch};
    t[0x06] = {Op::Blez, Form::Branch};
    t[0x07] = {Op::Bgtz, Form::Branch};
    t[0x08] = {Op::Addi, Form::Immediate};
    t[0x09] = {Op::Addiu, Form::Immediate};
    t[0x0A] = {Op::Slti, Form::Immediate};
    t[0x0B] = {Op::Sltiu, Form::Immediate};
    t[0x0C] = {Op::Andi, Form::Logical};
    t[0x0D] = {Op::Ori, Form::Logical};
    t[0x0E] = {Op::Xori, Form::Logical};
    t[0x0F] = {Op::Lui, Form::Upper};
    t[0x12] = {Op::Nop, Form::Coprocessor2};
    t[0x20] = {Op::Lb, Form::Load};
    t[0x21] = {Op::Lh, Form::Load};
    t[0x22] = {Op::Lwl, Form::Load};
    t[0x23] = {Op::Lw, Form::Load};
    t[0x24] = {Op::Lbu, Form::Load};
    t[0x25] = {Op::Lhu, Form::Load};
    t[0x26] = {Op::Lwr, Form::Load};
    t[0x28] = {Op::Sb, Form::Store};
    t[0x29] = {Op::Sh, Form::Store};
    t[0x2A] = {Op::Swl, Form::Store};
    t[0x2B] = {Op::Sw, Form::Store};
    t[0x2E] = {Op::Swr, Form::Store};
    t[0x32] = {Op::Lwc2, Form::Store}; // writes a GTE register at once, no GPR
    t[0x3A] = {Op::Swc2, Form::Store};
    return t;
}

constexpr std::array<OpcodeEntry, 64> specialFunctions() {
    std::array<OpcodeEntry, 64> t{};
    t[0x00] = {Op::Sll, Form::Shift};
    t[0x02] = {Op::Srl, Form::Shift};
    t[0x03] = {Op::Sra, Form::Shift};
    t[0x04] = {Op::Sllv, Form::Register};
    t[0x06] = {Op::Srlv, Form::Register};
    t[0x07] = {Op::Srav, Form::Register};
    t[0x08] = {Op::Jr, Form::JumpRegister};
    t[0x09] = {Op::Jalr, Form::JumpRegister};
    t[0x10] = {Op::Mfhi, Form::Register};
    t[0x11] = {Op::Mthi, Form::Source};
    t[0x12] = {Op::Mflo, Form::Register};
    t[0x13] = {Op::Mtlo, Form::Source};
    t[0x18] = {Op::Mult, Form::Source};
    t[0x19] = {Op::Multu, Form::Source};
    t[0x1A] = {Op::Div, Form::Source};
    t[0x1B] = {Op::Divu, Form::Source};
    t[0x20] = {Op::Add, Form::Register};
    t[0x21] = {Op::Addu, Form::Register};
    t[0x22] = {Op::Sub, Form::Register};
    t[0x23] = {Op::Subu, Form::Register};
    t[0x24] = {Op::And, Form::Register};
    t[0x25] = {Op::Or, Form::Register};
    t[0x26] = {Op::Xor, Form::Register};
    t[0x27] = {Op::Nor, Form::Register};
    t[0x2A] = {Op::Slt, Form::Register};
    t[0x2B] = {Op::Sltu, Form::Register};
    return t;
}

constexpr std::array<OpcodeEntry, 64> PrimaryOpcodes = primaryOpcodes();
constexpr std::array<OpcodeEntry, 64> SpecialFunctions = specialFunctions();

bool isBranch(Form form) {
    return form == Form::Branch || form == Form::Jump || form == Form::JumpRegister;
}

// The GTE's part of COP2: a command, or MFC2, CFC2, MTC2, CTC2; other forms are reserved.
OpcodeEntry coprocessor2(uint32_t word) {
    if (word & (1u << 25)) return {Op::GteCommand, Form::Coprocessor2};
    switch ((word >> 21) & 31) {
    case 0: return {Op::Mfc2, Form::Load};
    case 2: return {Op::Cfc2, Form::Load};
    case 4: return {Op::Mtc2, Form::Store};
    case 6: return {Op::Ctc2, Form::Store};
    default: return {};
    }
}

// Decodes word into d and answers its form (Form::Step: not decoded, left to the step).
Form decode(uint32_t word, Decoded& d) {
    const uint32_t opcode = word >> 26;
    OpcodeEntry entry = opcode == 0 ? SpecialFunctions[word & 0x3F] : PrimaryOpcodes[opcode];
    if (entry.form == Form::Coprocessor2) entry = coprocessor2(word);
    d = Decoded{};
    d.op = entry.op;
    d.rs = (word >> 21) & 31;
    d.rt = (word >> 16) & 31;
    d.rd = (word >> 11) & 31;
    const uint32_t simm = signExtend16(word);
    switch (entry.form) {
    case Form::Step:
    case Form::Source: break;
    case Form::Shift:
        d.imm = (word >> 6) & 31;
        d.dest = d.rd;
        break;
    case Form::Register: d.dest = d.rd; break;
    case Form::JumpRegister: d.dest = d.op == Op::Jalr ? d.rd : 0; break;
    case Form::Immediate:
    case Form::Load:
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
    case Form::Store: d.imm = simm; break;
    case Form::Coprocessor2: d.imm = word; break;
    }
    // An instruction whose only effect is a write to r0 does nothing (those that may raise
    // an exception or link keep their operation and skip the write themselves).
    const bool only_writes = entry.form == Form::Shift || entry.form == Form::Immediate ||
                             entry.form == Form::Logical || entry.form == Form::Upper ||
                             entry.form == Form::Register;
    const bool may_raise = d.op == Op::Add || d.op == Op::Sub || d.op == Op::Addi;
    if (only_writes && d.dest == 0 && !may_raise) d.op = Op::Nop;
    if (d.op == Op::Mult || d.op == Op::Multu) d.cost += MultiplyExtraCycles;
    if (d.op == Op::Div || d.op == Op::Divu) d.cost += DivideExtraCycles;
    if (d.op == Op::GteCommand) d.cost += GteCommandExtraCycles;
    return entry.form;
}

// The general registers an instruction reads (bit r for register r).
uint32_t registersRead(const Decoded& d) {
    switch (d.op) {
    case Op::Sll:
    case Op::Srl:
    case Op::Sra: return 1u << d.rt;
    case Op::Jr:
    case Op::Bcondz:
    case Op::Blez:
    case Op::Bgtz:
    case Op::Addi:
    case Op::Addiu:
    case Op::Slti:
    case Op::Sltiu:
    case Op::Andi:
    case Op::Ori:
    case Op::Xori:
    case Op::Lb:
    case Op::Lh:
    case Op::Lw:
    case Op::Lbu:
    case Op::Lhu: return 1u << d.rs;
    case Op::Lwl:
    case Op::Lwr:
    case Op::Sllv:
    case Op::Srlv:
    case Op::Srav:
    case Op::Add:
    case Op::Addu:
    case Op::Sub:
    case Op::Subu:
    case Op::And:
    case Op::Or:
    case Op::Xor:
    case Op::Nor:
    case Op::Slt:
    case Op::Sltu:
    case Op::Beq:
    case Op::Bne: return 1u << d.rs | 1u << d.rt;
    default: return 0;
    }
}

bool isPlainLoad(Op op) {
    return op == Op::Lb || op == Op::Lh || op == Op::Lwl || op == Op::Lw || op == Op::Lbu ||
           op == Op::Lhu || op == Op::Lwr;
}

// True when a turn of the block, run again straight after itself, does exactly what it did
// before: it stores nothing, touches neither HI/LO nor the GTE nor links, and every register
// it reads before writing it (a load writes one instruction late) is one it never writes.
// Its loads then read the same memory, which nothing in the turn changes (a device read
// other than a quiet register ends the block, and nothing else changes memory between two
// events), and it ends with no load in flight.
bool repeatsItself(const Decoded* code, uint32_t length) {
    uint32_t read_first = 0, written = 0, landing = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const Decoded& d = code[i];
        switch (d.op) {
        case Op::Jalr:
        case Op::Jal:
        case Op::Mfhi:
        case Op::Mthi:
        case Op::Mflo:
        case Op::Mtlo:
        case Op::Mult:
        case Op::Multu:
        case Op::Div:
        case Op::Divu:
        case Op::GteCommand:
        case Op::Mfc2:
        case Op::Cfc2:
        case Op::Mtc2:
        case Op::Ctc2:
        case Op::Sb:
        case Op::Sh:
        case Op::Swl:
        case Op::Sw:
        case Op::Swr:
        case Op::Lwc2:
        case Op::Swc2: return false;
        case Op::Bcondz:
            if (d.dest != 0) return false;
            break;
        default: break;
        }
        read_first |= registersRead(d) & ~written & ~1u;
        written |= landing;
        landing = 0;
        const uint32_t target = d.dest ? 1u << d.dest : 0;
        if (isPlainLoad(d.op))
            landing = target;
        else
            written |= target;
    }
    return landing == 0 && (read_first & written) == 0;
}

// Decodes the run of instructions from words (key's place) up to a branch's delay slot, an
// instruction left to the plain step, the page's end or MaxBlockLength. A branch whose
// delay slot is not in the same page, or is a branch or left to the step itself, is left
// to the plain step too.
const Block& buildBlock(uint32_t key, const uint8_t* words, uint32_t page_words) {
    if (blocks_used == PoolBlocks || instructions_used + MaxBlockLength > PoolInstructions)
        forgetAllCode();
    Block& block = blocks[blocks_used++];
    block = Block{};
    block.first = instructions_used;
    Decoded* code = &code_pool[block.first];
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
            block.ends_with_branch = true;
            count = 2;
        }
        for (uint32_t i = length; i < length + count; ++i) {
            code[i].index = static_cast<uint8_t>(i);
            code[i].before = cycles;
            cycles += code[i].cost;
        }
        length += count;
        if (block.ends_with_branch) break;
    }
    block.length = length;
    block.cycles = cycles;
    block.spins = block.ends_with_branch && repeatsItself(code, length);
    instructions_used += length;
    block_index[key] = blocks_used;
    // The regions under it (its first word alone for one left to the step, so that new
    // code there is decoded).
    if (key < RamWords) {
        const uint32_t last_key = key + (length ? length - 1 : 0);
        code_regions[key / KeysPerRegion] = 1;
        code_regions[last_key / KeysPerRegion] = 1;
    }
    return block;
}

// The block at physical address p, decoded now if it is new; nullptr outside RAM and ROM.
const Block* blockAt(uint32_t p) {
    uint32_t key, offset;
    const uint8_t* words;
    if (p < 0x00800000) {
        offset = p & (RamSize - 1);
        key = offset / 4;
        words = machine.ram + offset;
    } else if ((p & 0xFFF80000) == 0x1FC00000) {
        offset = p & (BiosSize - 1);
        key = RamWords + offset / 4;
        words = machine.bios + offset;
    } else {
        return nullptr;
    }
    const uint32_t number = block_index[key];
    if (number != 0) return &blocks[number - 1];
    return &buildBlock(key, words, (PageBytes - offset % PageBytes) / 4);
}

// How many of the block's instructions may run: all, or fewer when the step limit or the
// deadline comes first. The deadline ends the run after the instruction that reaches it,
// as the plain loop does; a branch is never parted from its delay slot (0: step instead).
uint32_t runnableLength(const Block& block, const Decoded* code, uint32_t max_steps) {
    const uint64_t now = machine.CycleCounter, deadline = machine.event_deadline;
    if (block.length <= max_steps && now + block.cycles <= deadline) return block.length;
    uint32_t count = block.length < max_steps ? block.length : max_steps;
    if (now + block.cycles > deadline) {
        uint32_t reaching = 0;
        while (reaching + 1 < count && now + code[reaching].before + code[reaching].cost < deadline)
            ++reaching;
        count = reaching + 1;
    }
    if (block.ends_with_branch && count == block.length - 1) --count;
    return count;
}

// I_STAT, I_MASK and GPUSTAT: reading them changes nothing and what they show changes only
// at a device event, so programs that poll them in tight loops keep running in blocks.
bool quietRegister(uint32_t p) {
    return p == IStatAddress || p == IMaskAddress || p == Gp1Address;
}

// Counts the turns of a spinning block that may pass before the step limit or the turn that
// reaches the deadline, which runs as any block does.
void skipTurns(const Block& block, uint32_t steps_left, uint32_t& steps) {
    const uint64_t now = machine.CycleCounter, deadline = machine.event_deadline;
    if (now >= deadline) return;
    uint64_t turns = (deadline - now - 1) / block.cycles;
    if (turns > steps_left / block.length) turns = steps_left / block.length;
    steps += static_cast<uint32_t>(turns) * block.length;
    machine.CycleCounter = now + turns * block.cycles;
}

} // namespace

uint8_t code_regions[RamSize / CodeRegionBytes];

// A block may start up to a region before the one written and run into it.
void dropCode(uint32_t offset, uint32_t bytes) {
    const uint32_t first = offset / CodeRegionBytes, last = (offset + bytes - 1) / CodeRegionBytes;
    for (uint32_t region = first; region <= last && region < std::size(code_regions); ++region) {
        if (!code_regions[region]) continue;
        code_regions[region] = 0;
        const uint32_t from = region == 0 ? 0 : (region - 1) * KeysPerRegion;
        std::fill(block_index + from, block_index + (region + 1) * KeysPerRegion, 0u);
    }
}

void forgetAllCode() {
    std::fill(std::begin(block_index), std::end(block_index), 0u);
    std::fill(std::begin(code_regions), std::end(code_regions), uint8_t{0});
    blocks_used = 0;
    instructions_used = 0;
}

// The blocks' instructions are labels of one function, so that the running state stays in
// locals: each does what the plain step's case does and goes on at `next`, or at `stop` to
// end the block after it (a device access, a store into the block's own words) or at
// `raised` after an exception. Loads are one instruction late as in the plain step: a load
// sets new_reg and new_value; after each instruction the load before it lands, unless that
// instruction wrote its register.
uint32_t runBlocks(uint32_t max_steps, bool single) {
    static const void* const labels[] = {
        &&op_nop,  &&op_sll,  &&op_srl,  &&op_sra,    &&op_sllv, &&op_srlv,  &&op_srav,  &&op_jr,
        &&op_jalr, &&op_mfhi, &&op_mthi, &&op_mflo,   &&op_mtlo, &&op_mult,  &&op_multu, &&op_div,
        &&op_divu, &&op_add,  &&op_addu, &&op_sub,    &&op_subu, &&op_and,   &&op_or,    &&op_xor,
        &&op_nor,  &&op_slt,  &&op_sltu, &&op_bcondz, &&op_j,    &&op_jal,   &&op_beq,   &&op_bne,
        &&op_blez, &&op_bgtz, &&op_addi, &&op_addiu,  &&op_slti, &&op_sltiu, &&op_andi,  &&op_ori,
        &&op_xori, &&op_lui,  &&op_gte,  &&op_mfc2,   &&op_cfc2, &&op_mtc2,  &&op_ctc2,  &&op_lb,
        &&op_lh,   &&op_lwl,  &&op_lw,   &&op_lbu,    &&op_lhu,  &&op_lwr,   &&op_sb,    &&op_sh,
        &&op_swl,  &&op_sw,   &&op_swr,  &&op_lwc2,   &&op_swc2,
    };
    static_assert(std::size(labels) == static_cast<size_t>(Op::Count));

    Cpu& c = machine.cpu;
    uint32_t* const gpr = c.gpr;
    uint32_t steps = 0;

    // The running block.
    const Decoded* d = nullptr;
    const Decoded* last = nullptr;
    uint32_t block_pc = 0;     // address of its first instruction
    uint64_t start_cycles = 0; // CycleCounter when it started
    bool isolated = false;     // SR's cache isolation: stores reach nothing
    bool ends_with_branch = false;
    bool taken = false; // its branch is taken, to target
    uint32_t target = 0;
    uint8_t pending_reg = 0; // the load in flight; pending_value is also the last loaded
    uint32_t pending_value = 0;
    uint8_t new_reg = 0; // the load the running instruction starts
    uint32_t new_value = 0;
    uint32_t value = 0; // scratch for loads and stores
    uint32_t address = 0;

    // Memory as the plain step reaches it: RAM, the scratchpad and the ROM directly; the
    // bus otherwise, with CycleCounter up to this instruction, and then the block ends (a
    // device may have raised an interrupt or scheduled an event) unless the register is
    // one whose reads change nothing.
    bool device = false;
    const auto load = [&](uint32_t at, uint32_t width) {
        const uint32_t p = translateAddress(at);
        if (p < 0x00800000) return loadLittle(machine.ram + (p & (RamSize - 1)), width);
        if ((p & 0xFFFFFC00) == 0x1F800000)
            return loadLittle(machine.scratchpad + (p & (ScratchpadSize - 1)), width);
        if ((p & 0xFFF80000) == 0x1FC00000)
            return loadLittle(machine.bios + (p & (BiosSize - 1)), width);
        if (quietRegister(p)) return busRead(at, width);
        machine.CycleCounter = start_cycles + d->before;
        device = true;
        return busRead(at, width);
    };
    // A store where code is decoded ends the block too: it may have rewritten the block's
    // own words, which must be decoded again before they run.
    const auto store = [&](uint32_t at, uint32_t stored, uint32_t width) {
        const uint32_t p = translateAddress(at);
        if (p < 0x00800000) {
            const uint32_t offset = p & (RamSize - 1);
            storeLittle(machine.ram + offset, stored, width);
            // Stores are aligned here, so they fall in one region.
            if (code_regions[offset / CodeRegionBytes]) {
                dropCode(offset, width);
                device = true;
            }
        } else if ((p & 0xFFFFFC00) == 0x1F800000) {
            storeLittle(machine.scratchpad + (p & (ScratchpadSize - 1)), stored, width);
        } else {
            machine.CycleCounter = start_cycles + d->before;
            busWrite(at, stored, width);
            device = true;
        }
    };
    const auto here = [&] { return block_pc + 4 * d->index; };
    const auto branchTo = [&](bool condition) {
        taken = condition;
        target = here() + 4 + d->imm;
    };
    const auto jumpTo = [&](uint32_t to) {
        taken = true;
        target = to;
    };
    const auto startLoad = [&](uint32_t loaded) {
        if (d->rt != 0) {
            new_reg = d->rt;
            new_value = loaded;
        }
    };
    // LWL and LWR merge with a value still in flight to the same register.
    const auto mergeBase = [&] {
        return (d->rt != 0 && d->rt == pending_reg) ? pending_value : gpr[d->rt];
    };
    ExceptionCode raised_code = ExceptionCode::Int;
    uint32_t count = 0;
    const Block* block = nullptr;

    // Blocks that follow each other keep the CPU's state in locals (chained); it goes back
    // into machine.cpu before a plain step, after a device access or an exception, and at
    // the end. Nothing but those can raise an interrupt between two chained blocks.
    bool chained = false;
    uint32_t pc = 0;
    uint32_t last_pc = 0;
    bool last_in_delay_slot = false;
    const auto writeBack = [&] {
        c.current_pc = last_pc;
        c.in_delay_slot = last_in_delay_slot;
        c.pc = pc;
        c.next_pc = pc + 4;
        c.next_in_delay_slot = false;
        c.load_reg = pending_reg;
        c.load_value = pending_value;
    };

    while (steps < max_steps) {
        count = 0;
        if (!chained) {
            pc = c.pc;
            pending_reg = c.load_reg;
            pending_value = c.load_value;
            isolated = (machine.cop0.sr & cop0::SrIsolateCache) != 0;
        }
        if ((chained || (!c.interrupt_pending && !c.next_in_delay_slot && c.next_pc == pc + 4)) &&
            (pc & 3) == 0) {
            block = blockAt(translateAddress(pc));
            if (block && block->length != 0) {
                d = &code_pool[block->first];
                count = runnableLength(*block, d, max_steps - steps);
                ends_with_branch = block->ends_with_branch && count == block->length;
            }
        }
        if (count == 0) {
            if (chained) writeBack();
            chained = false;
            stepInstruction();
            ++steps;
        } else {
            last = d + count - 1;
            block_pc = pc;
            start_cycles = machine.CycleCounter;
            taken = false;
            goto* labels[static_cast<uint8_t>(d->op)];

        next:
            if (pending_reg | new_reg) {
                if (pending_reg && pending_reg != d->dest) gpr[pending_reg] = pending_value;
                pending_reg = new_reg;
                if (new_reg) {
                    pending_value = new_value;
                    new_reg = 0;
                }
            }
            if (device) goto stop;
            if (d != last) {
                ++d;
                goto* labels[static_cast<uint8_t>(d->op)];
            }
        stop:
            last_pc = here();
            last_in_delay_slot = ends_with_branch && d == last && taken;
            pc = last_in_delay_slot ? target : last_pc + 4;
            chained = !device;
            if (device) {
                device = false;
                writeBack();
            }
            goto done;

        raised:
            // The instruction wrote nothing, so the load before it lands.
            device = false;
            chained = false;
            if (pending_reg) gpr[pending_reg] = pending_value;
            c.current_pc = here();
            c.in_delay_slot = ends_with_branch && d == last && taken;
            c.load_reg = 0;
            c.load_value = pending_value;
            enterException(raised_code);

        done:
            machine.CycleCounter = start_cycles + d->before + d->cost;
            steps += d->index + 1u;
            if (block->spins && chained && pc == block_pc && d->index + 1u == block->length)
                skipTurns(*block, max_steps - steps, steps);
        }
        if (single || machine.CycleCounter >= machine.event_deadline) break;
    }
    if (chained) writeBack();
    return steps;

    // ---- The instructions ----
op_nop:
    goto next;
op_sll:
    gpr[d->rd] = gpr[d->rt] << d->imm;
    goto next;
op_srl:
    gpr[d->rd] = gpr[d->rt] >> d->imm;
    goto next;
op_sra:
    gpr[d->rd] = static_cast<uint32_t>(static_cast<int32_t>(gpr[d->rt]) >> d->imm);
    goto next;
op_sllv:
    gpr[d->rd] = gpr[d->rt] << (gpr[d->rs] & 31);
    goto next;
op_srlv:
    gpr[d->rd] = gpr[d->rt] >> (gpr[d->rs] & 31);
    goto next;
op_srav:
    gpr[d->rd] = static_cast<uint32_t>(static_cast<int32_t>(gpr[d->rt]) >> (gpr[d->rs] & 31));
    goto next;
op_jr:
    jumpTo(gpr[d->rs]);
    goto next;
op_jalr:
    jumpTo(gpr[d->rs]);
    if (d->rd) gpr[d->rd] = here() + 8;
    goto next;
op_mfhi:
    gpr[d->rd] = c.hi;
    goto next;
op_mthi:
    c.hi = gpr[d->rs];
    goto next;
op_mflo:
    gpr[d->rd] = c.lo;
    goto next;
op_mtlo:
    c.lo = gpr[d->rs];
    goto next;
op_mult : {
    const int64_t product =
        int64_t{static_cast<int32_t>(gpr[d->rs])} * static_cast<int32_t>(gpr[d->rt]);
    c.hi = static_cast<uint32_t>(static_cast<uint64_t>(product) >> 32);
    c.lo = static_cast<uint32_t>(product);
    goto next;
}
op_multu : {
    const uint64_t product = uint64_t{gpr[d->rs]} * gpr[d->rt];
    c.hi = static_cast<uint32_t>(product >> 32);
    c.lo = static_cast<uint32_t>(product);
    goto next;
}
op_div:
    divideSigned(gpr[d->rs], gpr[d->rt]);
    goto next;
op_divu:
    divideUnsigned(gpr[d->rs], gpr[d->rt]);
    goto next;
op_add:
    value = gpr[d->rs] + gpr[d->rt];
    if (addOverflows(gpr[d->rs], gpr[d->rt], value)) {
        raised_code = ExceptionCode::Ov;
        goto raised;
    }
    if (d->rd) gpr[d->rd] = value;
    goto next;
op_addu:
    gpr[d->rd] = gpr[d->rs] + gpr[d->rt];
    goto next;
op_sub:
    value = gpr[d->rs] - gpr[d->rt];
    if (subOverflows(gpr[d->rs], gpr[d->rt], value)) {
        raised_code = ExceptionCode::Ov;
        goto raised;
    }
    if (d->rd) gpr[d->rd] = value;
    goto next;
op_subu:
    gpr[d->rd] = gpr[d->rs] - gpr[d->rt];
    goto next;
op_and:
    gpr[d->rd] = gpr[d->rs] & gpr[d->rt];
    goto next;
op_or:
    gpr[d->rd] = gpr[d->rs] | gpr[d->rt];
    goto next;
op_xor:
    gpr[d->rd] = gpr[d->rs] ^ gpr[d->rt];
    goto next;
op_nor:
    gpr[d->rd] = ~(gpr[d->rs] | gpr[d->rt]);
    goto next;
op_slt:
    gpr[d->rd] = static_cast<int32_t>(gpr[d->rs]) < static_cast<int32_t>(gpr[d->rt]);
    goto next;
op_sltu:
    gpr[d->rd] = gpr[d->rs] < gpr[d->rt];
    goto next;
op_bcondz : {
    // Bit 0 of rt alone picks BGEZ or BLTZ; rt 16 and 17 also link, taken or not.
    const bool negative = static_cast<int32_t>(gpr[d->rs]) < 0;
    if (d->dest) gpr[31] = here() + 8;
    branchTo((d->rt & 1) ? !negative : negative);
    goto next;
}
op_j:
    jumpTo(((here() + 4) & 0xF0000000) | d->imm);
    goto next;
op_jal:
    jumpTo(((here() + 4) & 0xF0000000) | d->imm);
    gpr[31] = here() + 8;
    goto next;
op_beq:
    branchTo(gpr[d->rs] == gpr[d->rt]);
    goto next;
op_bne:
    branchTo(gpr[d->rs] != gpr[d->rt]);
    goto next;
op_blez:
    branchTo(static_cast<int32_t>(gpr[d->rs]) <= 0);
    goto next;
op_bgtz:
    branchTo(static_cast<int32_t>(gpr[d->rs]) > 0);
    goto next;
op_addi:
    value = gpr[d->rs] + d->imm;
    if (addOverflows(gpr[d->rs], d->imm, value)) {
        raised_code = ExceptionCode::Ov;
        goto raised;
    }
    if (d->rt) gpr[d->rt] = value;
    goto next;
op_addiu:
    gpr[d->rt] = gpr[d->rs] + d->imm;
    goto next;
op_slti:
    gpr[d->rt] = static_cast<int32_t>(gpr[d->rs]) < static_cast<int32_t>(d->imm);
    goto next;
op_sltiu:
    gpr[d->rt] = gpr[d->rs] < d->imm;
    goto next;
op_andi:
    gpr[d->rt] = gpr[d->rs] & d->imm;
    goto next;
op_ori:
    gpr[d->rt] = gpr[d->rs] | d->imm;
    goto next;
op_xori:
    gpr[d->rt] = gpr[d->rs] ^ d->imm;
    goto next;
op_lui:
    gpr[d->rt] = d->imm;
    goto next;
op_gte:
    gteCommand(d->imm);
    goto next;
op_mfc2:
    startLoad(gteReadRegister(d->rd));
    goto next;
op_cfc2:
    startLoad(gteReadRegister(32 + d->rd));
    goto next;
op_mtc2:
    gteWriteRegister(d->rd, gpr[d->rt]);
    goto next;
op_ctc2:
    gteWriteRegister(32 + d->rd, gpr[d->rt]);
    goto next;
op_lb:
    startLoad(signExtend8(load(gpr[d->rs] + d->imm, 1)));
    goto next;
op_lh:
    address = gpr[d->rs] + d->imm;
    if (address & 1) goto load_address_error;
    startLoad(signExtend16(load(address, 2)));
    goto next;
op_lwl:
    address = gpr[d->rs] + d->imm;
    value = load(address & ~3u, 4);
    startLoad(mergeLoadLeft(value, mergeBase(), address & 3));
    goto next;
op_lw:
    address = gpr[d->rs] + d->imm;
    if (address & 3) goto load_address_error;
    startLoad(load(address, 4));
    goto next;
op_lbu:
    startLoad(load(gpr[d->rs] + d->imm, 1));
    goto next;
op_lhu:
    address = gpr[d->rs] + d->imm;
    if (address & 1) goto load_address_error;
    startLoad(load(address, 2));
    goto next;
op_lwr:
    address = gpr[d->rs] + d->imm;
    value = load(address & ~3u, 4);
    startLoad(mergeLoadRight(value, mergeBase(), address & 3));
    goto next;
op_sb:
    if (!isolated) store(gpr[d->rs] + d->imm, gpr[d->rt] & 0xFF, 1);
    goto next;
op_sh:
    if (isolated) goto next;
    address = gpr[d->rs] + d->imm;
    if (address & 1) goto store_address_error;
    store(address, gpr[d->rt] & 0xFFFF, 2);
    goto next;
op_swl:
    if (isolated) goto next;
    address = gpr[d->rs] + d->imm;
    value = load(address & ~3u, 4);
    store(address & ~3u, mergeStoreLeft(value, gpr[d->rt], address & 3), 4);
    goto next;
op_sw:
    if (isolated) goto next;
    address = gpr[d->rs] + d->imm;
    if (address & 3) goto store_address_error;
    store(address, gpr[d->rt], 4);
    goto next;
op_swr:
    if (isolated) goto next;
    address = gpr[d->rs] + d->imm;
    value = load(address & ~3u, 4);
    store(address & ~3u, mergeStoreRight(value, gpr[d->rt], address & 3), 4);
    goto next;
op_lwc2:
    // An aligned word of RAM directly; any other byte by byte through the plain step's
    // path, after which the block ends as after a device access.
    address = gpr[d->rs] + d->imm;
    if ((address & 3) == 0 && translateAddress(address) < 0x00800000) {
        gteWriteRegister(d->rt, load(address, 4));
        goto next;
    }
    machine.CycleCounter = start_cycles + d->before;
    gteWriteRegister(d->rt, readUnalignedWord(address));
    device = true;
    goto next;
op_swc2:
    address = gpr[d->rs] + d->imm;
    if ((address & 3) == 0) {
        store(address, gteReadRegister(d->rt), 4);
        goto next;
    }
    machine.CycleCounter = start_cycles + d->before;
    writeUnalignedWord(address, gteReadRegister(d->rt));
    device = true;
    goto next;

load_address_error:
    machine.cop0.badvaddr = address;
    raised_code = ExceptionCode::AdEL;
    goto raised;
store_address_error:
    machine.cop0.badvaddr = address;
    raised_code = ExceptionCode::AdES;
    goto raised;
}
