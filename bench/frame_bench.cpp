#include <benchmark/benchmark.h>

#include "disc/boot.h"
#include "disc/boot_executable.h"
#include "emulated_frames.h"
#include "system/frame.h"

namespace {

// Frames the program needs to set itself up (texture uploads, the first frame) before the
// measured ones, which are all alike in their work.
constexpr int WarmUpFrames = 4;

// Emulated frames of a 3-D scene that keeps the CPU, the GTE, DMA and the rasteriser as busy
// as a game does (bench/game_scene.c), started as quillon-headless --exe starts a program.
// Reports emulated frames per host second and the multiple of the console's real-time speed.
void BM_GameSceneFrames(benchmark::State& state) {
    loadExecutableFile(QUILLON_GAME_SCENE_EXE);
    resetMachine();
    bootBios();
    sideLoadExecutable(false);
    for (int i = 0; i < WarmUpFrames; ++i)
        emulateFrame();
    emulateFrames(state);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameSceneFrames)->Unit(benchmark::kMillisecond);

} // namespace
