#include "system/memory_card.h"

#include "disc/memory_card_image.h"

namespace {

constexpr uint8_t CommandRead = 0x52;  // "R"
constexpr uint8_t CommandGetId = 0x53; // "S"
constexpr uint8_t CommandWrite = 0x57; // "W"

constexpr uint8_t NoReply = 0xFF; // nothing drives the data line
constexpr uint8_t CardId1 = 0x5A;
constexpr uint8_t CardId2 = 0x5D;
constexpr uint8_t CommandAck1 = 0x5C;
constexpr uint8_t CommandAck2 = 0x5D;
constexpr uint8_t EndGood = 0x47;        // "G"
constexpr uint8_t EndBadChecksum = 0x4E; // "N"
constexpr uint8_t EndBadSector = 0xFF;
constexpr uint8_t GetIdReply[] = {0x04, 0x00, 0x00, 0x80};

// Positions of the bytes in a command, counted from 1 for the select byte.
constexpr uint8_t CommandByte = 2;
constexpr uint8_t SectorHighByte = 5;
constexpr uint8_t SectorLowByte = 6;
constexpr uint8_t ReadAck1 = 7;
constexpr uint8_t ReadAck2 = 8;
constexpr uint8_t ReadSectorHigh = 9;
constexpr uint8_t ReadSectorLow = 10;
constexpr uint8_t ReadDataStart = 11;
constexpr uint8_t ReadChecksum = ReadDataStart + MemoryCardFrameSize;
constexpr uint8_t WriteDataStart = 7;
constexpr uint8_t WriteChecksum = WriteDataStart + MemoryCardFrameSize;
constexpr uint8_t WriteAck1 = WriteChecksum + 1;
constexpr uint8_t WriteAck2 = WriteChecksum + 2;
constexpr uint8_t GetIdAck1 = 5;
constexpr uint8_t GetIdAck2 = 6;
constexpr uint8_t GetIdDataStart = 7;

SerialReply more(uint8_t byte) {
    return {byte, true};
}
SerialReply last(uint8_t byte) {
    return {byte, false};
}

bool sectorExists(const MemoryCardTransfer& t) {
    return t.sector < MemoryCardFrames;
}

// A sector the card does not have is confirmed as FFFFh, and the read stops there.
SerialReply readByte(MemoryCardTransfer& t, uint8_t position) {
    // (A sector the card has not got never gets this far, unless a saved state says so.)
    if (position >= ReadDataStart && position < ReadChecksum && sectorExists(t)) {
        const uint8_t data = memoryCardFrame(t.sector)[position - ReadDataStart];
        t.checksum ^= data;
        return more(data);
    }
    switch (position) {
    case ReadAck1: return more(CommandAck1);
    case ReadAck2: return more(CommandAck2);
    case ReadSectorHigh: return more(sectorExists(t) ? static_cast<uint8_t>(t.sector >> 8) : 0xFF);
    case ReadSectorLow: return sectorExists(t) ? more(static_cast<uint8_t>(t.sector)) : last(0xFF);
    case ReadChecksum: return more(t.checksum);
    default: return last(EndGood);
    }
}

// The frame is stored only once the whole command has arrived with a matching checksum.
uint8_t finishWrite(MemoryCardTransfer& t) {
    if (!sectorExists(t)) return EndBadSector;
    if (t.checksum != 0) return EndBadChecksum;
    const bool stored = storeMemoryCardFrame(t.sector, t.data);
    t.flag &= static_cast<uint8_t>(~(MemoryCardFlagNewCard | MemoryCardFlagWriteError));
    if (!stored) t.flag |= MemoryCardFlagWriteError;
    return EndGood;
}

// Every byte the card receives before its acknowledge bytes is echoed one byte late.
SerialReply writeByte(MemoryCardTransfer& t, uint8_t position, uint8_t byte) {
    if (position >= WriteDataStart && position <= WriteChecksum) {
        if (position < WriteChecksum) t.data[position - WriteDataStart] = byte;
        t.checksum ^= byte; // with the sent checksum folded in, 0 means it matched
        return more(t.previous);
    }
    switch (position) {
    case WriteAck1: return more(CommandAck1);
    case WriteAck2: return more(CommandAck2);
    default: return last(finishWrite(t));
    }
}

SerialReply getIdByte(uint8_t position) {
    switch (position) {
    case GetIdAck1: return more(CommandAck1);
    case GetIdAck2: return more(CommandAck2);
    default: {
        const uint8_t index = position - GetIdDataStart;
        if (index >= sizeof GetIdReply) return last(NoReply); // only from a saved state
        return {GetIdReply[index], index + 1u < sizeof GetIdReply};
    }
    }
}

SerialReply replyAt(MemoryCardTransfer& t, uint8_t position, uint8_t byte) {
    switch (position) {
    case 1: return more(NoReply);
    case CommandByte:
        // An unknown command ends the exchange at once.
        t.command = byte;
        return {t.flag, byte == CommandRead || byte == CommandWrite || byte == CommandGetId};
    case 3: return more(CardId1);
    case 4: return more(CardId2);
    default: break;
    }
    if (t.command == CommandGetId) return getIdByte(position);
    switch (position) {
    case SectorHighByte:
        t.sector = static_cast<uint16_t>(byte << 8);
        t.checksum = byte;
        return more(0x00);
    case SectorLowByte:
        t.sector |= byte;
        t.checksum ^= byte;
        return more(t.previous);
    default: return t.command == CommandRead ? readByte(t, position) : writeByte(t, position, byte);
    }
}

} // namespace

SerialReply exchangeMemoryCardByte(MemoryCardTransfer& transfer, uint8_t byte) {
    const SerialReply reply = replyAt(transfer, ++transfer.step, byte);
    transfer.previous = byte;
    if (!reply.acknowledge) transfer.step = 0;
    return reply;
}
