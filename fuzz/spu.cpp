// The SPU: voice and control registers, the transfer FIFO and DMA channel 4 to and from
// sound RAM, with the mixer running as frames pass.
#include <cstdint>

#include "bus_script.h"
#include "cpu/machine.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "spu/spu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetClock();
    resetRecord(machine.spu);
    resetRecord(machine.dma);
    FuzzInput input{data, size};
    runBusScript(input, {SpuBase, SpuEnd - SpuBase + 1}, {4});
    return 0;
}
