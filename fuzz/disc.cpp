// The boot executable's lookup on the disc: the ISO9660 volume descriptor, the root
// directory and MAIN_000.01's sectors, from an image made of the input. Sector 16 on holds
// the input in 2,048-byte blocks of user data (raw Mode 2 Form 1 sectors); the system area
// before it reads as zeros, and reads past the input fail as at the end of a disc.
#include <cstdint>
#include <cstring>

#include "cdrom/cdrom.h"
#include "disc/boot_executable.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"

namespace {

constexpr uint32_t FirstImageLba = 16;
constexpr uint32_t UserDataBytes = 2048;

FuzzInput image{nullptr, 0};

bool readImageSector(uint32_t lba, uint8_t* raw) {
    std::memset(raw, 0, RawSectorSize);
    if (lba < FirstImageLba) return true;
    FuzzInput block = image;
    block.position = size_t{lba - FirstImageLba} * UserDataBytes;
    if (block.empty()) return false;
    block.copy(raw + SectorDataOffset, UserDataBytes);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    image = {data, size};
    try {
        loadBootExecutable(readImageSector);
    } catch (const FatalErrorRaised&) {}
    return 0;
}
