#pragma once
#include <cstddef>
#include <cstdint>

// FNV-1a, 64 bits: the runner's picture, VRAM and sound hashes and the save state's checks.
constexpr uint64_t Fnv1a64Start = 0xCBF29CE484222325;

inline uint64_t fnv1a64(const uint8_t* bytes, size_t count, uint64_t hash = Fnv1a64Start) {
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3;
    return hash;
}
