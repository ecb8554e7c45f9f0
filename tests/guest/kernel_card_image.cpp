// quillon-kernel-card-image: checks, byte for byte, the card image that the kernel_card
// guest program leaves behind, from a freshly formatted card.
//
//     quillon-kernel-card-image CARD.mcd
//
// The program's save file took blocks 1 and 2 and was renamed and erased; its directory
// frames keep the chain, the size and the new name with the deleted states A1h and A3h.
// Its data blocks hold the bytes it wrote, but for its second frame: the first entry of
// the broken-sector list names that one, so its bytes are in the first replacement frame.
// The three-block file before it was lost to a format, which leaves block 0 as new; no
// other frame was ever written, so each block and the broken frame hold one byte value
// throughout (a new card's 00h or FFh). Prints each frame that differs.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t FrameSize = 128;
constexpr size_t BlockSize = 0x2000;
constexpr size_t CardSize = 0x20000;
constexpr size_t FramesPerBlock = BlockSize / FrameSize;
constexpr size_t SaveBlocks = 2;
constexpr uint8_t SaveSeed = 7;
constexpr char SaveName[] = "BESLES-12345RENAMED";
constexpr size_t BrokenFrame = FramesPerBlock + 1;
constexpr size_t FirstBrokenListFrame = 16;
constexpr size_t FirstReplacementFrame = 36;

using Frame = std::array<uint8_t, FrameSize>;

// Frames 0-35 end with the XOR of their other bytes.
void seal(Frame& frame) {
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < FrameSize; ++i)
        sum ^= frame[i];
    frame[FrameSize - 1] = sum;
}

void put16(Frame& frame, size_t at, uint16_t value) {
    frame[at] = static_cast<uint8_t>(value);
    frame[at + 1] = static_cast<uint8_t>(value >> 8);
}

Frame directoryFrame(uint8_t state, uint32_t size, uint16_t next, const char* name) {
    Frame frame{};
    frame[0] = state;
    put16(frame, 4, static_cast<uint16_t>(size));
    put16(frame, 6, static_cast<uint16_t>(size >> 16));
    put16(frame, 8, next);
    std::memcpy(frame.data() + 0x0A, name, std::strlen(name));
    seal(frame);
    return frame;
}

// Block 0 of a freshly formatted card: the header "MC", fifteen free directory frames, an
// empty broken-sector list, erased replacement and unused frames, the header again last.
std::array<Frame, FramesPerBlock> freshBlockZero() {
    std::array<Frame, FramesPerBlock> frames{};
    Frame header{};
    header[0] = 'M';
    header[1] = 'C';
    seal(header);
    frames[0] = header;
    for (size_t n = 1; n < 16; ++n)
        frames[n] = directoryFrame(0xA0, 0, 0xFFFF, "");
    for (size_t n = 16; n < 36; ++n) {
        frames[n].fill(0);
        std::memset(frames[n].data(), 0xFF, 4);
        seal(frames[n]);
    }
    for (size_t n = 36; n < 63; ++n)
        frames[n].fill(0xFF);
    frames[63] = header;
    return frames;
}

// The bytes the program wrote: as kernel_card.c computes them.
uint8_t saveByte(size_t i) {
    return static_cast<uint8_t>(i * 13 + (i >> 8) + SaveSeed);
}

std::string hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: quillon-kernel-card-image CARD\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> card{std::istreambuf_iterator<char>(in), {}};
    if (card.size() != CardSize) {
        std::fprintf(stderr, "%s: %zu bytes, expected %zu\n", argv[1], card.size(), CardSize);
        return 1;
    }

    std::array<Frame, FramesPerBlock> block_zero = freshBlockZero();
    block_zero[1] = directoryFrame(0xA1, SaveBlocks * BlockSize, 1, SaveName);
    block_zero[2] = directoryFrame(0xA3, 0, 0xFFFF, "");
    block_zero[FirstBrokenListFrame].fill(0);
    block_zero[FirstBrokenListFrame][0] = BrokenFrame;
    seal(block_zero[FirstBrokenListFrame]);
    for (size_t i = 0; i < FrameSize; ++i)
        block_zero[FirstReplacementFrame][i] =
            saveByte((BrokenFrame - FramesPerBlock) * FrameSize + i);

    size_t differences = 0;
    const auto compare = [&](size_t frame, const uint8_t* expected) {
        const uint8_t* actual = card.data() + frame * FrameSize;
        if (std::memcmp(actual, expected, FrameSize) == 0) return;
        ++differences;
        std::printf("frame %zu (block %zu, frame %zu) differs:\n  expected %s\n  actual   %s\n",
                    frame, frame / FramesPerBlock, frame % FramesPerBlock,
                    hex(expected, FrameSize).c_str(), hex(actual, FrameSize).c_str());
    };
    for (size_t n = 0; n < FramesPerBlock; ++n)
        compare(n, block_zero[n].data());
    // Never written: one byte value, 00h or FFh, from the first byte on.
    const auto blank = [&](size_t first_frame) {
        Frame expected;
        expected.fill(card[first_frame * FrameSize] == 0xFF ? 0xFF : 0x00);
        return expected;
    };
    for (size_t frame = FramesPerBlock; frame < (1 + SaveBlocks) * FramesPerBlock; ++frame) {
        Frame expected = blank(frame);
        if (frame != BrokenFrame)
            for (size_t i = 0; i < FrameSize; ++i)
                expected[i] = saveByte((frame - FramesPerBlock) * FrameSize + i);
        compare(frame, expected.data());
    }
    for (size_t block = 1 + SaveBlocks; block < CardSize / BlockSize; ++block) {
        const Frame expected = blank(block * FramesPerBlock);
        for (size_t frame = block * FramesPerBlock; frame < (block + 1) * FramesPerBlock; ++frame)
            compare(frame, expected.data());
    }

    if (differences) {
        std::printf("%zu frames differ\n", differences);
        return 1;
    }
    std::printf("every frame of the card as expected\n");
    return 0;
}
