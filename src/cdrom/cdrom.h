#pragma once
#include <cstdint>

constexpr uint32_t RawSectorSize = 2352;

// A raw Mode 2 sector: 12 sync bytes, the header (minute, second, frame, mode), the
// subheader (file, channel, submode, coding information, then the four again), data.
constexpr uint32_t SectorHeaderOffset = 12;
constexpr uint32_t SubheaderFile = 16;
constexpr uint32_t SubheaderChannel = 17;
constexpr uint32_t SubheaderSubmode = 18;
constexpr uint32_t SubheaderCoding = 19;
constexpr uint32_t SectorDataOffset = 24;

// Reads the raw 2,352-byte sector at lba into buffer; true when the whole sector arrived.
using SectorReader = bool (*)(uint32_t lba, uint8_t* buffer);

// The CD-ROM controller: register banks, the parameter, response and data FIFOs, the
// command set with its delayed second responses, and the sector stream.
struct CdRom {
    uint64_t second_time = 0;
    SectorReader sector_reader = nullptr;
    uint64_t next_sector_time = 0;
    uint32_t position = 0;
    uint32_t consumed_sequence = 0;
    uint32_t sector_sequence = 0;
    uint32_t data_pos = 0;
    uint32_t data_length = 0;
    uint8_t sector[RawSectorSize] = {};
    uint8_t drive_status = 0x02;
    uint8_t mode = 0;
    bool reading = false;
    uint8_t data_fifo[RawSectorSize] = {};
    uint8_t second_length = 0;
    uint8_t second_response[8] = {};
    bool sector_valid = false;
    uint8_t filter_file = 0;
    uint8_t filter_channel = 0;
    uint8_t second_irq = 0;
    uint8_t response_pos = 0;
    uint8_t response_length = 0;
    uint8_t response[16] = {};
    uint8_t param_count = 0;
    uint8_t params[16] = {};
    uint8_t irq_flags = 0;
    uint8_t irq_enable = 0;
    uint8_t index = 0;
    // The stream's read buffer, reused for every sector; after a failed read it keeps
    // whatever the reader left in it, and that is what the failed sector delivers.
    uint8_t read_buffer[RawSectorSize] = {};
};

// Decoded CD-XA audio at 44,100 Hz, interleaved stereo; indexes count modulo 2^28 and
// the position is index AND 0x3FFF.
constexpr uint32_t XaRingEntries = 16'384;
struct XaRing {
    int16_t samples[XaRingEntries] = {};
};

// XA decoding state: never reset after power-on.
struct XaDecoder {
    uint32_t write_index = 0;
    int32_t history[2][2] = {};
    uint32_t phase = 0;
};

constexpr uint32_t CdRomBase = 0x1F801800;
constexpr uint32_t CdRomEnd = 0x1F801803;
// The four byte registers; what each reads and takes depends on the bank index.
constexpr uint32_t CdStatusRegister = 0x1F801800;    // status / index
constexpr uint32_t CdCommandRegister = 0x1F801801;   // response / command
constexpr uint32_t CdParameterRegister = 0x1F801802; // data / parameter, interrupt enable
constexpr uint32_t CdInterruptRegister = 0x1F801803; // enable, flags / request, acknowledge

// Interrupt types in bits 0-2 of the flag register.
constexpr uint8_t Int1 = 1; // sector data ready
constexpr uint8_t Int2 = 2; // second response: command complete
constexpr uint8_t Int3 = 3; // first response: command acknowledged
constexpr uint8_t Int5 = 5; // command rejected
constexpr uint8_t IrqTypeMask = 0x07;

// Setmode bits.
constexpr uint8_t ModeXaFilter = 1u << 3;
constexpr uint8_t ModeWholeSector = 1u << 5;
constexpr uint8_t ModeXaAdpcm = 1u << 6;
constexpr uint8_t ModeDoubleSpeed = 1u << 7;

constexpr uint8_t DriveStatusReading = 0x22;

// 75 sectors per second at 33,868,800 Hz, 150 at double speed.
constexpr uint64_t SectorPeriod = 451'584;
constexpr uint64_t DoubleSpeedSectorPeriod = 225'792;
uint64_t sectorPeriod();

uint32_t readCdRegister(uint32_t address, uint32_t width);
void writeCdRegister(uint32_t address, uint32_t value);
// The next byte of the data FIFO, or 0 when it is empty (register reads and DMA channel 3).
uint32_t popDataByte();
// Once per batch of instructions: the delayed second response, then the sector stream.
void deliverSecondResponse();
void stepSectorStream();
// Puts a response into the response FIFO and presents its interrupt type, raising I_STAT
// bit 2 when that makes the enabled interrupt line rise; the parameter FIFO is left alone.
void presentResponse(uint8_t type, const uint8_t* bytes, uint8_t length);
