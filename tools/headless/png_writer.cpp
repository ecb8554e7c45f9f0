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

// IDAT chunks split the stream anywhere; decoders join them back before inflating.
constexpr size_t IdatChunkSize = 256 * 1024;

struct PngFile {
    std::FILE* file;
    std::vector<uint8_t> image_data; // the part of the zlib stream not yet in an IDAT
    bool written = true;

    void write(const uint8_t* bytes, size_t count) {
        if (count != 0 && std::fwrite(bytes, 1, count, file) != count) written = false;
    }

    void chunk(const char* type, const uint8_t* data, size_t size) {
        uint8_t head[8];
        putBig32(head, static_cast<uint32_t>(size));
        std::copy(type, type + 4, head + 4);
        uint32_t crc = updateCrc(0xFFFF'FFFF, head + 4, 4);
        crc = updateCrc(crc, data, size) ^ 0xFFFF'FFFF;
        uint8_t tail[4];
        putBig32(tail, crc);
        write(head, sizeof head);
        write(data, size);
        write(tail, sizeof tail);
    }

    void imageData(const uint8_t* bytes, size_t count) {
        while (count > 0) {
            const size_t take = std::min(count, IdatChunkSize - image_data.size());
            image_data.insert(image_data.end(), bytes, bytes + take);
            bytes += take;
            count -= take;
            if (image_data.size() == IdatChunkSize) flushImageData();
        }
    }

    void flushImageData() {
        if (!image_data.empty()) chunk("IDAT", image_data.data(), image_data.size());
        image_data.clear();
    }
};

// The uncompressed data that the stored blocks carry, with its Adler-32.
struct StoredData {
    PngFile& png;
    uint32_t adler_low = 1;
    uint32_t adler_high = 0;

    void put(const uint8_t* bytes, size_t count) {
        constexpr uint32_t AdlerModulus = 65'521;
        for (size_t i = 0; i < count; ++i) {
            adler_low = (adler_low + bytes[i]) % AdlerModulus;
            adler_high = (adler_high + adler_low) % AdlerModulus;
        }
        png.imageData(bytes, count);
    }
};

} // namespace

bool writePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba) {
    // PNG allows 1 to 2^31 - 1 pixels either way.
    constexpr uint32_t MaxDimension = 0x7FFF'FFFF;
    if (width == 0 || height == 0 || width > MaxDimension || height > MaxDimension) return false;
    std::FILE* file = openOutputFile(path);
    if (!file) return false;
    PngFile png{file, {}};
    png.image_data.reserve(IdatChunkSize);

    static constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.write(Signature, sizeof Signature);
    uint8_t header[13];
    putBig32(header, width);
    putBig32(header + 4, height);
    header[8] = 8;  // bits per channel
    header[9] = 6;  // colour type: RGBA
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering, each row naming its own filter
    header[12] = 0; // not interlaced
    png.chunk("IHDR", header, sizeof header);

    // Deflate with a 32 KiB window, no preset dictionary; the check bits make it a
    // multiple of 31.
    static constexpr uint8_t ZlibHeader[2] = {0x78, 0x01};
    png.imageData(ZlibHeader, sizeof ZlibHeader);
    // Each row is its filter type, 0 (none), and then its pixels.
    const uint64_t row_size = uint64_t{width} * 4;
    uint64_t left = (row_size + 1) * height;
    StoredData stored{png};
    uint64_t row = 0;
    uint64_t column = 0; // 0 is the filter byte, pixel bytes follow from 1
    while (left > 0) {
        const auto block = static_cast<uint16_t>(std::min<uint64_t>(left, 0xFFFF));
        left -= block;
        const auto inverse = static_cast<uint16_t>(~block);
        // Byte-aligned already: BFINAL in bit 0, BTYPE 00 (stored), then LEN and NLEN.
        const uint8_t block_header[5] = {uint8_t(left == 0), uint8_t(block), uint8_t(block >> 8),
                                         uint8_t(inverse), uint8_t(inverse >> 8)};
        png.imageData(block_header, sizeof block_header);
        uint64_t block_left = block;
        while (block_left > 0) {
            if (column == 0) {
                static constexpr uint8_t FilterNone = 0;
                stored.put(&FilterNone, 1);
                column = 1;
                --block_left;
                continue;
            }
            const uint64_t span = std::min(block_left, row_size + 1 - column);
            stored.put(rgba + row * row_size + (column - 1), static_cast<size_t>(span));
            column += span;
            block_left -= span;
            if (column == row_size + 1) {
                column = 0;
                ++row;
            }
        }
    }
    uint8_t adler[4];
    putBig32(adler, stored.adler_high << 16 | stored.adler_low);
    png.imageData(adler, sizeof adler);
    png.flushImageData();
    png.chunk("IEND", nullptr, 0);
    const bool closed = std::fclose(file) == 0;
    return png.written && closed;
}
