#pragma once
#include <cstdint>

#include "cpu/bus.h"
#include "system/dma.h"

// Programs a DMA channel as the CPU does: MADR, BCR, then the CHCR store that starts it.
inline void runDmaChannel(uint32_t channel, uint32_t madr, uint32_t bcr, uint32_t chcr) {
    busWrite(madrAddress(channel), madr, 4);
    busWrite(bcrAddress(channel), bcr, 4);
    busWrite(chcrAddress(channel), chcr, 4);
}
