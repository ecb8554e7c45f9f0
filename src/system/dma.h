#pragma once
#include <cstdint>

// The seven DMA channels: 0 MDEC in, 1 MDEC out, 2 GPU, 3 CD-ROM, 4 SPU, 5 none, 6 OTC.
struct DmaController {
    uint32_t madr[7] = {};
    uint32_t bcr[7] = {};
    uint32_t chcr[7] = {};
    uint32_t dpcr = 0x07654321;
    uint32_t dicr = 0;
    bool mdec_out_pending = false;
    uint32_t mdec_out_remaining = 0;
    uint32_t mdec_out_address = 0;
};

constexpr uint32_t DmaBase = 0x1F801080;
constexpr uint32_t DmaEnd = 0x1F8010F7;
constexpr uint32_t DpcrAddress = 0x1F8010F0;
constexpr uint32_t DicrAddress = 0x1F8010F4;
constexpr uint32_t madrAddress(uint32_t channel) {
    return DmaBase + 0x10 * channel;
}
constexpr uint32_t bcrAddress(uint32_t channel) {
    return madrAddress(channel) + 4;
}
constexpr uint32_t chcrAddress(uint32_t channel) {
    return madrAddress(channel) + 8;
}

// CHCR bits that the controller acts on; the others are stored without effect.
constexpr uint32_t ChcrFromRam = 1u << 0;    // direction, consulted by channels 2 and 4
constexpr uint32_t ChcrBackwards = 1u << 1;  // address step -4 instead of +4
constexpr uint32_t ChcrBlock = 1u << 9;      // sync mode (bits 9-10) 1
constexpr uint32_t ChcrLinkedList = 2u << 9; // sync mode 2
constexpr uint32_t ChcrBusy = 1u << 24;      // start/busy, cleared on completion
constexpr uint32_t ChcrTrigger = 1u << 28;   // required in manual mode, never cleared

constexpr uint32_t DicrForce = 1u << 15;
constexpr uint32_t DicrMasterEnable = 1u << 23;
constexpr uint32_t DicrMasterFlag = 1u << 31;
constexpr uint32_t dicrEnable(uint32_t channel) {
    return 1u << (16 + channel);
}
constexpr uint32_t dicrFlag(uint32_t channel) {
    return 1u << (24 + channel);
}

uint32_t readDmaRegister(uint32_t address, uint32_t width);
void writeDmaRegister(uint32_t address, uint32_t value, uint32_t width);
void startChannel(uint32_t channel);
void continueMdecOut();
void cancelMdecOut();
