#pragma once
#include <cstdint>

constexpr uint32_t RawSectorSize = 2352;

// Reads the raw 2,352-byte sector at lba into buffer; true when the whole sector arrived.
using SectorReader = bool (*)(uint32_t lba, uint8_t* buffer);

// CD-ROM controller. Only the sector source exists so far: the registers, FIFOs and
// command set are not emulated yet, so the I/O window reads 0 and drops stores here.
struct CdRom {
    SectorReader sector_reader = nullptr;
};
