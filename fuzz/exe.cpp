// The PS-X EXE header and the side-load: the input is the executable file, its first byte
// aside (bit 0: skip the start-up movie). Text sizes and addresses anywhere, near the ends
// of RAM included, must copy only into RAM.
#include <cstdint>
#include <cstring>

#include "cpu/machine.h"
#include "disc/boot.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    resetMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    const bool skip_fmv = input.byte() & 1;
    if (input.left() > ExeImageCapacity) return -1;
    exe_image.size = static_cast<uint32_t>(input.left());
    input.copy(exe_image.bytes, exe_image.size);
    try {
        sideLoadExecutable(skip_fmv);
    } catch (const FatalErrorRaised&) {}
    return 0;
}
