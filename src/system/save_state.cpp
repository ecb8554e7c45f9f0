#include "system/save_state.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "cpu/block_runner.h"
#include "disc/ascii.h"
#include "disc/bios_image.h"
#include "disc/fnv1a.h"
#include "machine_source_hash.h"

static_assert(std::is_trivially_copyable_v<Machine>, "a state is the record's bytes");
static_assert(sizeof(SaveStateHeader) == 32, "the header has no padding");

namespace {

// Room for the state of a build whose record is larger, so that its header can tell why
// it is refused; anything longer is not a state.
constexpr size_t StateFileLimit = 2 * SaveStateBytes;

// The disc's reader is a host pointer, different in every process: a state holds none, so
// that the same moment of a game makes the same file.
constexpr size_t SectorReaderOffset = offsetof(Machine, cdrom) + offsetof(CdRom, sector_reader);

// Names that Windows keeps for devices, whatever extension follows them.
constexpr std::string_view ReservedNames[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

bool unsafeInFileName(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
           std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
}

// The prefix, the path as given, then the failure kind's name.
std::string failureMessage(std::string_view prefix, std::string_view path, FailureKind failure) {
    return std::string(prefix) + std::string(path) + ": " + std::string(failureKindName(failure));
}

} // namespace

uint64_t saveStateBuild() {
    uint8_t layout[sizeof MachineSourceHash];
    std::memcpy(layout, &MachineSourceHash, sizeof layout);
    return fnv1a64(layout, sizeof layout, fnv1a64(quillon_bios_image, BiosSize));
}

std::vector<uint8_t> captureState() {
    SaveStateHeader header = {};
    std::memcpy(header.magic, SaveStateMagic, sizeof header.magic);
    header.version = SaveStateVersion;
    header.machine_size = sizeof(Machine);
    header.build = saveStateBuild();
    std::vector<uint8_t> state(SaveStateBytes);
    uint8_t* record = state.data() + sizeof header;
    std::memcpy(record, &machine, sizeof(Machine));
    std::memset(record + SectorReaderOffset, 0, sizeof(SectorReader));
    header.checksum = fnv1a64(record, sizeof(Machine));
    std::memcpy(state.data(), &header, sizeof header);
    return state;
}

FailureKind restoreState(const uint8_t* bytes, size_t count) {
    if (count < sizeof SaveStateMagic || std::memcmp(bytes, SaveStateMagic, 8) != 0)
        return FailureKind::NotASaveState;
    if (count < sizeof(SaveStateHeader)) return FailureKind::TruncatedState;
    SaveStateHeader header;
    std::memcpy(&header, bytes, sizeof header);
    if (header.version != SaveStateVersion) return FailureKind::OtherVersion;
    if (header.machine_size != sizeof(Machine)) return FailureKind::OtherMachineSize;
    if (header.build != saveStateBuild()) return FailureKind::OtherBuild;
    if (count < SaveStateBytes) return FailureKind::TruncatedState;
    if (count > SaveStateBytes) return FailureKind::StreamTooLong;
    const uint8_t* record = bytes + sizeof header;
    if (fnv1a64(record, sizeof(Machine)) != header.checksum) return FailureKind::DamagedState;

    const SectorReader sector_reader = machine.cdrom.sector_reader;
    const PadState pads = machine.pad_port.pads;
    std::memcpy(&machine, record, sizeof(Machine));
    machine.cdrom.sector_reader = sector_reader;
    machine.pad_port.pads = pads;
    // The blocks decoded from the RAM that was there before are not the state's code.
    forgetAllCode();
    return FailureKind::None;
}

FailureKind saveStateFile(std::string_view path) {
    const std::vector<uint8_t> state = captureState();
    return replaceHostFile(path, state.data(), state.size());
}

FailureKind loadStateFile(std::string_view path) {
    const WholeFile file = readWholeHostFile(path, StateFileLimit);
    if (file.failure != FailureKind::None) return file.failure;
    return restoreState(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size());
}

std::string saveStateMessage(std::string_view path, FailureKind failure) {
    return failureMessage("Não consegui salvar o estado ", path, failure);
}

std::string loadStateMessage(std::string_view path, FailureKind failure) {
    return failureMessage("Não consegui carregar o estado ", path, failure);
}

std::string stateFileName(std::string_view disc_path) {
    std::string_view name = disc_path.substr(disc_path.find_last_of("/\\") + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    std::string safe;
    for (const char c : name)
        safe += unsafeInFileName(c) ? '_' : c;
    // Windows drops dots and spaces at the end of a name.
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' '))
        safe.pop_back();
    if (safe.empty()) safe = "disco";
    for (const std::string_view reserved : ReservedNames)
        if (equalsIgnoringAsciiCase(safe, reserved)) safe += '_';
    return safe + ".state";
}
