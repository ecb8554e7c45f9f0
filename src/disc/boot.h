#pragma once
#include <cstdint>

// The boot executable as read from the disc; lives outside Machine.
constexpr uint32_t ExeImageCapacity = 4 * 1024 * 1024;
struct ExeImage {
    uint8_t bytes[ExeImageCapacity] = {};
    uint32_t size = 0;
};
extern ExeImage exe_image;

constexpr uint32_t ShellEntry = 0x80030000;
constexpr uint64_t BootInstructionLimit = 200'000'000;

// Power-on state: defaults, cleared memories, our BIOS ROM, the disc's sector reader.
void resetMachine();
// Runs the BIOS until it reaches the shell entry; returns the instructions executed.
uint64_t bootBios();
// Copies exe_image into RAM and points the CPU at its entry.
void sideLoadExecutable(bool skip_fmv);
