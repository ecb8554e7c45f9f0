// DMA: any register of any channel, DPCR and DICR, with the devices behind the channels
// and lists built in RAM by the input (lists that loop, or point outside RAM).
#include <cstdint>

#include <cstring>

#include "bus_script.h"
#include "cpu/machine.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "system/dma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetClock();
    std::memset(machine.ram, 0, RamSize);
    resetRecord(machine.dma);
    resetRecord(machine.gpu);
    resetRecord(machine.mdec);
    resetRecord(machine.cdrom);
    resetRecord(machine.spu);
    FuzzInput input{data, size};
    runBusScript(input, {DmaBase, DmaEnd - DmaBase + 1}, {0, 1, 2, 3, 4, 5, 6});
    return 0;
}
