#pragma once
#include <cstdint>

// The three 16-bit root counters, brought up to date lazily from CycleCounter.
struct Timers {
    uint32_t count[3] = {};
    uint32_t mode[3] = {};
    uint32_t target[3] = {};
    uint64_t last_sync = 0;
};

constexpr uint32_t TimerBase = 0x1F801100;
constexpr uint32_t TimerEnd = 0x1F80112F;

void syncTimers();
uint32_t readTimerRegister(uint32_t address);
void writeTimerRegister(uint32_t address, uint32_t value);
