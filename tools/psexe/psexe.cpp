// quillon-psexe: packs a statically linked little-endian MIPS ELF into a PS-X EXE.
//
//   quillon-psexe IN.elf OUT.exe
//
// The loadable segments become one text block that starts at the lowest segment address
// and is padded with zeros to a multiple of 2,048 bytes (uninitialised data included, since
// the loader clears nothing). The header gets the ELF entry as initial PC; gp and the stack
// stay 0, so the program keeps the stack the BIOS gives it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t HeaderSize = 2048;
constexpr uint32_t ProgramHeaderLoad = 1;
constexpr uint16_t MachineMips = 8;
constexpr uint32_t MaxTextSize = 2 * 1024 * 1024;

uint32_t read16(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at) {
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

void write32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct Segment {
    uint32_t offset;
    uint32_t address;
    uint32_t file_size;
    uint32_t memory_size;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "quillon-psexe: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: quillon-psexe IN.elf OUT.exe");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(std::string("cannot open ") + argv[1]);
    const std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());

    // ELF32 (class 1), little-endian (data 1), executable, MIPS.
    if (elf.size() < 52 || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F' ||
        elf[4] != 1 || elf[5] != 1 || read16(elf, 16) != 2 || read16(elf, 18) != MachineMips)
        return fail("not a little-endian 32-bit MIPS executable");
    const uint32_t entry = read32(elf, 24);
    const uint32_t program_headers = read32(elf, 28);
    const uint32_t header_size = read16(elf, 42);
    const uint32_t header_count = read16(elf, 44);

    std::vector<Segment> segments;
    uint32_t low = UINT32_MAX;
    uint32_t high = 0;
    for (uint32_t i = 0; i < header_count; ++i) {
        const size_t at = program_headers + size_t{i} * header_size;
        if (at + 32 > elf.size()) return fail("program header outside the file");
        if (read32(elf, at) != ProgramHeaderLoad || read32(elf, at + 20) == 0) continue;
        const Segment segment{read32(elf, at + 4), read32(elf, at + 8), read32(elf, at + 16),
                              read32(elf, at + 20)};
        if (size_t{segment.offset} + segment.file_size > elf.size())
            return fail("segment outside the file");
        segments.push_back(segment);
        low = std::min(low, segment.address);
        high = std::max(high, segment.address + segment.memory_size);
    }
    if (segments.empty()) return fail("no loadable segment");
    if (high - low > MaxTextSize) return fail("program larger than RAM");

    const uint32_t text_size = (high - low + HeaderSize - 1) / HeaderSize * HeaderSize;
    std::vector<uint8_t> exe(HeaderSize + text_size, 0);
    const char magic[] = "PS-X EXE";
    std::copy(magic, magic + 8, exe.begin());
    write32(exe, 0x10, entry);
    write32(exe, 0x18, low);
    write32(exe, 0x1C, text_size);
    for (const Segment& segment : segments)
        std::copy_n(elf.begin() + segment.offset, segment.file_size,
                    exe.begin() + HeaderSize + (segment.address - low));

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    if (!out) return fail(std::string("cannot write ") + argv[2]);
    return 0;
}
