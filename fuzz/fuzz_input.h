#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// A fuzzer's bytes, taken a field at a time (little-endian); past the end every field is 0.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    bool empty() const { return position >= size; }
    size_t left() const { return empty() ? 0 : size - position; }

    uint32_t take(size_t bytes) {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i, ++position)
            if (position < size) value |= uint32_t{data[position]} << (8 * i);
        return value;
    }
    uint8_t byte() { return static_cast<uint8_t>(take(1)); }
    uint16_t half() { return static_cast<uint16_t>(take(2)); }
    uint32_t word() { return take(4); }

    // Up to count bytes into out (zeros past the end); returns the bytes that were there.
    size_t copy(uint8_t* out, size_t count) {
        const size_t there = count < left() ? count : left();
        std::memcpy(out, data + position, there);
        std::memset(out + there, 0, count - there);
        position += count;
        return there;
    }
};
