#include <cstring>

#include "cdrom/cdrom.h"
#include "cdrom/xa_audio.h"
#include "cpu/machine.h"

namespace {

constexpr uint8_t SubmodeAudio = 1u << 2;

bool isXaAudio(const CdRom& c) {
    return (c.mode & ModeXaAdpcm) && (c.read_buffer[SubheaderSubmode] & SubmodeAudio);
}

bool passesXaFilter(const CdRom& c) {
    if (!(c.mode & ModeXaFilter)) return true;
    return c.read_buffer[SubheaderFile] == c.filter_file &&
           c.read_buffer[SubheaderChannel] == c.filter_channel;
}

// A failed sector is delivered too, with INT1, but the request register never loads it.
void deliverDataSector(bool valid) {
    CdRom& c = machine.cdrom;
    std::memcpy(c.sector, c.read_buffer, RawSectorSize);
    c.sector_valid = valid;
    c.sector_sequence += 1;
    presentResponse(Int1, &c.drive_status, 1);
}

} // namespace

// One sector per period, counted from the tick itself. While any interrupt waits for its
// acknowledgement the drive holds its place, so no sector is lost.
void stepSectorStream() {
    CdRom& c = machine.cdrom;
    if (!c.reading || machine.CycleCounter < c.next_sector_time || (c.irq_flags & IrqTypeMask))
        return;
    c.next_sector_time = machine.CycleCounter + sectorPeriod();
    const bool fetched = c.sector_reader != nullptr && c.sector_reader(c.position, c.read_buffer);
    c.position += 1;
    if (fetched && isXaAudio(c)) {
        if (passesXaFilter(c)) decodeXaSector(c.read_buffer);
        return;
    }
    deliverDataSector(fetched);
}
