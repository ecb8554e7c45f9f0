#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "cpu/gte.h"
#include "cpu/machine.h"
#include "disc/boot.h"

namespace {

constexpr uint32_t Command = (0x12u << 26) | (1u << 25);
constexpr uint32_t Sf = 1u << 19;
constexpr uint32_t Lm = 1u << 10;
constexpr uint32_t RtptWord = Command | Sf | 0x30;
constexpr uint32_t NcdtWord = Command | Sf | Lm | 0x16;

// Register indexes as the CPU passes them.
constexpr uint32_t VXY0 = 0, VZ0 = 1, RGBC = 6, IR0 = 8;
constexpr uint32_t RT11RT12 = 32, TRX = 37, L11L12 = 40, RBK = 45, LR1LR2 = 48, RFC = 53;
constexpr uint32_t OFX = 56, OFY = 57, H = 58, DQA = 59, DQB = 60;

constexpr int TriangleCount = 256;

// Three vertices (or normals) as LWC2 would load them: VXY and VZ words.
struct Triangle {
    uint32_t xy[3];
    uint32_t z[3];
};

uint32_t halves(int32_t low, int32_t high) {
    return (static_cast<uint32_t>(low) & 0xFFFF) | static_cast<uint32_t>(high) << 16;
}

void writeMatrix(uint32_t first, const std::array<double, 9>& m) {
    auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * 4096)); };
    for (uint32_t k = 0; k < 4; ++k)
        gteWriteRegister(first + k, halves(fixed(m[2 * k]), fixed(m[2 * k + 1])));
    gteWriteRegister(first + 4, static_cast<uint32_t>(fixed(m[8])));
}

// Deterministic pseudo-random numbers in [-1, 1).
double nextUnit(uint32_t& seed) {
    seed = seed * 1664525 + 1013904223;
    return static_cast<double>(seed >> 8) / (1 << 23) - 1.0;
}

using Point = std::array<int32_t, 3>;

// Triangles of three points each from point(seed).
template <typename MakePoint>
std::array<Triangle, TriangleCount> makeTriangles(uint32_t seed, MakePoint point) {
    std::array<Triangle, TriangleCount> triangles;
    for (Triangle& t : triangles)
        for (int i = 0; i < 3; ++i) {
            const Point p = point(seed);
            t.xy[i] = halves(p[0], p[1]);
            t.z[i] = static_cast<uint32_t>(p[2]);
        }
    return triangles;
}

// Vertices of a 400 x 300 x 300 object that projects over most of a 320 x 240 screen.
Point vertex(uint32_t& seed) {
    const double x = nextUnit(seed) * 200, y = nextUnit(seed) * 150, z = nextUnit(seed) * 150;
    return {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)};
}

// Unit normals in 1.3.12 fixed point.
Point normal(uint32_t& seed) {
    const double x = nextUnit(seed), y = nextUnit(seed), z = nextUnit(seed);
    const double scale = 4096 / (std::sqrt(x * x + y * y + z * z) + 1e-9);
    return {static_cast<int32_t>(x * scale), static_cast<int32_t>(y * scale),
            static_cast<int32_t>(z * scale)};
}

// A camera 1,000 units from the object, turned 30 degrees about Y and 20 about X; three
// lights of different colours, a dim ambient colour and a grey fog at half strength.
void setUpScene() {
    resetMachine();
    const double a = std::numbers::pi / 6, b = std::numbers::pi / 9;
    writeMatrix(RT11RT12, {std::cos(a), 0, std::sin(a),                                        //
                           std::sin(a) * std::sin(b), std::cos(b), -std::cos(a) * std::sin(b), //
                           -std::sin(a) * std::cos(b), std::sin(b), std::cos(a) * std::cos(b)});
    gteWriteRegister(TRX, 0);
    gteWriteRegister(TRX + 1, 0);
    gteWriteRegister(TRX + 2, 1000);
    gteWriteRegister(OFX, 160 << 16);
    gteWriteRegister(OFY, 120 << 16);
    gteWriteRegister(H, 600);
    gteWriteRegister(DQA, static_cast<uint32_t>(-0x100));
    gteWriteRegister(DQB, 0x1400000);
    writeMatrix(L11L12, {0.57, -0.57, 0.57, -0.8, 0, -0.6, 0, 0.9, 0.43});
    writeMatrix(LR1LR2, {1.0, 0.2, 0.1, 0.9, 0.3, 0.1, 0.8, 0.6, 0.9});
    for (uint32_t j = 0; j < 3; ++j) {
        gteWriteRegister(RBK + j, 0x200);
        gteWriteRegister(RFC + j, 0x800);
    }
    gteWriteRegister(RGBC, 0x30C08060);
    gteWriteRegister(IR0, 0x800);
}

void loadTriangle(const Triangle& t) {
    for (uint32_t i = 0; i < 3; ++i) {
        gteWriteRegister(VXY0 + 2 * i, t.xy[i]);
        gteWriteRegister(VZ0 + 2 * i, t.z[i]);
    }
}

// Each command includes loading its three vertices, as a game's LWC2 sequence would.
void runCommands(benchmark::State& state, const std::array<Triangle, TriangleCount>& input,
                 uint32_t word) {
    setUpScene();
    int next = 0;
    for (auto _ : state) {
        loadTriangle(input[next]);
        gteCommand(word);
        next = (next + 1) % TriangleCount;
        benchmark::ClobberMemory();
    }
    state.counters["commands_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GteRtpt(benchmark::State& state) {
    static const auto vertices = makeTriangles(1, vertex);
    runCommands(state, vertices, RtptWord);
}
BENCHMARK(BM_GteRtpt);

void BM_GteNcdt(benchmark::State& state) {
    static const auto normals = makeTriangles(7, normal);
    runCommands(state, normals, NcdtWord);
}
BENCHMARK(BM_GteNcdt);

} // namespace
