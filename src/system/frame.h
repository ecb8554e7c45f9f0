#pragma once
#include <cstdint>

// Instructions run between two rounds of per-batch device work.
constexpr uint32_t MaxBatchSteps = 256;

// The vertical blank at the end of a video frame: next deadline, frame count, IRQ 0.
void raiseVerticalBlank();

// The device work between two CPU batches: the CD-ROM's second responses and sector
// stream, the controller port's acknowledge.
void serviceDevices();

// The end of a video frame: the vertical blank, the frame's sound, the timers' catch-up.
void finishFrame();

// Emulates one video frame: CPU batches up to the frame deadline, the vertical blank and
// the end-of-frame device work. Returns the instructions executed.
uint64_t emulateFrame();
