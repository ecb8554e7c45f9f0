#include "system/dma.h"

#include "cdrom/cdrom.h"
#include "cpu/block_runner.h"
#include "cpu/bus.h"
#include "cpu/machine.h"
#include "gpu/gpu.h"
#include "gpu/mdec.h"
#include "system/interrupts.h"

namespace {

constexpr uint32_t ChannelRegistersEnd = 0x1F8010EF;
constexpr uint32_t ChannelCount = 7;

constexpr uint32_t MdecInChannel = 0;
constexpr uint32_t MdecOutChannel = 1;
constexpr uint32_t GpuChannel = 2;
constexpr uint32_t CdRomChannel = 3;
constexpr uint32_t SpuChannel = 4;
constexpr uint32_t OtcChannel = 6;

// Offsets of the registers inside a channel's 16-byte block (address bits 2-3).
constexpr uint32_t MadrRegister = 0;
constexpr uint32_t BcrRegister = 1;
constexpr uint32_t ChcrRegister = 2;

constexpr uint32_t MadrBits = 0x00FFFFFF;
// Transfers address RAM in words and wrap inside its 2 MiB.
constexpr uint32_t RamWordMask = 0x1FFFFC;

constexpr uint32_t SyncManual = 0;
constexpr uint32_t SyncLinkedList = 2;

constexpr uint32_t DicrWritable = 0x00FF803F;
constexpr uint32_t DicrFlags = 0x7F000000;
constexpr uint32_t DicrEnableShift = 16;
constexpr uint32_t DicrFlagShift = 24;

constexpr uint32_t LinkedListNodeLimit = 0x40000;
constexpr uint32_t LinkedListEnd = 1u << 23;
constexpr uint32_t OtcEndMarker = 0x00FFFFFF;
constexpr uint32_t ManualCountOfZero = 0x10000;

// Sound RAM is 512 KiB; the SPU transfer address wraps inside it.
constexpr uint32_t SoundRamWordMask = 0x7FFFC;
constexpr uint32_t SoundRamByteMask = 0x7FFFF;

DmaController& dma() {
    return machine.dma;
}

uint32_t syncMode(uint32_t chcr) {
    return (chcr >> 9) & 3;
}

uint32_t addressStep(uint32_t chcr) {
    return (chcr & ChcrBackwards) ? uint32_t(-4) : 4u;
}

uint32_t manualCount(uint32_t bcr) {
    return (bcr & 0xFFFF) != 0 ? bcr & 0xFFFF : ManualCountOfZero;
}

uint32_t laneMask(uint32_t width) {
    return width == 4 ? 0xFFFFFFFF : width == 2 ? 0xFFFF : 0xFF;
}

uint32_t readRamWord(uint32_t address) {
    return loadLittle(machine.ram + (address & RamWordMask), 4);
}

void writeRamWord(uint32_t address, uint32_t word) {
    storeLittle(machine.ram + (address & RamWordMask), word, 4);
    noteRamWritten(address & RamWordMask, 4);
}

// --- Stand-ins for devices that later issues bring: each wraps exactly one device call.
// Their names differ from the devices' own so that no stand-in can shadow the real call.

void feedMdec(uint32_t word) {
    mdecAcceptWord(word);
}
bool mdecOutputWaiting() {
    return machine.mdec.mdec_output_read < machine.mdec.mdec_output_count;
}
uint32_t takeMdecOutputWord() {
    return machine.mdec.mdec_output[machine.mdec.mdec_output_read++];
}
// Sound RAM words at the SPU's transfer address (callers mask it to a word inside the RAM).
uint32_t spuTransferAddress() {
    return machine.spu.transfer_address;
}
void setSpuTransferAddress(uint32_t address) {
    machine.spu.transfer_address = address;
}
void writeSoundRamWord(uint32_t address, uint32_t word) {
    storeLittle(machine.spu.sound_ram + address, word, 4);
}
uint32_t readSoundRamWord(uint32_t address) {
    return loadLittle(machine.spu.sound_ram + address, 4);
}

// --- Interrupt flags ---

// The master flag (bit 31) follows force, or master enable with an enabled flag raised;
// I_STAT bit 3 is raised when it goes from clear in `old` to set.
void updateMasterFlag(uint32_t old) {
    uint32_t& dicr = dma().dicr;
    const uint32_t raised = (dicr >> DicrFlagShift) & (dicr >> DicrEnableShift) & 0x7F;
    if ((dicr & DicrForce) || ((dicr & DicrMasterEnable) && raised != 0)) {
        dicr |= DicrMasterFlag;
        if (!(old & DicrMasterFlag)) raiseInterrupt(irq::Dma);
    } else {
        dicr &= ~DicrMasterFlag;
    }
}

void completeTransfer(uint32_t channel) {
    const uint32_t old = dma().dicr;
    dma().chcr[channel] &= ~ChcrBusy;
    if (dma().dicr & dicrEnable(channel)) dma().dicr |= dicrFlag(channel);
    updateMasterFlag(old);
}

// --- Channel work ---

void sendToMdec(uint32_t address, uint32_t step, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, address += step)
        feedMdec(readRamWord(address));
    continueMdecOut();
}

