#pragma once
#include <cstdint>
#include <initializer_list>

#include "fuzz_input.h"

// A device's registers as a program reaches them: the input is read as records, each a
// byte that chooses what happens and then its fields.
//   write: a byte, halfword or word store to an aligned register of the window
//   read:  a load of a register of the window, of any width
//   time:  cycles passing (up to about two frames), with the devices' work in them
//   RAM:   a word stored into RAM, to build transfer data and DMA lists
//   DMA:   MADR, BCR and CHCR of one of the device's channels, the CHCR store starting it
struct BusWindow {
    uint32_t start;
    uint32_t bytes;
};
void runBusScript(FuzzInput& input, BusWindow window, std::initializer_list<uint32_t> channels);
