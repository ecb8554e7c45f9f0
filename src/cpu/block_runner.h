#pragma once
#include <cstdint>

// The fast way through the CPU's instructions. Straight-line runs of RAM and ROM code are
// decoded once into blocks that end with a branch's delay slot; a block runs without a
// per-instruction deadline or interrupt test when it fits before machine.event_deadline,
// and gives every register, cycle count and interrupt exactly as stepInstruction would.

// Runs the block at the PC, or one plain step where no block can run (an interrupt to take,
// a pending branch, an instruction the blocks leave to the step, a block longer than
// max_steps or one that would pass event_deadline). Returns the instructions executed,
// at least 1 and at most max_steps (which must be at least 1).
uint32_t runNextBlock(uint32_t max_steps);
