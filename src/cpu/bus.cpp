/*
 * Routes a physical access to the memory or device that answers it. busRead and busWrite translate
 * the address, serve RAM, scratchpad and (for reads only) BIOS from the machine's byte arrays, and
 * pass the I/O window to ioRead and ioWrite. Those match exact register addresses first and device
 * ranges after. RAM stores made here are reported to noteRamWritten. Writes anywhere else are
 * ignored, and other unmapped reads return 0.
 */
#include "cpu/bus.h"

#include "cpu/block_runner.h"

#include "cdrom/cdrom.h"
#include "gpu/gpu.h"
#include "gpu/mdec.h"
#include "spu/spu.h"
#include "system/controller_port.h"
#include "system/dma.h"
#include "system/interrupts.h"
#include "system/timers.h"

// Byte reads in this range return 0xFF; wider reads and every write here fall through to the
// unmapped default.
constexpr uint32_t ExpansionRegion1Start = 0x1F000000;
constexpr uint32_t ExpansionRegion1End = 0x1F7FFFFF;

uint32_t busRead(uint32_t address, uint32_t width) {
    const uint32_t p = translateAddress(address);
    // Masking by RamSize - 1 folds the whole 8 MiB window below 0x00800000 onto the RAM array as
    // repeating mirrors.
    if (p < 0x00800000) return loadLittle(machine.ram + (p & (RamSize - 1)), width);
    // The mask keeps the top 22 bits, so this matches exactly the 1 KiB from 0x1F800000 to
    // 0x1F8003FF.
    if ((p & 0xFFFFFC00) == 0x1F800000)
        return loadLittle(machine.scratchpad + (p & (ScratchpadSize - 1)), width);
    // Matches the 512 KiB from 0x1FC00000 to 0x1FC7FFFF; the BiosSize mask then picks the byte
    // within the image.
    if ((p & 0xFFF80000) == 0x1FC00000)
        return loadLittle(machine.bios + (p & (BiosSize - 1)), width);
    if (p >= IoWindowStart && p <= IoWindowEnd) return ioRead(p, width);
    if (p >= ExpansionRegion1Start && p <= ExpansionRegion1End && width == 1) return 0xFF;
    return 0;
}

void busWrite(uint32_t address, uint32_t value, uint32_t width) {
    const uint32_t p = translateAddress(address);
    if (p < 0x00800000) {
        storeLittle(machine.ram + (p & (RamSize - 1)), value, width);
        // The masked offset is reported, so a store through any mirror drops code decoded at the
        // same RAM bytes.
        noteRamWritten(p & (RamSize - 1), width);
    } else if ((p & 0xFFFFFC00) == 0x1F800000) {
        storeLittle(machine.scratchpad + (p & (ScratchpadSize - 1)), value, width);
    } else if (p >= IoWindowStart && p <= IoWindowEnd) {
        ioWrite(p, value, width);
    }
}

// Exact addresses first: a byte or halfword access to any other byte of the GPU and
// interrupt registers reaches nothing.
uint32_t ioRead(uint32_t address, uint32_t width) {
    switch (address) {
    case Gp0Address: return readGpuData();
    case Gp1Address: return readGpuStatus();
    case MdecDataAddress: return mdecReadData();
    case MdecControlAddress: return mdecReadStatus();
    case IStatAddress: return machine.interrupts.i_stat;
    case IMaskAddress: return machine.interrupts.i_mask;
    default: break;
    }
    if (address >= ControllerPortBase && address <= ControllerPortEnd)
        return readControllerPort(address);
    if (address >= DmaBase && address <= DmaEnd) return readDmaRegister(address, width);
    if (address >= TimerBase && address <= TimerEnd) return readTimerRegister(address);
    if (address >= CdRomBase && address <= CdRomEnd) return readCdRegister(address, width);
    if (address >= SpuBase && address <= SpuEnd) {
        // A word is two registers, the higher one in the upper half.
        const uint32_t offset = address - SpuBase;
        const uint32_t low = readSpuRegister(offset);
        return width == 4 ? low | uint32_t{readSpuRegister(offset + 2)} << 16 : low;
    }
    return 0;
}

void ioWrite(uint32_t address, uint32_t value, uint32_t width) {
    switch (address) {
    case Gp0Address: gp0Write(value); return;
    case Gp1Address: gp1Write(value); return;
    case MdecDataAddress: mdecWriteData(value); return;
    case MdecControlAddress: mdecWriteControl(value); return;
    case IStatAddress: writeInterruptStatus(value); return;
    case IMaskAddress: writeInterruptMask(value); return;
    default: break;
    }
    // The controller port, timer and CD-ROM writers get only the address and value; the access
    // width does not reach them.
    if (address >= ControllerPortBase && address <= ControllerPortEnd) {
        writeControllerPort(address, value);
    } else if (address >= DmaBase && address <= DmaEnd) {
        writeDmaRegister(address, value, width);
    } else if (address >= TimerBase && address <= TimerEnd) {
        writeTimerRegister(address, value);
    } else if (address >= CdRomBase && address <= CdRomEnd) {
        writeCdRegister(address, value);
    } else if (address >= SpuBase && address <= SpuEnd) {
        // A word store splits like the read: 0x12345678 at offset 0 puts 0x5678 in the register at
        // 0 and 0x1234 in the one at 2.
        const uint32_t offset = address - SpuBase;
        writeSpuRegister(offset, static_cast<uint16_t>(value));
        if (width == 4) writeSpuRegister(offset + 2, static_cast<uint16_t>(value >> 16));
    }
}
