#include "cdrom/cdrom.h"

#include <cstring>
#include <initializer_list>

#include "cpu/machine.h"
#include "system/interrupts.h"

namespace {

constexpr uint8_t ParameterFifoSize = 16;
constexpr uint8_t AckClearsParameters = 1u << 6;
constexpr uint8_t RequestLoadsSector = 1u << 7;
constexpr uint8_t UnusedFlagBits = 0xE0; // read as 1 in the enable and flag registers

constexpr uint8_t DriveStatusIdle = 0x02;
constexpr uint8_t DriveStatusStopped = 0x00;
constexpr uint8_t DriveStatusSeeking = 0x42;
constexpr uint8_t RejectedErrorCode = 0x40;
constexpr uint8_t TestVersion = 0x20;

constexpr uint64_t StopDelay = 500'000;
constexpr uint64_t PauseDelay = 100'000;
constexpr uint64_t InitDelay = 200'000;
constexpr uint64_t SeekDelay = 100'000;
constexpr uint64_t GetIdDelay = 100'000;
constexpr uint64_t ReadTocDelay = 400'000;

// Mode 2 Form 1 user data, or everything after the sync bytes.
constexpr uint32_t UserDataSize = 2048;
constexpr uint32_t WholeSectorSize = 2340;

// LBA 0 is 00:02:00; a frame is 1/75 s.
constexpr uint32_t LeadInFrames = 150;
constexpr uint32_t FramesPerSecond = 75;
constexpr uint32_t FramesPerMinute = 4500;

// Register status bits.
constexpr uint8_t StatusAlwaysSet = 1u << 3;
constexpr uint8_t StatusParametersNotFull = 1u << 4;
constexpr uint8_t StatusResponseWaiting = 1u << 5;
constexpr uint8_t StatusDataWaiting = 1u << 6;

enum Command : uint8_t {
    Getstat = 0x01,
    Setloc = 0x02,
    ReadN = 0x06,
    Stop = 0x08,
    Pause = 0x09,
    Init = 0x0A,
    Mute = 0x0B,
    Demute = 0x0C,
    Setfilter = 0x0D,
    Setmode = 0x0E,
    GetlocL = 0x10,
    GetlocP = 0x11,
    GetTN = 0x13,
    GetTD = 0x14,
    SeekL = 0x15,
    SeekP = 0x16,
    Test = 0x19,
    GetID = 0x1A,
    ReadS = 0x1B,
    ReadTOC = 0x1E,
};

CdRom& cd() {
    return machine.cdrom;
}

uint8_t status() {
    const CdRom& c = cd();
    uint8_t s = (c.index & 3) | StatusAlwaysSet;
    if (c.param_count < ParameterFifoSize) s |= StatusParametersNotFull;
    if (c.response_pos < c.response_length) s |= StatusResponseWaiting;
    if (c.data_pos < c.data_length) s |= StatusDataWaiting;
    return s;
}

uint8_t popResponseByte() {
    CdRom& c = cd();
    if (c.response_pos >= c.response_length) return 0;
    return c.response[c.response_pos++];
}

// The first response of every command, accepted (INT3) or rejected (INT5); it replaces
// whatever was presented, acknowledged or not.
void respond(uint8_t type, std::initializer_list<uint8_t> bytes) {
    presentResponse(type, bytes.begin(), static_cast<uint8_t>(bytes.size()));
    cd().param_count = 0;
}

// Replaces any pending second response.
void scheduleSecond(uint64_t delay, std::initializer_list<uint8_t> bytes) {
    CdRom& c = cd();
    std::memcpy(c.second_response, bytes.begin(), bytes.size());
    c.second_length = static_cast<uint8_t>(bytes.size());
    c.second_irq = Int2;
    c.second_time = machine.CycleCounter + delay;
}

uint8_t fromBcd(uint8_t value) {
    return static_cast<uint8_t>((value >> 4) * 10 + (value & 0x0F));
}

// Minutes above 99 have no BCD form; they keep the low eight bits of tens x 16 + units.
uint8_t toBcd(uint32_t value) {
    return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

// Addresses before 00:02:00 clamp to LBA 0.
void setLocation() {
    CdRom& c = cd();
    const uint32_t seconds = fromBcd(c.params[0]) * 60u + fromBcd(c.params[1]);
    const uint32_t frames = seconds * FramesPerSecond + fromBcd(c.params[2]);
    c.position = frames < LeadInFrames ? 0 : frames - LeadInFrames;
}

void startReading() {
    CdRom& c = cd();
    c.reading = true;
    c.drive_status = DriveStatusReading;
    c.next_sector_time = machine.CycleCounter + sectorPeriod();
}

void stopReading(uint8_t drive_status) {
    cd().reading = false;
    cd().drive_status = drive_status;
}

void respondLocationP() {
    const uint32_t lba = cd().position;
    const uint32_t absolute = lba + LeadInFrames;
    respond(Int3, {0x01, 0x01, toBcd(lba / FramesPerMinute), toBcd((lba / FramesPerSecond) % 60),
                   toBcd(lba % FramesPerSecond), toBcd(absolute / FramesPerMinute),
                   toBcd((absolute / FramesPerSecond) % 60), toBcd(absolute % FramesPerSecond)});
}

void respondLocationL() {
    const uint8_t* h = cd().sector + SectorHeaderOffset;
    respond(Int3, {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]});
}

void executeCommand(uint8_t code) {
    CdRom& c = cd();
    const uint8_t stat = c.drive_status;
    switch (code) {
    case Getstat:
    case Mute:
    case Demute: respond(Int3, {stat}); break;
    case Setloc:
        setLocation();
        respond(Int3, {stat});
        break;
    case ReadN:
    case ReadS:
        startReading();
        respond(Int3, {DriveStatusReading});
        break;
    case Stop:
        stopReading(DriveStatusStopped);
        respond(Int3, {DriveStatusIdle});
        scheduleSecond(StopDelay, {DriveStatusStopped});
        break;
    case Pause:
        stopReading(DriveStatusIdle);
        respond(Int3, {stat});
        scheduleSecond(PauseDelay, {DriveStatusIdle});
        break;
    case Init:
        stopReading(DriveStatusIdle);
        c.mode = 0;
        respond(Int3, {stat});
        scheduleSecond(InitDelay, {DriveStatusIdle});
        break;
    case Setfilter:
        c.filter_file = c.params[0];
        c.filter_channel = c.params[1];
        respond(Int3, {stat});
        break;
    case Setmode:
        c.mode = c.params[0];
        respond(Int3, {stat});
        break;
    case GetlocL: respondLocationL(); break;
    case GetlocP: respondLocationP(); break;
    case GetTN: respond(Int3, {stat, 0x01, 0x01}); break;
    case GetTD: // one data track: 00:02 to the end of the disc at 66:57
        if (c.params[0] == 0)
            respond(Int3, {stat, 0x66, 0x57});
        else
            respond(Int3, {stat, 0x00, 0x02});
        break;
    case SeekL:
    case SeekP:
        stopReading(DriveStatusIdle);
        respond(Int3, {DriveStatusSeeking});
        scheduleSecond(SeekDelay, {DriveStatusIdle});
        break;
    case Test:
        if (c.params[0] == TestVersion)
            respond(Int3, {0x94, 0x09, 0x19, 0xC0});
        else
            respond(Int3, {stat});
        break;
    case GetID:
        respond(Int3, {stat});
        scheduleSecond(GetIdDelay, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'});
        break;
    case ReadTOC:
        respond(Int3, {stat});
        scheduleSecond(ReadTocDelay, {stat});
        break;
    default: respond(Int5, {static_cast<uint8_t>(stat | 0x01), RejectedErrorCode}); break;
    }
}

// A halfword or word read of the data register takes two bytes, the first in bits 0-7.
uint32_t popDataPair() {
    const uint32_t low = popDataByte();
    return low | (popDataByte() << 8);
}

void pushParameter(uint8_t value) {
    CdRom& c = cd();
    if (c.param_count < ParameterFifoSize) c.params[c.param_count++] = value;
}

// The controller's interrupt line: a presented type whose enable bit is set. The console
// sees only its rising edge, so a program that leaves the enable at 0 can poll the flags
// without its interrupt handler taking them.
bool interruptLine() {
    const CdRom& c = cd();
    return (c.irq_flags & c.irq_enable & 0x1F) != 0;
}

// Runs a change of the flag or enable register, raising I_STAT bit 2 on a rising edge.
template <typename Change> void changeInterruptLine(Change change) {
    const bool was_high = interruptLine();
    change(cd());
    if (!was_high && interruptLine()) raiseInterrupt(irq::CdRom);
}

void acknowledge(uint8_t value) {
    CdRom& c = cd();
    c.irq_flags &= static_cast<uint8_t>(~value | UnusedFlagBits);
    if (value & AckClearsParameters) c.param_count = 0;
}

void loadDataFifo() {
    CdRom& c = cd();
    c.consumed_sequence = c.sector_sequence;
    if (c.mode & ModeWholeSector) {
        std::memcpy(c.data_fifo, c.sector + SectorHeaderOffset, WholeSectorSize);
        c.data_length = WholeSectorSize;
    } else {
        std::memcpy(c.data_fifo, c.sector + SectorDataOffset, UserDataSize);
        c.data_length = UserDataSize;
    }
    c.data_pos = 0;
}

// A drained FIFO reloads the last sector, even one already handed out; a FIFO still
// holding bytes reloads only when a newer sector has arrived.
void writeRequest(uint8_t value) {
    CdRom& c = cd();
    if (!(value & RequestLoadsSector)) {
        c.data_pos = c.data_length = 0;
        return;
    }
    const bool empty = c.data_pos >= c.data_length;
    if (c.sector_valid && (empty || c.sector_sequence != c.consumed_sequence)) loadDataFifo();
}

} // namespace

uint64_t sectorPeriod() {
    return (cd().mode & ModeDoubleSpeed) ? DoubleSpeedSectorPeriod : SectorPeriod;
}

void presentResponse(uint8_t type, const uint8_t* bytes, uint8_t length) {
    CdRom& c = cd();
    std::memcpy(c.response, bytes, length);
    c.response_length = length;
    c.response_pos = 0;
    changeInterruptLine([type](CdRom& r) {
        r.irq_flags = static_cast<uint8_t>((r.irq_flags & ~IrqTypeMask) | type);
    });
}

uint32_t popDataByte() {
    CdRom& c = cd();
    if (c.data_pos >= c.data_length) return 0;
    return c.data_fifo[c.data_pos++];
}

uint32_t readCdRegister(uint32_t address, uint32_t width) {
    const CdRom& c = cd();
    switch (address & 3) {
    case 0: return status();
    case 1: return popResponseByte();
    case 2: return width == 1 ? popDataByte() : popDataPair();
    default: return ((c.index & 1) ? c.irq_flags : c.irq_enable) | UnusedFlagBits;
    }
}

// The CD-audio volume registers (the other banks of 0x1F801801-0x1F801803) take writes
// without effect.
void writeCdRegister(uint32_t address, uint32_t value) {
    CdRom& c = cd();
    const uint8_t v = static_cast<uint8_t>(value);
    switch (address & 3) {
    case 0: c.index = v & 3; break;
    case 1:
        if (c.index == 0) executeCommand(v);
        break;
    case 2:
        if (c.index == 0) pushParameter(v);
        if (c.index == 1) changeInterruptLine([v](CdRom& r) { r.irq_enable = v & 0x1F; });
        break;
    default:
        if (c.index == 0) writeRequest(v);
        if (c.index == 1) acknowledge(v);
        break;
    }
}

// Waits for its time and for the previous interrupt to be acknowledged, however late.
void deliverSecondResponse() {
    CdRom& c = cd();
    if (c.second_irq == 0 || machine.CycleCounter < c.second_time || (c.irq_flags & IrqTypeMask))
        return;
    const uint8_t type = c.second_irq;
    c.second_irq = 0;
    presentResponse(type, c.second_response, c.second_length);
}
