// Writes the seed corpus of every fuzz target: a few valid inputs in each target's own
// format, made with our disc builder and instruction encoders.
//   quillon-fuzz-seeds DIRECTORY   (writes DIRECTORY/NAME/seed-*)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "disc_builder.h"
#include "support/gpu_commands.h"
#include "support/mips_encoding.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the value as four bytes, low byte first, which is the order FuzzInput::take reads them
// back: 0x12345678 becomes 78 56 34 12.
void put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Appends only the low 16 bits, low byte first, and drops anything above bit 15, so wait steps and
// window offsets must stay below 0x10000.
void put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Overwrites four bytes in place, low byte first; at + 3 must already lie inside out, because
// operator[] neither grows the vector nor checks the index.
void set32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// ---- Executables ----

constexpr uint32_t ExeHeaderBytes = 2048;

// A PS-X EXE of text_bytes of code (a counting loop) loaded at text_address.
Bytes makeExe(uint32_t text_address, uint32_t text_bytes, uint32_t stack) {
    using namespace mips;
    // A zero-filled header of ExeHeaderBytes is followed by the text, so every header field not
    // set below reads as 0 and the code starts at offset 2048.
    Bytes exe(ExeHeaderBytes + text_bytes, 0);
    const char magic[] = "PS-X EXE";
    // Copies the eight magic characters without the string's terminating NUL.
    std::copy(magic, magic + 8, exe.begin());
    set32(exe, 0x10, text_address);
    set32(exe, 0x14, 0x80090000);
    set32(exe, 0x18, text_address);
    set32(exe, 0x1C, text_bytes);
    set32(exe, 0x30, stack);
    const uint32_t code[] = {addiu(8, 8, 1), bne(8, 0, static_cast<uint32_t>(-2)), Nop};
    // Writes only the instructions that fit in text_bytes: with 4 bytes, only the addiu goes in,
    // and the rest of the text stays zero.
    for (uint32_t i = 0; i < 3 && 4 * i < text_bytes; ++i)
        set32(exe, ExeHeaderBytes + 4 * i, code[i]);
    return exe;
}

// ---- Bus scripts (the records of runBusScript) ----

struct Script {
    // Holds the encoded records in order. Each starts with a tag byte whose low three bits pick
    // the record (0 write, 2 read, 4 wait, 5 RAM word, 7 DMA); bits 3 and up carry the width code
    // or the channel index.
    Bytes bytes;
    // A store of `width` bytes (1, 2 or 4) at offset into the window.
    Script& write(uint32_t offset, uint32_t value, uint32_t width = 4) {
        // The tag is followed by the 16-bit offset and then the full 32-bit value, whatever the
        // width; a halfword store gives tag 0x08.
        bytes.push_back(static_cast<uint8_t>(0 | widthCode(width) << 3));
        put16(bytes, offset);
        put32(bytes, value);
        return *this;
    }
    Script& read(uint32_t offset, uint32_t width = 4) {
        bytes.push_back(static_cast<uint8_t>(2 | widthCode(width) << 3));
        put16(bytes, offset);
        return *this;
    }
    Script& wait(uint32_t steps) { // steps of 16 cycles
        bytes.push_back(4);
        put16(bytes, steps);
        return *this;
    }
    Script& ram(uint32_t address, uint32_t value) {
        bytes.push_back(5);
        put32(bytes, address);
        put32(bytes, value);
        return *this;
    }
    // The channel index goes in bits 3 and up of the tag, so index 1 gives 0x0F, and the three
    // register words follow.
    Script& dma(uint32_t channel_index, uint32_t madr, uint32_t bcr, uint32_t chcr) {
        bytes.push_back(static_cast<uint8_t>(7 | channel_index << 3));
        put32(bytes, madr);
        put32(bytes, bcr);
        put32(bytes, chcr);
        return *this;
    }
    // Any width other than 1 or 2 encodes as 2, the word code.
    static uint32_t widthCode(uint32_t width) { return width == 1 ? 0 : width == 2 ? 1 : 2; }
};

// ---- Each target's seeds ----

