#pragma once
#include <cstdint>

// At most this many entries leave the output ring per frame.
constexpr uint32_t AudioTransferEntries = 8'192;

// Copies what the mixer produced since the last call (up to AudioTransferEntries entries)
// from the output ring into out and marks it consumed. Returns the entries copied.
uint32_t takeOutputSamples(int16_t (&out)[AudioTransferEntries]);
