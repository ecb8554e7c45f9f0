// The MDEC: commands, quantisation and cosine tables and coded macroblocks through its
// data and control ports and through DMA channels 0 and 1, with RAM words from the input.
#include <cstdint>

#include "bus_script.h"
#include "cpu/machine.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "gpu/mdec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetClock();
    resetRecord(machine.mdec);
    resetRecord(machine.dma);
    FuzzInput input{data, size};
    runBusScript(input, {MdecDataAddress, 8}, {0, 1});
    return 0;
}