std::vector<Bytes> cueSheetSeeds() {
    // Each input's first line is the sheet path and the rest is the sheet. The three cover a
    // relative path with a quoted BIN name holding spaces, a backslash path with CRLF line ends
    // and lowercase keywords, and an absolute path whose sheet names no file.
    const std::string sheets[] = {
        "games/quillon.cue\nFILE \"Quillon (USA).bin\" BINARY\n  TRACK 01 MODE2/2352\n"
        "    INDEX 01 00:00:00\n",
        "C:\\Jogos\\QUILLON.CUE\r\nREM comment\r\n  file \"sub\\track.bin\" binary\r\n",
        "/abs/disc.cue\nTRACK 01 MODE2/2352\n",
    };
    std::vector<Bytes> seeds;
    for (const std::string& sheet : sheets)
        seeds.emplace_back(sheet.begin(), sheet.end());
    return seeds;
}

std::vector<Bytes> discSeeds() {
    DiscContents contents;
    contents.files.push_back({"SYSTEM.CNF", Bytes(40, 'x')});
    // MAIN_000.01 is the file the disc target's lookup searches for; its 4096-byte text loads at
    // 0x80010000.
    contents.files.push_back({"MAIN_000.01", makeExe(0x80010000, 4096, 0x801FFF00)});
    const Bytes image = buildDiscImage(contents);
    Bytes user_data;
    // Keeps only whole raw sectors from LBA 16 on and takes each one's 2,048 bytes at
    // SectorDataOffset, dropping any trailing partial sector, so input block n is read back as LBA
    // 16 + n.
    for (size_t lba = 16; (lba + 1) * RawSectorSize <= image.size(); ++lba) {
        const uint8_t* data = image.data() + lba * RawSectorSize + SectorDataOffset;
        user_data.insert(user_data.end(), data, data + 2048);
    }
    return {user_data};
}

std::vector<Bytes> exeSeeds() {
    std::vector<Bytes> seeds;
    for (const Bytes& exe : {makeExe(0x80010000, 2048, 0x801FFF00),
                             makeExe(0x801FF800, 0x1000, 0), // runs past the end of RAM
                             makeExe(0x8001C000, 0x1000, 0x80200000)}) {
        // Brace initialisation makes a one-byte vector holding the value 1, not a size, so bit 0
        // of the leading flag byte asks the target to skip the start-up movie.
        Bytes seed{1};
        seed.insert(seed.end(), exe.begin(), exe.end());
        seeds.push_back(seed);
    }
    // The third places the start-up movie's call where the skip looks for it.
    set32(seeds[2], 1 + ExeHeaderBytes + 0x584, 0x0C0072F6);
    return seeds;
}

// GPU records: a port byte (0 GP0, 1 GP1, 2 GPUREAD, 3 GPUSTAT) and the word written.
struct GpuStream {
    Bytes bytes;
    // Each word becomes its own five-byte record: port byte 0, then the word, low byte first.
    GpuStream& gp0(std::initializer_list<uint32_t> words) {
        for (uint32_t word : words) {
            bytes.push_back(0);
            put32(bytes, word);
        }
        return *this;
    }
    GpuStream& gp1(uint32_t word) {
        bytes.push_back(1);
        put32(bytes, word);
        return *this;
    }
    // A GPUREAD record is a lone port byte 2, because the GPU target takes no word for reads.
    GpuStream& readData(uint32_t count) {
        bytes.insert(bytes.end(), count, 2);
        return *this;
    }
};

