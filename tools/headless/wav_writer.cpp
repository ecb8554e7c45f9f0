/*
 * Writes interleaved 16-bit stereo samples at 44,100 Hz as a PCM WAV file: a fixed 44-byte RIFF
 * header and then the samples, with every field written little-endian by put16 and put32 so the
 * bytes do not depend on the host.
 */
#include "wav_writer.h"

#include <cstdio>

#include "disc/host_file.h"

namespace {
void put32(std::FILE* file, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    std::fwrite(bytes, 1, 4, file);
}
void put16(std::FILE* file, uint16_t value) {
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    std::fwrite(bytes, 1, 2, file);
}
} // namespace

bool writeWav(const std::string& path, const std::vector<int16_t>& samples) {
    constexpr uint32_t Rate = 44'100;
    constexpr uint16_t Channels = 2;
    constexpr uint16_t BytesPerSample = 2;
    std::FILE* file = openOutputFile(path);
    if (!file) return false;
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * BytesPerSample);
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk
    // and 8 for the data header, hence 36 plus the sample bytes.
    put32(file, 36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(file, 16);
    put16(file, 1); // PCM
    put16(file, Channels);
    put32(file, Rate);
    // Byte rate 44,100 × 2 × 2 = 176,400; the block align below is 4 bytes, one stereo frame.
    put32(file, Rate * Channels * BytesPerSample);
    put16(file, Channels * BytesPerSample);
    put16(file, 16);
    std::fwrite("data", 1, 4, file);
    put32(file, data_bytes);
    for (int16_t sample : samples)
        put16(file, static_cast<uint16_t>(sample));
    return std::fclose(file) == 0;
}
