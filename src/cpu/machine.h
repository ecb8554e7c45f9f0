#pragma once
#include <cstdint>

#include "cdrom/cdrom.h"
#include "cpu/cpu.h"
#include "cpu/gte.h"
#include "gpu/gpu.h"
#include "gpu/mdec.h"
#include "spu/spu.h"
#include "system/controller_port.h"
#include "system/dma.h"
#include "system/interrupts.h"
#include "system/timers.h"

constexpr uint32_t RamSize = 2 * 1024 * 1024;
constexpr uint32_t ScratchpadSize = 1024;
constexpr uint32_t BiosSize = 512 * 1024;
constexpr uint64_t CyclesPerFrame = 564'480;

// The whole emulated console. Exactly one instance exists (machine); reset copies a
// default-constructed image over it.
struct Machine {
    Cpu cpu;
    Cop0 cop0;
    Gte gte;
    uint8_t ram[RamSize] = {};
    uint8_t scratchpad[ScratchpadSize] = {};
    uint8_t bios[BiosSize] = {};
    uint64_t CycleCounter = 0;
    uint64_t frame_count = 0;
    uint64_t FrameDeadline = CyclesPerFrame;
    // The running batch of instructions stops after the one that brings CycleCounter here.
    uint64_t event_deadline = CyclesPerFrame;
    InterruptController interrupts;
    Timers timers;
    ControllerPort pad_port;
    DmaController dma;
    Gpu gpu;
    Mdec mdec;
    CdRom cdrom;
    XaDecoder xa_decoder;
    XaRing xa_ring;
    Spu spu;
};

extern Machine machine;

// A device that schedules an event at cycle makes the running batch stop in time for it.
inline void scheduleEvent(uint64_t cycle) {
    if (cycle < machine.event_deadline) machine.event_deadline = cycle;
}
