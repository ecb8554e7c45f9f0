#pragma once
#include <cstdint>

// Our BIOS ROM (assets/bios.bin), embedded at build time.
extern "C" const uint8_t quillon_bios_image[];
