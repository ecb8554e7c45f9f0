#pragma once
#include <cstdint>

// Decodes the CD-XA audio in a raw 2,352-byte sector into XaRing, resampled to 44,100 Hz
// with the decoder's carried history and phase. 8-bit sectors are dropped.
void decodeXaSector(const uint8_t* sector);
