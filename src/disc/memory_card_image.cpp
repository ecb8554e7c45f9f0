#include "disc/memory_card_image.h"

#include <cstring>
#include <string>

#include "disc/fatal_error.h"

// The card in port 1. It lives outside Machine: neither a reset nor a restored state
// touches it.
struct MemoryCardImage {
    uint8_t contents[MemoryCardSize];
    HostFile file;
    bool inserted = false;
};
static MemoryCardImage card;

// Frames of block 0, the card's own file system.
constexpr uint32_t HeaderFrame = 0;
constexpr uint32_t FirstDirectoryFrame = 1;
constexpr uint32_t FirstBrokenListFrame = 16;
constexpr uint32_t FirstReplacementFrame = 36;
constexpr uint32_t WriteTestFrame = 63;
constexpr uint32_t ChecksumOffset = MemoryCardFrameSize - 1;
constexpr uint8_t FreeNeverUsed = 0xA0; // directory state of a block never written since format
constexpr uint32_t DirectoryNextOffset = 8;

static uint8_t* frameBytes(uint8_t (&contents)[MemoryCardSize], uint32_t frame) {
    return contents + frame * MemoryCardFrameSize;
}

// The header, directory and broken-list frames end with the XOR of their other bytes.
static void sealFrame(uint8_t* frame) {
    uint8_t checksum = 0;
    for (uint32_t i = 0; i < ChecksumOffset; ++i)
        checksum ^= frame[i];
    frame[ChecksumOffset] = checksum;
}

void formatMemoryCard(uint8_t (&contents)[MemoryCardSize]) {
    std::memset(contents, 0, MemoryCardSize);
    uint8_t* header = frameBytes(contents, HeaderFrame);
    header[0] = 'M';
    header[1] = 'C';
    sealFrame(header);
    for (uint32_t frame = FirstDirectoryFrame; frame < FirstBrokenListFrame; ++frame) {
        uint8_t* entry = frameBytes(contents, frame);
        entry[0] = FreeNeverUsed;
        entry[DirectoryNextOffset] = 0xFF; // no next block
        entry[DirectoryNextOffset + 1] = 0xFF;
        sealFrame(entry);
    }
    for (uint32_t frame = FirstBrokenListFrame; frame < FirstReplacementFrame; ++frame) {
        uint8_t* entry = frameBytes(contents, frame);
        std::memset(entry, 0xFF, 4); // no broken frame
        sealFrame(entry);
    }
    // The replacement frames and the unused ones up to the write-test frame are erased.
    std::memset(frameBytes(contents, FirstReplacementFrame), 0xFF,
                (WriteTestFrame - FirstReplacementFrame) * MemoryCardFrameSize);
    std::memcpy(frameBytes(contents, WriteTestFrame), header, MemoryCardFrameSize);
}

// Reads exactly one card's worth from the file; anything shorter or longer is refused.
static FailureKind readWholeCard(HostFile file, uint8_t (&contents)[MemoryCardSize]) {
    uint32_t done = 0;
    while (done < MemoryCardSize) {
        const HostFileRead read =
            readHostFileAt(file, done, contents + done, MemoryCardSize - done);
        if (read.failure != FailureKind::None) return read.failure;
        if (read.bytes == 0) return FailureKind::WrongCardSize;
        done += static_cast<uint32_t>(read.bytes);
    }
    uint8_t beyond;
    const HostFileRead read = readHostFileAt(file, MemoryCardSize, &beyond, 1);
    if (read.failure != FailureKind::None) return read.failure;
    return read.bytes == 0 ? FailureKind::None : FailureKind::WrongCardSize;
}

// A new file gets a formatted card; if that cannot be written whole, the file goes again.
static FailureKind createFormattedCard(std::string_view path, HostFile& file) {
    const HostFileOpen created = createHostFile(path);
    if (created.failure != FailureKind::None) return created.failure;
    formatMemoryCard(card.contents);
    const FailureKind failure = writeHostFileAt(created.file, 0, card.contents, MemoryCardSize);
    if (failure != FailureKind::None) {
        closeHostFile(created.file);
        removeHostFile(path);
        return failure;
    }
    file = created.file;
    return FailureKind::None;
}

FailureKind insertMemoryCard(std::string_view path) {
    ejectMemoryCard();
    const HostFileOpen opened = openHostFileForUpdate(path);
    HostFile file = opened.file;
    FailureKind failure = opened.failure;
    if (failure == FailureKind::FileNotFound) {
        failure = createFormattedCard(path, file);
    } else if (failure == FailureKind::None) {
        failure = readWholeCard(file, card.contents);
        if (failure != FailureKind::None) closeHostFile(file);
    }
    if (failure != FailureKind::None) return failure;
    card.file = file;
    card.inserted = true;
    return FailureKind::None;
}

void openMemoryCard(std::string_view path) {
    const FailureKind failure = insertMemoryCard(path);
    if (failure != FailureKind::None)
        fatalError("Não consegui abrir o cartão de memória " + std::string(path) + ": " +
                   std::string(failureKindName(failure)));
}

void ejectMemoryCard() {
    if (card.inserted) closeHostFile(card.file);
    card.inserted = false;
}

bool memoryCardInserted() {
    return card.inserted;
}

const uint8_t* memoryCardFrame(uint32_t frame) {
    return frameBytes(card.contents, frame);
}

bool storeMemoryCardFrame(uint32_t frame, const uint8_t* bytes) {
    uint8_t* stored = frameBytes(card.contents, frame);
    std::memcpy(stored, bytes, MemoryCardFrameSize);
    return writeHostFileAt(card.file, uint64_t{frame} * MemoryCardFrameSize, stored,
                           MemoryCardFrameSize) == FailureKind::None;
}
