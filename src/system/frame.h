#pragma once
#include <cstdint>

// Instructions run between two rounds of per-batch device work.
constexpr uint32_t MaxBatchSteps = 256;

// The vertical blank at the end of a video frame: next deadline, frame count, IRQ 0.
void raiseVerticalBlank();

// Emulates one video frame: CPU batches up to the frame deadline, the vertical blank and
// the end-of-frame device work. Returns the instructions executed.
uint64_t emulateFrame();
