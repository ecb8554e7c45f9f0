#pragma once
#include <cstdint>
#include <string>

// Writes width x height RGBA pixels (4 bytes each, row after row) as a PNG file.
bool writePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba);
