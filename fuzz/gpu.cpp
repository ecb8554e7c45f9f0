// The GPU's ports with the rasteriser behind them: the input is a stream of records, a
// byte choosing the port (GP0 or GP1 write, GPUREAD or GPUSTAT read) and a word for a
// write. Commands, VRAM transfers, polylines and coordinates of any size arrive as a
// program would send them.
#include <cstdint>

#include "cpu/machine.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "gpu/gpu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetRecord(machine.gpu);
    FuzzInput input{data, size};
    while (!input.empty()) {
        switch (input.byte() & 3) {
        case 0: gp0Write(input.word()); break;
        case 1: gp1Write(input.word()); break;
        case 2: readGpuData(); break;
        case 3: readGpuStatus(); break;
        }
    }
    return 0;
}