std::vector<Bytes> gpuSeeds() {
    // The same setup words open every stream, so all three seeds start the rasteriser from one
    // state; each stream below copies this setup and appends its own commands.
    GpuStream setup;
    setup.gp1(0x00000000).gp1(0x03000000).gp1(0x08000001).gp1(0x05000000);
    setup.gp0({0xE1000208, 0xE3000000, 0xE407FFFF, 0xE5000000, 0xE6000000});

    GpuStream shapes = setup;
    shapes.gp0({0x020000FF, vertexWord(0, 0), vertexWord(64, 32)});
    shapes.gp0({0x2000FF00, vertexWord(10, 10), vertexWord(100, 20), vertexWord(40, 90)});
    shapes.gp0({0x38FF0000, vertexWord(0, 0), 0x0000FF00, vertexWord(50, 0), 0x000000FF,
                vertexWord(0, 50), 0x00FFFFFF, vertexWord(50, 50)});
    shapes.gp0({0x40FFFFFF, vertexWord(0, 0), vertexWord(200, 120)});
    shapes.gp0({0x48FF00FF, vertexWord(5, 5), vertexWord(60, 80), vertexWord(120, 10), 0x55555555});
    shapes.gp0({0x60808080, vertexWord(300, 200), vertexWord(32, 16)});

    GpuStream textures = setup;
    textures.gp0({0xA0000000, vertexWord(512, 0), vertexWord(4, 2)});
    textures.gp0({0x7FFF001F, 0x03E07C00, 0x12345678, 0x0F0F0F0F});
    textures.gp0({0x2C808080, vertexWord(0, 0), 0x78000000, vertexWord(64, 0), 0x00080010,
                  vertexWord(0, 64), 0x00001000, vertexWord(64, 64), 0x00001010});
    textures.gp0({0x64808080, vertexWord(100, 100), 0x78000000, vertexWord(16, 16)});
    textures.gp0({0x80000000, vertexWord(0, 0), vertexWord(600, 300), vertexWord(40, 40)});
    textures.gp0({0xC0000000, vertexWord(512, 0), vertexWord(4, 2)}).readData(4);
    textures.gp1(0x10000007);
    // A lone port byte 3 ends the stream with a GPUSTAT read.
    textures.bytes.push_back(3);

    GpuStream huge = setup;
    // A quad spanning the corners -1024 and 1023 on both axes.
    huge.gp0({0x28FFFFFF, vertexWord(-1024, -1024), vertexWord(1023, -1024),
              vertexWord(-1024, 1023), vertexWord(1023, 1023)});
    return {shapes.bytes, textures.bytes, huge.bytes};
}

// CD-ROM registers, as offsets of the window; parameters then the command.
Script& cdCommand(Script& s, uint8_t command, std::initializer_list<uint8_t> params) {
    // Selecting index 0 first sends the register 2 writes to the parameter FIFO and makes the
    // register 1 write run the command, whose response then empties the FIFO.
    s.write(0, 0, 1);
    for (uint8_t p : params)
        s.write(2, p, 1);
    return s.write(1, command, 1);
}

Script& cdAcknowledge(Script& s) {
    // Selects index 1, writes 0x1F to register 3 to clear flag bits 0-4, then returns to index 0
    // for the next command. Without this step a pending second response stays held, since
    // deliverSecondResponse waits while a type is presented.
    return s.write(0, 1, 1).write(3, 0x1F, 1).write(0, 0, 1);
}

