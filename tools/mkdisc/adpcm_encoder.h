#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "disc_builder.h"

// Encoders for the console's two 4-bit ADPCM formats, CD-XA sound units and SPU sound RAM
// blocks. Both code 28 samples at a time with one shift and one prediction filter.

// The unit whose decoding lies closest to samples[0..27] (least squared error) over every
// shift 0-12 and filters 0 to filters - 1, decoded from history (h[0] = last sample), which
// moves on exactly as the console's decoder moves it.
XaSoundUnit encodeAdpcmUnit(const int16_t* samples, uint32_t filters, int32_t* history);

// SPU ADPCM blocks of the samples (the last block filled with silence): shift and filter,
// flags, 14 data bytes. The last block carries the end flag without repeat, so a voice
// playing it stops there.
std::vector<uint8_t> encodeSpuAdpcm(std::span<const int16_t> pcm);

// CD-XA audio sectors, 4-bit, of the samples (left and right interleaved when the format is
// stereo; the last sector filled with silence). Each sector copies format (file, channel,
// stereo, rate) and carries 18 sound groups. The first unit of each channel predicts
// nothing, so playback may begin, or loop back, with any history in the decoder.
std::vector<XaAudioSector> encodeXaAudio(std::span<const int16_t> pcm, const XaAudioSector& format);