// A channel-1 start while one is pending keeps the pending count and address.
void startMdecOut(uint32_t address, uint32_t count) {
    if (!dma().mdec_out_pending) {
        dma().mdec_out_pending = true;
        dma().mdec_out_remaining = count;
        dma().mdec_out_address = address;
    }
    continueMdecOut();
}

// The end marker is tested after the node's words, so a node with words and the marker
// still sends them; a list that never ends stops after LinkedListNodeLimit nodes.
void sendLinkedList(uint32_t address) {
    for (uint32_t node = 0; node < LinkedListNodeLimit; ++node) {
        const uint32_t header = readRamWord(address);
        for (uint32_t n = header >> 24; n > 0; --n) {
            address = (address + 4) & RamWordMask;
            gp0Write(readRamWord(address));
        }
        if (header & LinkedListEnd) return;
        address = header & RamWordMask;
    }
}

// The GPU's own DMA direction (GP1 04h) is not consulted.
void transferGpu(uint32_t chcr, uint32_t address, uint32_t step, uint32_t count) {
    if (syncMode(chcr) == SyncLinkedList) {
        sendLinkedList(address);
    } else if (chcr & ChcrFromRam) {
        for (uint32_t i = 0; i < count; ++i, address += step)
            gp0Write(readRamWord(address));
    } else {
        for (uint32_t i = 0; i < count; ++i, address += step)
            writeRamWord(address, readGpuData());
    }
}

// Four FIFO bytes per word, the first in bits 0-7.
void receiveCdRom(uint32_t address, uint32_t step, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, address += step) {
        uint32_t word = 0;
        for (uint32_t byte = 0; byte < 4; ++byte)
            word |= (popDataByte() & 0xFF) << (8 * byte);
        writeRamWord(address, word);
    }
}

void transferSpu(uint32_t chcr, uint32_t address, uint32_t step, uint32_t count) {
    uint32_t t = spuTransferAddress();
    for (uint32_t i = 0; i < count; ++i, address += step) {
        if (chcr & ChcrFromRam)
            writeSoundRamWord(t & SoundRamWordMask, readRamWord(address));
        else
            writeRamWord(address, readSoundRamWord(t & SoundRamWordMask));
        t = (t + 4) & SoundRamByteMask;
    }
    setSpuTransferAddress(t);
}

// Each entry points at the one 4 bytes below it; the last holds the end marker.
void clearOrderingTable(uint32_t address, uint32_t count) {
    for (uint32_t k = 0; k + 1 < count; ++k, address -= 4)
        writeRamWord(address, (address - 4) & RamWordMask);
    writeRamWord(address, OtcEndMarker);
}

// A 16-bit store replaces one half; 8- and 32-bit stores replace the whole register.
uint32_t mergeChannelStore(uint32_t old, uint32_t address, uint32_t value, uint32_t width) {
    if (width != 2) return value;
    if (address & 2) return (old & 0xFFFF) | ((value & 0xFFFF) << 16);
    return (old & 0xFFFF0000) | (value & 0xFFFF);
}