Bytes cdromSeed(uint16_t disc_sectors, uint8_t submode, uint8_t mode, uint8_t minute_second) {
    // The seed is laid out as the disc's sector count in 16 bits, then a 32-byte sector head (the
    // last 16 bytes zero, because the initializer names only 16), then the bus script.
    Bytes seed;
    put16(seed, disc_sectors);
    // The sector's head: header (BCD address, mode 2), subheader twice, data.
    const uint8_t head[32] = {0x00, 0x02, 0x00,    0x02, 0x01, 0x00, submode, 0x01,
                              0x01, 0x00, submode, 0x01, 0x11, 0x22, 0x33,    0x44};
    seed.insert(seed.end(), head, head + 32);
    Script s;
    s.write(0, 1, 1).write(2, 0x1F, 1); // enable every interrupt
    // Setmode takes the mode byte and Setfilter takes file 1 and channel 0; each wait of 400 steps
    // is 6,400 cycles.
    cdCommand(s, 0x0E, {mode}).wait(400);
    cdAcknowledge(s);
    cdCommand(s, 0x0D, {1, 0}).wait(400);
    cdAcknowledge(s);
    // Setloc reads a BCD minute, second and frame. Second 0x02 gives 2 x 75 = 150 frames, which is
    // LBA 0. Second 0x10 gives 750 frames, which is LBA 600, past the third seed's 20 sectors.
    cdCommand(s, 0x02, {0x00, minute_second, 0x00}).wait(400);
    cdAcknowledge(s);
    // ReadN starts reading; sectors then arrive one sectorPeriod apart.
    cdCommand(s, 0x06, {}).wait(400);
    cdAcknowledge(s);
    for (int sector = 0; sector < 3; ++sector) {
        // Each pass waits 256,000 cycles, pops a response byte and reads register 3 at index 0,
        // which returns the enable register: 0x1F | 0xE0 = 0xFF.
        s.wait(16000).read(1, 1).read(3, 1);
        s.write(0, 0, 1).write(3, 0x80, 1); // want data
        // A byte read takes one byte from the data FIFO; halfword and word reads each take two,
        // low byte first.
        s.read(2, 1).read(2, 2).read(2, 4);
        s.dma(0, 0x00100000, 0x00010100, 0x11000000);
        cdAcknowledge(s);
    }
    // The 192,000-cycle wait outlasts Pause's 100,000-cycle delay before its second response.
    cdCommand(s, 0x09, {}).wait(12000);
    cdAcknowledge(s);
    // Test with 0x20 answers with four version bytes; it is never acknowledged, so its INT3 stays
    // presented.
    cdCommand(s, 0x19, {0x20}).wait(400);
    // GetID's first response replaces Test's, and its second response stays held because the flags
    // were never cleared. The two reads therefore get the single status byte and then 0 from the
    // drained response.
    cdCommand(s, 0x1A, {}).wait(12000).read(1, 1).read(1, 1);
    seed.insert(seed.end(), s.bytes.begin(), s.bytes.end());
    return seed;
}

std::vector<Bytes> cdromSeeds() {
    return {
        cdromSeed(2000, 0x08, 0x80, 0x02), // data, double speed
        cdromSeed(2000, 0x64, 0xC8, 0x02), // CD-XA audio through the filter
        cdromSeed(20, 0x08, 0xA0, 0x10),   // whole sectors, read past the end of the disc
    };
}

std::vector<Bytes> mdecSeeds() {
    // Offsets into the eight-byte window: the data port is at 0 and the control port at 4.
    constexpr uint32_t Data = 0, Control = 4;
    Script direct;
    direct.write(Control, 0x80000000).write(Control, 0x60000000);
    direct.write(Data, 0x40000001);
    for (int i = 0; i < 32; ++i)
        direct.write(Data, 0x02020202 + i);
    direct.write(Data, 0x60000000);
    for (int i = 0; i < 32; ++i)
        direct.write(Data, 0x16A116A1);
    // Six blocks of a DC coefficient and the end code: a 16 x 16 macroblock.
    direct.write(Data, 0x30000006);
    for (int block = 0; block < 6; ++block)
        direct.write(Data, 0xFE00u << 16 | (0x0400 + 40 * block));
    // Eight alternating reads of the data and control ports.
    for (int i = 0; i < 8; ++i)
        direct.read(Data).read(Control);

    Script by_dma;
    by_dma.write(Control, 0x80000000).write(Control, 0x60000000);
    const uint32_t words[] = {0x38000006, 0xFE000500, 0xFE000480, 0xFE0004C0,
                              0xFE000440, 0xFE000420, 0xFE0007F0};
    // The seven words go to RAM at 0x1000 through 0x1018 for the DMA record below to fetch.
    for (uint32_t i = 0; i < 7; ++i)
        by_dma.ram(0x1000 + 4 * i, words[i]);
    by_dma.dma(0, 0x1000, 0x00010007, 0x01000201);
    by_dma.dma(1, 0x8000, 0x00040020, 0x01000200);
    by_dma.wait(200).read(Control);
    return {direct.bytes, by_dma.bytes};
}

