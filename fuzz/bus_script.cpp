#include "bus_script.h"

#include "cpu/bus.h"
#include "cpu/machine.h"
#include "fuzz_machine.h"
#include "system/dma.h"

namespace {

constexpr uint32_t RamWordMask = 0x1FFFFC;
constexpr uint32_t Kseg0 = 0x80000000;
constexpr uint32_t CyclesPerStep = 16;

uint32_t width(uint8_t code) {
    return 1u << (code % 3);
}

// A block transfer moves BCR's block size x block count words inside the store that starts
// it, up to 4G words, which stalls the console for minutes as well. The scripts keep the
// block count to 2 (131,070 words at most, about as many as a manual transfer's 65,536),
// so that an input's time goes to what the devices do with the words rather than to the
// length of one transfer.
constexpr uint32_t MaxBlockCount = 2;

void limitBlockCounts() {
    for (uint32_t& bcr : machine.dma.bcr)
        if ((bcr >> 16) > MaxBlockCount) bcr = (bcr & 0xFFFF) | MaxBlockCount << 16;
}

} // namespace

void runBusScript(FuzzInput& input, BusWindow window, std::initializer_list<uint32_t> channels) {
    while (!input.empty()) {
        const uint8_t op = input.byte();
        switch (op & 7) {
        case 0:
        case 1: {
            const uint32_t bytes = width(op >> 3);
            const uint32_t address = window.start + (input.half() % window.bytes & ~(bytes - 1));
            busWrite(address, input.word(), bytes);
            limitBlockCounts();
            break;
        }
        case 2:
        case 3: {
            const uint32_t bytes = width(op >> 3);
            busRead(window.start + (input.half() % window.bytes & ~(bytes - 1)), bytes);
            break;
        }
        case 4: passCycles(input.half() * CyclesPerStep); break;
        case 5:
        case 6: busWrite(Kseg0 | (input.word() & RamWordMask), input.word(), 4); break;
        case 7: {
            if (channels.size() == 0) break;
            const uint32_t channel = channels.begin()[(op >> 3) % channels.size()];
            busWrite(madrAddress(channel), input.word(), 4);
            busWrite(bcrAddress(channel), input.word(), 4);
            limitBlockCounts();
            busWrite(chcrAddress(channel), input.word(), 4);
            break;
        }
        }
    }
}
