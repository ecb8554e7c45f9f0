#pragma once
#include <cstdint>

constexpr uint32_t VramWidth = 1024;
constexpr uint32_t VramHeight = 512;

// 1024 x 512 pixels of 16 bits, row-major: bits 0-4 red, 5-9 green, 10-14 blue, 15 mask.
using Vram = uint16_t[VramWidth * VramHeight];

// The GPU as the CPU and DMA see it: the GP0/GP1 ports, the drawing environment, the
// CPU<->VRAM transfers and the display settings that video output reads.
struct Gpu {
    Vram vram = {};
    uint32_t command_words[16] = {};
    uint32_t command_index = 0;
    uint32_t command_length = 0;
    bool polyline_active = false;
    bool vram_write_active = false;
    uint32_t transfer_x = 0;
    uint32_t transfer_y = 0;
    uint32_t transfer_width = 0;
    uint32_t transfer_index = 0;
    uint32_t write_remaining = 0;
    uint32_t read_remaining = 0;
    uint32_t texpage = 0;
    uint32_t texture_window = 0;
    int32_t draw_area_left = 0;
    int32_t draw_area_top = 0;
    int32_t draw_area_right = 0;
    int32_t draw_area_bottom = 0;
    int32_t draw_offset_x = 0;
    int32_t draw_offset_y = 0;
    bool mask_set = false;
    bool mask_check = false;
    uint32_t gpuread_latch = 0;
    bool display_enabled = false;
    uint32_t dma_direction = 0;
    uint32_t display_start_x = 0;
    uint32_t display_start_y = 0;
    uint32_t display_mode = 0;
};

constexpr uint32_t Gp0Address = 0x1F801810; // GP0 on write, GPUREAD on read
constexpr uint32_t Gp1Address = 0x1F801814; // GP1 on write, GPUSTAT on read

void gp0Write(uint32_t word);
void gp1Write(uint32_t word);
uint32_t readGpuData();
uint32_t readGpuStatus();