std::vector<Bytes> spuSeeds() {
    constexpr uint32_t Spucnt = 0x1AA, TransferAddress = 0x1A6, Fifo = 0x1A8;
    constexpr uint32_t KeyOn = 0x188, KeyOff = 0x18C, MainLeft = 0x180, MainRight = 0x182;
    const auto voice = [](Script& s, uint32_t n, uint32_t start) {
        // Each voice's registers start 16 bytes apart: voice 5 uses offsets 0x50 to 0x5A, and its
        // third register gets 0x1500 where voice 0's gets 0x1000.
        const uint32_t base = 16 * n;
        s.write(base + 0x0, 0x3FFF, 2).write(base + 0x2, 0x2000, 2);
        s.write(base + 0x4, 0x1000 + 0x100 * n, 2).write(base + 0x6, start, 2);
        s.write(base + 0x8, 0x80FF, 2).write(base + 0xA, 0x1FEE, 2);
    };
    Script fifo;
    fifo.write(Spucnt, 0xC000, 2).write(MainLeft, 0x3FFF, 2).write(MainRight, 0x3FFF, 2);
    fifo.write(TransferAddress, 0x0200, 2).write(Spucnt, 0xC010, 2);
    // Four blocks of 16 bytes, each one header halfword and seven data halfwords; only the last
    // block gets a different header word.
    for (int block = 0; block < 4; ++block) {
        fifo.write(Fifo, block == 3 ? 0x0312 : 0x0012, 2); // shift/filter, flags
        for (int i = 0; i < 7; ++i)
            fifo.write(Fifo, 0x7F80 + 0x1111 * i, 2);
    }
    fifo.write(Spucnt, 0xC000, 2);
    voice(fifo, 0, 0x0200);
    voice(fifo, 5, 0x0200);
    // KeyOn 0x0021 sets bits 0 and 5, the two voices set up above; each wait of 65,535 steps is
    // 1,048,560 cycles.
    fifo.write(KeyOn, 0x0021, 2).wait(65535).read(0x19C, 2).read(0x0C, 2);
    fifo.write(KeyOff, 0x0001, 2).wait(65535);

    Script by_dma;
    by_dma.write(Spucnt, 0xC000, 2).write(TransferAddress, 0x0400, 2).write(Spucnt, 0xC020, 2);
    for (uint32_t i = 0; i < 16; ++i)
        by_dma.ram(0x2000 + 4 * i, i == 0 ? 0x12340012 : (i == 12 ? 0x00000301 : 0x1F2F3F4F));
    by_dma.dma(0, 0x2000, 0x00010010, 0x01000201);
    by_dma.write(Spucnt, 0xC000, 2);
    voice(by_dma, 3, 0x0400);
    // Writing 0 to the upper KeyOn halfword and 0x0008 to the lower one keys on voice 3 only, the
    // voice set up just before.
    by_dma.write(KeyOn + 2, 0x0000, 2).write(KeyOn, 0x0008, 2).wait(65535);
    by_dma.write(TransferAddress, 0x0400, 2).write(Spucnt, 0xC030, 2);
    by_dma.dma(0, 0x3000, 0x00010010, 0x01000200);
    return {fifo.bytes, by_dma.bytes};
}

std::vector<Bytes> dmaSeeds() {
    // Channel n's three registers sit at 0x10 x n, plus 4 and plus 8, so channel 6 uses 0x60, 0x64
    // and 0x68.
    const auto channel = [](Script& s, uint32_t n, uint32_t madr, uint32_t bcr, uint32_t chcr) {
        s.write(0x10 * n, madr).write(0x10 * n + 4, bcr).write(0x10 * n + 8, chcr);
    };
    constexpr uint32_t Dpcr = 0x70, Dicr = 0x74;
    Script lists;
    lists.write(Dpcr, 0x08888888).write(Dicr, 0x00FF8000 | 0x007F0000);
    channel(lists, 6, 0x00101000, 64, 0x11000002); // ordering table
    lists.ram(0x1000, 0x03002000).ram(0x1004, 0x02FF0000).ram(0x1008, 0).ram(0x100C, 0x00100010);
    lists.ram(0x2000, 0x00FFFFFF);
    channel(lists, 2, 0x1000, 0, 0x01000401); // linked list to the GPU
    lists.ram(0x3000, 0x00003000);            // a list that points at itself
    channel(lists, 2, 0x3000, 0, 0x01000401);
    channel(lists, 2, 0x1000, 0x00010004, 0x01000201); // blocks to the GPU
    // Offset 0x28 is channel 2's third register, 0x10 x 2 + 8.
    lists.read(Dicr).write(Dicr, 0x7F000000).read(0x28);

    Script manual;
    manual.write(Dpcr, 0x0FFFFFFF);
    channel(manual, 4, 0x1FFFF0, 0x00010008, 0x01000201); // running off the end of RAM
    channel(manual, 3, 0x100, 0x00000010, 0x11000000);
    channel(manual, 0, 0x100, 0x00010004, 0x01000201);
    channel(manual, 1, 0x200, 0x00010004, 0x01000200);
    channel(manual, 5, 0x0, 0, 0x11000000);
    return {lists.bytes, manual.bytes};
}

