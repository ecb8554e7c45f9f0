// The CD-ROM controller: register writes and reads (commands with any parameters, the
// interrupt flags, the data FIFO), DMA channel 3, and time for the sector stream, from a
// disc whose length and sector contents come from the input; reads run past its end.
#include <cstdint>
#include <cstring>

#include "bus_script.h"
#include "cdrom/cdrom.h"
#include "cpu/machine.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"

namespace {

// The disc: its length in sectors, and the bytes after the sync field that every sector
// starts with (header, subheader, the start of the data), the rest a pattern of the LBA.
constexpr uint32_t SectorHeadBytes = 32;
uint32_t disc_sectors = 0;
uint8_t sector_head[SectorHeadBytes];

bool readSector(uint32_t lba, uint8_t* raw) {
    if (lba >= disc_sectors) return false;
    for (uint32_t i = 0; i < RawSectorSize; ++i)
        raw[i] = static_cast<uint8_t>(lba * 7 + i);
    std::memcpy(raw + SectorHeaderOffset, sector_head, SectorHeadBytes);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetClock();
    resetRecord(machine.cdrom);
    resetRecord(machine.xa_decoder);
    resetRecord(machine.xa_ring);
    resetRecord(machine.spu);
    resetRecord(machine.dma);
    machine.cdrom.sector_reader = readSector;
    FuzzInput input{data, size};
    disc_sectors = input.half();
    input.copy(sector_head, SectorHeadBytes);
    runBusScript(input, {CdRomBase, 4}, {3});
    return 0;
}
