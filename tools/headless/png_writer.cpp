#include "png_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "disc/host_file.h"

// The image data is a zlib stream of stored deflate blocks: pictures are written once per
// run, so a larger file is a better trade than a compressor of our own.

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB8'8320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// CRC-32 of ISO 3309, as PNG and zip use it (reflected, polynomial 0x04C11DB7).
constexpr std::array<uint32_t, 256> CrcTable = makeCrcTable();

uint32_t updateCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        crc = CrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void putBig32(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

void writeChunk(std::FILE* file, const char* type, const uint8_t* data, uint32_t size,
                bool& written) {
    uint8_t head[8];
    putBig32(head, size);
    std::copy(type, type + 4, head + 4);
    const uint32_t crc = updateCrc(updateCrc(0xFFFF'FFFF, head + 4, 4), data, size) ^ 0xFFFF'FFFF;
    uint8_t tail[4];
    putBig32(tail, crc);
    written &= std::fwrite(head, 1, sizeof head, file) == sizeof head;
    written &= size == 0 || std::fwrite(data, 1, size, file) == size;
    written &= std::fwrite(tail, 1, sizeof tail, file) == sizeof tail;
}

// The zlib stream of the rows, each row its filter type 0 (none) and then its pixels:
// stored deflate blocks of at most 65,535 bytes and the Adler-32 of the rows.
std::vector<uint8_t> storedZlibStream(uint32_t width, uint32_t height, const uint8_t* rgba) {
    const size_t row_size = size_t{width} * 4;
    std::vector<uint8_t> rows;
    rows.reserve((row_size + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), rgba + y * row_size, rgba + (y + 1) * row_size);
    }

    constexpr size_t MostStored = 0xFFFF;
    // Deflate with a 32 KiB window, no preset dictionary; the check bits make it a
    // multiple of 31.
    std::vector<uint8_t> stream = {0x78, 0x01};
    stream.reserve(2 + rows.size() + 5 * (rows.size() / MostStored + 1) + 4);
    for (size_t at = 0; at < rows.size(); at += MostStored) {
        const auto length = static_cast<uint16_t>(std::min(rows.size() - at, MostStored));
        const auto inverse = static_cast<uint16_t>(~length);
        const bool last = at + length == rows.size();
        // Byte-aligned already: BFINAL in bit 0, BTYPE 00 (stored), then LEN and NLEN.
        stream.insert(stream.end(), {uint8_t(last), uint8_t(length), uint8_t(length >> 8),
                                     uint8_t(inverse), uint8_t(inverse >> 8)});
        stream.insert(stream.end(), rows.begin() + at, rows.begin() + at + length);
    }

    constexpr uint32_t AdlerModulus = 65'521;
    uint32_t low = 1;
    uint32_t high = 0;
    for (uint8_t byte : rows) {
        low = (low + byte) % AdlerModulus;
        high = (high + low) % AdlerModulus;
    }
    stream.resize(stream.size() + 4);
    putBig32(stream.data() + stream.size() - 4, high << 16 | low);
    return stream;
}

} // namespace

bool writePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba) {
    // One IDAT chunk holds the whole stream: a chunk may hold up to 2^31 - 1 bytes.
    constexpr uint64_t MostImageBytes = 0x7000'0000;
    if (width == 0 || height == 0 || uint64_t{width} * height * 4 > MostImageBytes) return false;
    std::FILE* file = openOutputFile(path);
    if (!file) return false;

    static constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool written = std::fwrite(Signature, 1, sizeof Signature, file) == sizeof Signature;
    uint8_t header[13];
    putBig32(header, width);
    putBig32(header + 4, height);
    header[8] = 8;  // bits per channel
    header[9] = 6;  // colour type: RGBA
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering, each row naming its own filter
    header[12] = 0; // not interlaced
    writeChunk(file, "IHDR", header, sizeof header, written);
    const std::vector<uint8_t> stream = storedZlibStream(width, height, rgba);
    writeChunk(file, "IDAT", stream.data(), static_cast<uint32_t>(stream.size()), written);
    writeChunk(file, "IEND", nullptr, 0, written);
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
