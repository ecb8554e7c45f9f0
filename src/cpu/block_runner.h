#pragma once
#include <cstdint>

#include "cpu/machine.h"

// The fast way through the CPU's instructions. Straight-line runs of RAM and ROM code are
// decoded once into blocks that end with a branch's delay slot; a block runs without a
// per-instruction deadline or interrupt test when it fits before machine.event_deadline,
// and gives every register, cycle count and interrupt exactly as stepInstruction would.

// Decoded code is dropped when the RAM under it changes. RAM is watched in regions of
// CodeRegionBytes that hold decoded code; every writer of RAM (the CPU's stores, DMA, the
// side-load) reports what it wrote, and a reset forgets all code.
constexpr uint32_t CodeRegionBytes = 128;
extern uint8_t code_regions[RamSize / CodeRegionBytes];
void dropCode(uint32_t offset, uint32_t bytes);
void forgetAllCode();

// A store of a byte, halfword or word: it touches at most two regions, and costs one test
// each when no code is there. Longer writes call dropCode.
inline void noteRamWritten(uint32_t offset, uint32_t bytes) {
    if (code_regions[offset / CodeRegionBytes] ||
        code_regions[(offset + bytes - 1) / CodeRegionBytes])
        dropCode(offset, bytes);
}

// Runs up to max_steps instructions (at least 1), stopping after the one that brings
// CycleCounter to machine.event_deadline or beyond, as runInstructions does: whole blocks
// where they fit, plain steps elsewhere (an interrupt to take, a pending branch, an
// instruction the blocks leave to the step). With single it returns after the first block
// or step. Returns the instructions executed.
uint32_t runBlocks(uint32_t max_steps, bool single = false);
