#include <benchmark/benchmark.h>

#include <cstdint>

#include "cpu/bus.h"
#include "cpu/machine.h"
#include "disc/boot.h"
#include "spu/spu.h"

namespace {

constexpr uint32_t BlockCount = 64;
constexpr uint32_t BlockBytes = 16;

void store16(uint32_t offset, uint16_t value) {
    busWrite(SpuBase + offset, value, 2);
}

// A looping stretch of varied blocks (all shifts and filters), so that every voice keeps
// decoding new blocks at its own rate through the whole run.
void fillSoundRam() {
    uint32_t seed = 12345;
    for (uint32_t b = 0; b < BlockCount; ++b) {
        uint8_t* block = machine.spu.sound_ram + b * BlockBytes;
        block[0] = static_cast<uint8_t>(((b % 5) << 4) | (b % 13));
        block[1] = b == 0 ? 0x04 : b + 1 == BlockCount ? 0x03 : 0x00;
        for (uint32_t k = 2; k < BlockBytes; ++k) {
            seed = seed * 1664525 + 1013904223;
            block[k] = static_cast<uint8_t>(seed >> 24);
        }
    }
}

// All 24 voices sounding: exponential attack into a slow sustain, different pitches.
void startAllVoices() {
    store16(SpucntRegister, SpucntEnable);
    for (uint32_t n = 0; n < 24; ++n) {
        store16(spuVoiceRegister(n, SpuVoiceVolumeLeft), 0x3000);
        store16(spuVoiceRegister(n, SpuVoiceVolumeRight), 0x2000);
        store16(spuVoiceRegister(n, SpuVoicePitch), static_cast<uint16_t>(0x0800 + n * 0x0180));
        store16(spuVoiceRegister(n, SpuVoiceStartAddress), 0);
        store16(spuVoiceRegister(n, SpuVoiceAdsr1), 0x8A5F);
        store16(spuVoiceRegister(n, SpuVoiceAdsr2), 0x5F8A);
    }
    store16(SpuKeyOnLow, 0xFFFF);
    store16(SpuKeyOnHigh, 0x00FF);
}

void BM_MixFrame24Voices(benchmark::State& state) {
    resetMachine();
    fillSoundRam();
    startAllVoices();
    for (auto _ : state) {
        mixFrame();
        benchmark::DoNotOptimize(machine.spu.output_ring.samples[0]);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixFrame24Voices);

} // namespace