void writeChannelRegister(uint32_t address, uint32_t value, uint32_t width) {
    const uint32_t channel = (address >> 4) & 7;
    switch ((address >> 2) & 3) {
    case MadrRegister:
        dma().madr[channel] =
            mergeChannelStore(dma().madr[channel], address, value, width) & MadrBits;
        break;
    case BcrRegister:
        dma().bcr[channel] = mergeChannelStore(dma().bcr[channel], address, value, width);
        break;
    case ChcrRegister:
        dma().chcr[channel] = mergeChannelStore(dma().chcr[channel], address, value, width);
        startChannel(channel);
        break;
    default: break;
    }
}

// Flags 24-30 clear where the written lane has a 1; bit 31 is never taken from a write.
void writeDicr(uint32_t lane, uint32_t v) {
    const uint32_t old = dma().dicr;
    dma().dicr = ((v | (old & ~lane)) & DicrWritable) | (old & ~v & DicrFlags);
    updateMasterFlag(dma().dicr);
}

} // namespace

void writeDmaRegister(uint32_t address, uint32_t value, uint32_t width) {
    if (address <= ChannelRegistersEnd) {
        writeChannelRegister(address, value, width);
        return;
    }
    const uint32_t shift = 8 * (address & 3);
    const uint32_t lane = laneMask(width) << shift;
    const uint32_t v = (value & laneMask(width)) << shift;
    if ((address & ~3u) == DpcrAddress)
        dma().dpcr = v | (dma().dpcr & ~lane);
    else if ((address & ~3u) == DicrAddress)
        writeDicr(lane, v);
}

uint32_t readDmaRegister(uint32_t address, uint32_t) {
    if (address <= ChannelRegistersEnd) {
        const uint32_t channel = (address >> 4) & 7;
        switch (address & 0xF) {
        case 0x0: return dma().madr[channel];
        case 0x4: return dma().bcr[channel];
        case 0x8: return dma().chcr[channel];
        default: return 0;
        }
    }
    if (address == DpcrAddress) return dma().dpcr;
    if ((address & ~3u) == DicrAddress) return dma().dicr >> (8 * (address & 3));
    return 0;
}

void startChannel(uint32_t channel) {
    if (channel >= ChannelCount) return;
    const uint32_t chcr = dma().chcr[channel];
    if (!(chcr & ChcrBusy)) return;
    const uint32_t mode = syncMode(chcr);
    if (channel != OtcChannel && mode == SyncManual && !(chcr & ChcrTrigger)) return;

    const uint32_t step = addressStep(chcr);
    const uint32_t address = dma().madr[channel] & RamWordMask;
    const uint32_t bcr = dma().bcr[channel];
    const uint32_t count = mode != SyncManual ? (bcr >> 16) * (bcr & 0xFFFF) : manualCount(bcr);

    switch (channel) {
    case MdecInChannel: sendToMdec(address, step, count); break;
    case MdecOutChannel: startMdecOut(address, count); return; // completes in continueMdecOut
    case GpuChannel: transferGpu(chcr, address, step, count); break;
    case CdRomChannel: receiveCdRom(address, step, count); break;
    case SpuChannel: transferSpu(chcr, address, step, count); break;
    case OtcChannel: clearOrderingTable(address, manualCount(bcr)); break;
    default: break; // channel 5: no device, completes at once
    }
    completeTransfer(channel);
}

void continueMdecOut() {
    DmaController& d = dma();
    if (!d.mdec_out_pending) return;
    const uint32_t step = addressStep(d.chcr[MdecOutChannel]);
    for (; d.mdec_out_remaining > 0; --d.mdec_out_remaining) {
        if (!mdecOutputWaiting()) {
            d.madr[MdecOutChannel] = d.mdec_out_address;
            return;
        }
        writeRamWord(d.mdec_out_address, takeMdecOutputWord());
        d.mdec_out_address = (d.mdec_out_address + step) & RamWordMask;
    }
    d.madr[MdecOutChannel] = d.mdec_out_address;
    d.mdec_out_pending = false;
    completeTransfer(MdecOutChannel);
}

void cancelMdecOut() {
    dma().mdec_out_pending = false;
}
