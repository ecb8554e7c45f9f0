#include "disc/boot_executable.h"

#include <cstring>
#include <string_view>

#include "cdrom/cdrom.h"
#include "disc/ascii.h"
#include "disc/boot.h"
#include "disc/disc_image.h"
#include "disc/fatal_error.h"
#include "disc/host_file.h"

constexpr uint32_t PrimaryVolumeDescriptorLba = 16;
constexpr uint32_t UserDataOffset = 24; // Mode 2 Form 1: after sync, header and subheader
constexpr uint32_t UserDataSize = 2048; // also the logical block size, never read from disc

// Primary volume descriptor fields, as user-data offsets.
constexpr uint32_t StandardIdentifierOffset = 1;
constexpr uint32_t RootExtentOffset = 158;
constexpr uint32_t RootLengthOffset = 166;

// Directory record fields, relative to the record.
constexpr uint32_t RecordExtentOffset = 2;
constexpr uint32_t RecordDataLengthOffset = 10;
constexpr uint32_t RecordIdentifierLengthOffset = 32;
constexpr uint32_t RecordIdentifierOffset = 33;

constexpr std::string_view BootExecutableName = "MAIN_000.01";
constexpr const char* NotFoundMessage =
    "MAIN_000.01 não encontrado: confira o dump (Quillon USA, Redump).";
constexpr const char* ReadErrorMessage = "Falha ao ler MAIN_000.01 do disco.";

static uint8_t sector[RawSectorSize];

static const uint8_t* userData() {
    return sector + UserDataOffset;
}

// The little-endian half of an ISO9660 both-endian field.
static uint32_t userDataWord(uint32_t offset) {
    const uint8_t* bytes = userData() + offset;
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
}

// The identifier up to its version suffix (";1") is the name, in any letter case.
static bool namesBootExecutable(std::string_view identifier) {
    return equalsIgnoringAsciiCase(identifier.substr(0, identifier.find(';')), BootExecutableName);
}

struct DirectoryRecord {
    uint32_t extent = 0;
    uint32_t size = 0;
};

// The identifier of the record at offset; empty when the record's fields or identifier
// would run past the user data. Such a malformed record is skipped, never read beyond.
static std::string_view recordIdentifier(uint32_t offset) {
    if (offset + RecordIdentifierOffset > UserDataSize) return {};
    const uint8_t* record = userData() + offset;
    const uint32_t length = record[RecordIdentifierLengthOffset];
    if (offset + RecordIdentifierOffset + length > UserDataSize) return {};
    return {reinterpret_cast<const char*>(record + RecordIdentifierOffset), length};
}

// Scans the directory sector in the buffer; true with the record when one names the file.
static bool findInDirectorySector(DirectoryRecord& found) {
    uint32_t offset = 0;
    while (offset < UserDataSize) {
        const uint32_t length = userData()[offset];
        if (length == 0) break; // no more records in this sector
        if (namesBootExecutable(recordIdentifier(offset))) {
            found = {userDataWord(offset + RecordExtentOffset),
                     userDataWord(offset + RecordDataLengthOffset)};
            return true;
        }
        offset += length;
    }
    return false;
}

static bool findBootExecutable(SectorReader read_sector, DirectoryRecord& found) {
    if (!read_sector(PrimaryVolumeDescriptorLba, sector) ||
        std::memcmp(userData() + StandardIdentifierOffset, "CD001", 5) != 0)
        return false;
    uint32_t lba = userDataWord(RootExtentOffset);
    int64_t remaining = userDataWord(RootLengthOffset);
    if (remaining == 0) return false;
    while (true) {
        if (!read_sector(lba, sector)) return false;
        if (findInDirectorySector(found)) return true;
        ++lba;
        remaining -= UserDataSize;
        if (remaining <= 0) return false;
    }
}

void loadBootExecutable(SectorReader read_sector) {
    DirectoryRecord record;
    if (!findBootExecutable(read_sector, record)) fatalError(NotFoundMessage);

    std::memset(exe_image.bytes, 0, sizeof exe_image.bytes);
    exe_image.size = record.size;
    uint32_t written = 0;
    uint32_t lba = record.extent;
    uint32_t left = record.size;
    while (left != 0) {
        if (!read_sector(lba, sector)) fatalError(ReadErrorMessage);
        const uint32_t count = left < UserDataSize ? left : UserDataSize;
        // Too big for the buffer: found at the sector that would overflow it.
        if (uint64_t{written} + count > ExeImageCapacity) fatalError(ReadErrorMessage);
        std::memcpy(exe_image.bytes + written, userData(), count);
        written += count;
        ++lba;
        left -= count;
    }
}

void loadExecutableFile(const std::string& path) {
    const WholeFile file = readWholeHostFile(path, ExeImageCapacity + 1);
    if (file.failure != FailureKind::None)
        fatalError("Não consegui ler " + path + ": " + std::string(failureKindName(file.failure)));
    std::memcpy(exe_image.bytes, file.bytes.data(), file.bytes.size());
    exe_image.size = static_cast<uint32_t>(file.bytes.size());
}
