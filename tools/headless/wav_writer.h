#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes interleaved stereo 16-bit samples at 44,100 Hz as a WAV file.
bool writeWav(const std::string& path, const std::vector<int16_t>& samples);
