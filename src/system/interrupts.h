#pragma once
#include <cstdint>

// I_STAT and I_MASK: eleven request lines filtered into the CPU's one interrupt line.
struct InterruptController {
    uint32_t i_stat = 0;
    uint32_t i_mask = 0;
};

namespace irq {
constexpr uint32_t VBlank = 0;
constexpr uint32_t Gpu = 1;
constexpr uint32_t CdRom = 2;
constexpr uint32_t Dma = 3;
constexpr uint32_t Timer0 = 4;
constexpr uint32_t ControllerPort = 7;
} // namespace irq

constexpr uint32_t IStatAddress = 0x1F801070;
constexpr uint32_t IMaskAddress = 0x1F801074;

void raiseInterrupt(uint32_t line);
void writeInterruptStatus(uint32_t value);
void writeInterruptMask(uint32_t value);
bool interruptRequested();