// Machine: PC, RAM offset, then the bytes placed there.
Bytes machineSeed(uint32_t pc, uint32_t offset, std::initializer_list<uint32_t> code) {
    Bytes seed;
    // Matches the order the machine target reads: the PC word, the RAM offset word, then the code
    // words, each low byte first.
    put32(seed, pc);
    put32(seed, offset);
    for (uint32_t word : code)
        put32(seed, word);
    return seed;
}

std::vector<Bytes> machineSeeds() {
    using namespace mips;
    // T1 and T2 follow T0 as register numbers 9 and 10.
    enum : uint32_t { T0 = 8, T1, T2, S0 = 16 };
    // PC 0x80010000 with offset 0x10000 starts execution at the first placed word, since
    // 0x80010000 is the KSEG0 address of physical 0x10000.
    return {
        // The BIOS from reset, RAM empty.
        machineSeed(0xBFC00000, 0, {}),
        // A loop of loads, stores, a multiply and a branch.
        machineSeed(0x80010000, 0x10000,
                    {lui(S0, 0x8002), addiu(T0, T0, 1), lw(T1, S0, 0), sw(T0, S0, 4),
                     special(0x18, T0, T1, 0), special(0x12, 0, 0, T2), sb(T2, S0, 9),
                     bne(T0, 0, static_cast<uint32_t>(-7)), Nop}),
        // Device registers: GPU fill, a timer with its interrupt, I_MASK, SR, then a
        // SYSCALL.
        machineSeed(
            0x80010000, 0x10000,
            {lui(S0, 0x1F80),      lui(T0, 0x0200),    ori(T0, T0, 0x00FF),  sw(T0, S0, 0x1810),
             sw(0, S0, 0x1810),    lui(T0, 0x0010),    ori(T0, T0, 0x0010),  sw(T0, S0, 0x1810),
             addiu(T0, 0, 0x0100), sw(T0, S0, 0x1108), addiu(T0, 0, 0x0058), sw(T0, S0, 0x1104),
             addiu(T0, 0, 0x7F),   sw(T0, S0, 0x1074), addiu(T0, 0, 0x0401), mtc0(T0, 12),
             0x0000000C,           lw(T1, S0, 0x1100), bne(0, 0, 0),         Nop}),
    };
}

bool writeSeeds(const std::filesystem::path& root, const std::string& name,
                const std::vector<Bytes>& seeds) {
    // Creates the target's directory and any missing parents; files are numbered from 1 as seed-1,
    // seed-2 and so on.
    const std::filesystem::path directory = root / name;
    std::filesystem::create_directories(directory);
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(directory / ("seed-" + std::to_string(i + 1)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()),
                  static_cast<std::streamsize>(seeds[i].size()));
        // A failed open or write stops at that seed and reports failure; files already written
        // stay in place.
        if (!out) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage and 1 means a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillon-fuzz-seeds DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // The && chain stops at the first target whose seeds fail, so later targets' directories are
    // not written.
    const bool written =
        writeSeeds(root, "cue_sheet", cueSheetSeeds()) && writeSeeds(root, "disc", discSeeds()) &&
        writeSeeds(root, "exe", exeSeeds()) && writeSeeds(root, "gpu", gpuSeeds()) &&
        writeSeeds(root, "cdrom", cdromSeeds()) && writeSeeds(root, "mdec", mdecSeeds()) &&
        writeSeeds(root, "spu", spuSeeds()) && writeSeeds(root, "dma", dmaSeeds()) &&
        writeSeeds(root, "machine", machineSeeds());
    if (!written) {
        std::fprintf(stderr, "quillon-fuzz-seeds: cannot write under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
