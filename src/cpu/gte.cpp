#include "cpu/gte.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "cpu/machine.h"

namespace {

// FLAG bits. Those of the three vector elements are given for element 1; elements 2 and 3
// take the next lower bits.
constexpr uint32_t FlagMacPositive = 1u << 30;
constexpr uint32_t FlagMacNegative = 1u << 27;
constexpr uint32_t FlagIrSaturated = 1u << 24;
constexpr uint32_t FlagColourSaturated = 1u << 21;
constexpr uint32_t FlagSzOtzSaturated = 1u << 18;
constexpr uint32_t FlagDivideOverflow = 1u << 17;
constexpr uint32_t FlagMac0Positive = 1u << 16;
constexpr uint32_t FlagMac0Negative = 1u << 15;
constexpr uint32_t FlagSxSaturated = 1u << 14;
constexpr uint32_t FlagSySaturated = 1u << 13;
constexpr uint32_t FlagIr0Saturated = 1u << 12;
constexpr uint32_t FlagWritable = 0x7FFFF000;
// Bit 31 summarises these; IR0, IR2, IR3 and the colour saturations stay out of it.
constexpr uint32_t FlagErrorBits = 0x7F87E000;
constexpr uint32_t FlagError = 1u << 31;

constexpr int64_t Mac44Min = -(int64_t{1} << 43);
constexpr int32_t IrMax = 0x7FFF;
constexpr int32_t IrMin = -0x8000;
constexpr int32_t ScreenMin = -0x400;
constexpr int32_t ScreenMax = 0x3FF;
constexpr int32_t Ir0Max = 0x1000;
constexpr int64_t QuotientMax = 0x1FFFF;

enum Function : uint32_t {
    Rtps = 0x01,
    Nclip = 0x06,
    Op = 0x0C,
    Dpcs = 0x10,
    Intpl = 0x11,
    Mvmva = 0x12,
    Ncds = 0x13,
    Cdp = 0x14,
    Ncdt = 0x16,
    Nccs = 0x1B,
    Cc = 0x1C,
    Ncs = 0x1E,
    Nct = 0x20,
    Sqr = 0x28,
    Dcpl = 0x29,
    Dpct = 0x2A,
    Avsz3 = 0x2D,
    Avsz4 = 0x2E,
    Rtpt = 0x30,
    Gpf = 0x3D,
    Gpl = 0x3E,
    Ncct = 0x3F,
};

// The two command-word options every command honours: sf (bit 19) shifts results right by
// 12, lm (bit 10) raises the lower IR bound from -0x8000 to 0.
struct Mode {
    int shift;
    int32_t lo;
};

constexpr Mode decodeMode(uint32_t instruction) {
    return {(instruction >> 19 & 1) ? 12 : 0, (instruction >> 10 & 1) ? 0 : IrMin};
}

using Matrix = int16_t[9];
using Vector = int16_t[3];
using Translation = int32_t[3];

constexpr Translation NoTranslation = {};

Gte& gte() {
    return machine.gte;
}

// --- register transfers ---

uint32_t signExtend(int16_t value) {
    return static_cast<uint32_t>(int32_t{value});
}

uint32_t packHalves(int16_t low, int16_t high) {
    return static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16;
}

void unpackHalves(uint32_t value, int16_t& low, int16_t& high) {
    low = static_cast<int16_t>(value);
    high = static_cast<int16_t>(value >> 16);
}

uint32_t packBytes(const uint8_t (&bytes)[4]) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void unpackBytes(uint32_t value, uint8_t (&bytes)[4]) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> 8 * i);
}

// Control registers k = 0-3 of a matrix hold two elements each; M33 stands alone.
uint32_t readMatrixPair(const Matrix& m, uint32_t k) {
    return packHalves(m[2 * k], m[2 * k + 1]);
}

void writeMatrixPair(Matrix& m, uint32_t k, uint32_t value) {
    unpackHalves(value, m[2 * k], m[2 * k + 1]);
}

// ORGB (and IRGB) read: IR1-IR3 reduced to five bits each.
uint32_t readOrgb() {
    const Gte& g = gte();
    uint32_t result = 0;
    for (int j = 1; j <= 3; ++j)
        result |= static_cast<uint32_t>(std::clamp(g.ir[j] >> 7, 0, 31)) << 5 * (j - 1);
    return result;
}

void writeIrgb(uint32_t value) {
    for (int j = 1; j <= 3; ++j)
        gte().ir[j] = static_cast<int16_t>((value >> 5 * (j - 1) & 0x1F) << 7);
}

// LZCR counts the leading bits equal to bit 31.
uint32_t leadingSignBits(uint32_t value) {
    return std::countl_zero((value & 0x80000000) ? ~value : value);
}

uint32_t readFlag() {
    const uint32_t flag = gte().flag;
    return flag | ((flag & FlagErrorBits) ? FlagError : 0);
}

// --- arithmetic shared by the commands ---

int64_t signExtend44(int64_t value) {
    return static_cast<int64_t>(static_cast<uint64_t>(value) << 20) >> 20;
}

// IR_j = value clamped to lo ... 0x7FFF, flagged when it had to be.
void setIr(int j, int32_t value, int32_t lo) {
    Gte& g = gte();
    if (value < lo || value > IrMax) {
        g.flag |= FlagIrSaturated >> (j - 1);
        value = std::clamp(value, lo, IrMax);
    }
    g.ir[j] = static_cast<int16_t>(value);
}

// MAC_j = value >> s (truncated to 32 bits), then IR_j from it.
void setMacAndIr(int j, int64_t value, Mode mode, int32_t lo) {
    const int32_t mac = static_cast<int32_t>(value >> mode.shift);
    gte().mac[j] = mac;
    setIr(j, mac, lo);
}

// Bits 44 and up are all 0 exactly when the sum fits the 44-bit accumulators, -2^43 ...
// 2^43 - 1.
uint64_t above44(int64_t sum) {
    return static_cast<uint64_t>(sum - Mac44Min) >> 44;
}

// One addition in the 44-bit accumulator of MAC_j: a sum outside the accumulator's range
// sets MAC_j's overflow flag and wraps before anything more is added to it.
int64_t add44(int j, int64_t sum, int64_t term) {
    sum += term;
    if (above44(sum) != 0) [[unlikely]]
        gte().flag |= (sum > 0 ? FlagMacPositive : FlagMacNegative) >> (j - 1);
    return signExtend44(sum);
}

// MAC0 = value truncated to 32 bits, flagged when it does not fit.
void setMac0(int64_t value) {
    Gte& g = gte();
    if (value > INT32_MAX) g.flag |= FlagMac0Positive;
    if (value < INT32_MIN) g.flag |= FlagMac0Negative;
    g.mac[0] = static_cast<int32_t>(value);
}

void flagIfOutside(int64_t value, int64_t lo, int64_t hi, uint32_t flag) {
    if (value < lo || value > hi) gte().flag |= flag;
}

int32_t clampFlagged(int64_t value, int64_t lo, int64_t hi, uint32_t flag) {
    flagIfOutside(value, lo, hi, flag);
    return static_cast<int32_t>(std::clamp(value, lo, hi));
}

// S_j = t_j * 4096 + M_j1 * x + M_j2 * y + M_j3 * z, added term by term in the 44-bit
// accumulators. No product exceeds 2^30 in size, so while t_j * 4096 lies 3 * 2^30 or more
// inside the 44-bit range no partial sum can leave it: nothing wraps, and the plain sum is
// the same.
void rowSums(const Matrix& m, const Vector& v, const Translation& t, int64_t (&sum)[3]) {
    constexpr int64_t ProductsMax = int64_t{3} << 30; // three products of at most 2^30
    for (int j = 0; j < 3; ++j) {
        const int64_t start = int64_t{t[j]} * 4096;
        const int64_t products[3] = {m[3 * j] * v[0], m[3 * j + 1] * v[1], m[3 * j + 2] * v[2]};
        if ((above44(start + ProductsMax) | above44(start - ProductsMax)) == 0) [[likely]] {
            sum[j] = start + products[0] + products[1] + products[2];
            continue;
        }
        sum[j] = start;
        for (const int64_t product : products)
            sum[j] = add44(j + 1, sum[j], product);
    }
}

// MAC_j = S_j >> s; IR_j from it.
void transform(const Matrix& m, const Vector& v, const Translation& t, Mode mode) {
    int64_t sum[3];
    rowSums(m, v, t, sum);
    for (int j = 0; j < 3; ++j)
        setMacAndIr(j + 1, sum[j], mode, mode.lo);
}

// Depth cueing of v (three 64-bit values) towards the far colour by IR0. Each step is a
// single addition to the 44-bit accumulators.
void interpolate(const int64_t (&v)[3], Mode mode) {
    Gte& g = gte();
    for (int j = 1; j <= 3; ++j)
        setMacAndIr(j, add44(j, int64_t{g.fc[j - 1]} * 4096, -v[j - 1]), mode, IrMin);
    for (int j = 1; j <= 3; ++j)
        setMacAndIr(j, add44(j, v[j - 1], int64_t{g.ir[0]} * g.ir[j]), mode, mode.lo);
}

// The colour of RGBC scaled by IR1-IR3, as the modulated commands feed it on.
void colourTimesIr(int64_t (&v)[3]) {
    const Gte& g = gte();
    for (int j = 1; j <= 3; ++j)
        v[j - 1] = int64_t{g.rgbc[j - 1]} * g.ir[j] * 16;
}

void modulate(Mode mode) {
    int64_t v[3];
    colourTimesIr(v);
    for (int j = 1; j <= 3; ++j)
        setMacAndIr(j, v[j - 1], mode, mode.lo);
}

void pushColour() {
    Gte& g = gte();
    std::copy_n(g.rgb[1], 4, g.rgb[0]);
    std::copy_n(g.rgb[2], 4, g.rgb[1]);
    for (int j = 1; j <= 3; ++j)
        g.rgb[2][j - 1] = static_cast<uint8_t>(
            clampFlagged(g.mac[j] >> 4, 0, 255, FlagColourSaturated >> (j - 1)));
    g.rgb[2][3] = g.rgbc[3];
}

// The projection quotient H / SZ3 in 1.16 fixed point, by the hardware's unsigned
// Newton-Raphson division: a reciprocal seed refined once.
int64_t divide() {
    const Gte& g = gte();
    const uint32_t h = g.h, sz3 = g.sz[3];
    if (h >= 2 * sz3) {
        gte().flag |= FlagDivideOverflow;
        return QuotientMax;
    }
    const int z = std::countl_zero(static_cast<uint16_t>(sz3));
    const uint64_t n = uint64_t{h} << z;
    const uint32_t d = sz3 << z; // 0x8000 ... 0xFFFF
    const uint32_t u = std::max((0x40000 / (((d - 0x7FC0) >> 7) + 0x100) + 1) >> 1, 0x101u);
    const uint32_t d1 = (0x2000080 - d * u) >> 8;
    const uint32_t d2 = (d1 * u + 0x80) >> 8;
    return std::min<int64_t>((n * d2 + 0x8000) >> 16, QuotientMax);
}

void pushScreen(int16_t x, int16_t y) {
    Gte& g = gte();
    std::copy_n(g.sxy[1], 2, g.sxy[0]);
    std::copy_n(g.sxy[2], 2, g.sxy[1]);
    g.sxy[2][0] = x;
    g.sxy[2][1] = y;
}

// Row 3 of a perspective transformation: MAC3, IR3 and the new SZ3 from the depth S3.
// SZ3 is S3 >> 12 whatever sf says. Without sf the hardware flags IR3 by whether S3 >> 12
// fits 16 bits, not by whether it clamped IR3; that is the console's behaviour, kept here.
void setDepth(int64_t s3, Mode mode) {
    Gte& g = gte();
    if (mode.shift == 0) {
        g.mac[3] = static_cast<int32_t>(s3);
        g.ir[3] = static_cast<int16_t>(std::clamp(g.mac[3], mode.lo, IrMax));
        flagIfOutside(s3 >> 12, IrMin, IrMax, FlagIrSaturated >> 2);
    } else {
        setMacAndIr(3, s3, mode, mode.lo);
    }
    std::copy_n(&g.sz[1], 3, &g.sz[0]);
    g.sz[3] = static_cast<uint16_t>(clampFlagged(s3 >> 12, 0, 0xFFFF, FlagSzOtzSaturated));
}

// Perspective transformation of V_i into the SZ and SXY FIFOs; the last vertex of a
// command also yields the depth-cue factor, IR0 from the depth cue before its 32-bit
// truncation into MAC0.
void project(int i, bool last, Mode mode) {
    Gte& g = gte();
    int64_t sum[3];
    rowSums(g.rt, g.v[i], g.tr, sum);
    setMacAndIr(1, sum[0], mode, mode.lo);
    setMacAndIr(2, sum[1], mode, mode.lo);
    setDepth(sum[2], mode);
    const int64_t q = divide();
    const int64_t x = g.ofx + g.ir[1] * q;
    const int64_t y = g.ofy + g.ir[2] * q;
    setMac0(x);
    setMac0(y);
    pushScreen(static_cast<int16_t>(clampFlagged(x >> 16, ScreenMin, ScreenMax, FlagSxSaturated)),
               static_cast<int16_t>(clampFlagged(y >> 16, ScreenMin, ScreenMax, FlagSySaturated)));
    if (last) {
        const int64_t depth_cue = g.dqb + g.dqa * q;
        setMac0(depth_cue);
        g.ir[0] = static_cast<int16_t>(clampFlagged(depth_cue >> 12, 0, Ir0Max, FlagIr0Saturated));
    }
}

// The light intensities in IR1-IR3 through the light colour matrix, over the background
// colour.
void colourLight(Mode mode) {
    Gte& g = gte();
    const Vector intensity = {g.ir[1], g.ir[2], g.ir[3]};
    transform(g.lc, intensity, g.bk, mode);
}

// The diffuse colour of normal V_i in IR1-IR3.
void light(int i, Mode mode) {
    transform(gte().l, gte().v[i], NoTranslation, mode);
    colourLight(mode);
}

void depthCueLitColour(Mode mode) {
    int64_t v[3];
    colourTimesIr(v);
    interpolate(v, mode);
    pushColour();
}

void depthCueColour(const uint8_t (&colour)[4], Mode mode) {
    const int64_t v[3] = {int64_t{colour[0]} << 16, int64_t{colour[1]} << 16,
                          int64_t{colour[2]} << 16};
    interpolate(v, mode);
    pushColour();
}

// OTZ comes from the whole product, not from its 32-bit truncation in MAC0.
void averageZ(int16_t scale, int64_t depth_sum) {
    const int64_t product = scale * depth_sum;
    setMac0(product);
    gte().otz = static_cast<uint16_t>(clampFlagged(product >> 12, 0, 0xFFFF, FlagSzOtzSaturated));
}

void normalClip() {
    Gte& g = gte();
    const int64_t x0 = g.sxy[0][0], y0 = g.sxy[0][1];
    const int64_t x1 = g.sxy[1][0], y1 = g.sxy[1][1];
    const int64_t x2 = g.sxy[2][0], y2 = g.sxy[2][1];
    setMac0(x0 * y1 + x1 * y2 + x2 * y0 - x0 * y2 - x1 * y0 - x2 * y1);
}

// Outer product of IR with the diagonal of RT.
void outerProduct(Mode mode) {
    Gte& g = gte();
    const int64_t d1 = g.rt[0], d2 = g.rt[4], d3 = g.rt[8];
    const int64_t ir1 = g.ir[1], ir2 = g.ir[2], ir3 = g.ir[3];
    setMacAndIr(1, ir3 * d2 - ir2 * d3, mode, mode.lo);
    setMacAndIr(2, ir1 * d3 - ir3 * d1, mode, mode.lo);
    setMacAndIr(3, ir2 * d1 - ir1 * d2, mode, mode.lo);
}

// MVMVA with FC as its translation: the hardware forms FC_j * 4096 + M_j1 * x only far
// enough to set its 44-bit and IR flags (the IR range taken as -0x8000 ... 0x7FFF), then
// builds MAC_j and IR_j from the other two columns alone. A known fault of the console,
// reproduced on purpose.
void transformOverFarColour(const Matrix& m, const Vector& v, const Translation& fc, Mode mode) {
    for (int j = 0; j < 3; ++j) {
        const int64_t first = add44(j + 1, int64_t{fc[j]} * 4096, m[3 * j] * v[0]);
        flagIfOutside(first >> mode.shift, IrMin, IrMax, FlagIrSaturated >> j);
    }
    const Matrix rest = {0, m[1], m[2], 0, m[4], m[5], 0, m[7], m[8]};
    transform(rest, v, NoTranslation, mode);
}

void multiplyVectorMatrixVectorAdd(uint32_t instruction, Mode mode) {
    Gte& g = gte();
    // Matrix selection 3 names no register set: the hardware multiplies by this mix of
    // registers instead, and so does this code.
    const auto red = static_cast<int16_t>(16 * g.rgbc[0]);
    const auto minus_red = static_cast<int16_t>(-red);
    const int16_t rt13 = g.rt[2], rt22 = g.rt[4];
    const Matrix odd = {minus_red, red, g.ir[0], rt13, rt13, rt13, rt22, rt22, rt22};
    const Matrix* const matrices[4] = {&g.rt, &g.l, &g.lc, &odd};
    const Vector ir = {g.ir[1], g.ir[2], g.ir[3]};
    const Vector* const vectors[4] = {&g.v[0], &g.v[1], &g.v[2], &ir};
    const Translation* const translations[4] = {&g.tr, &g.bk, &g.fc, &NoTranslation};
    const Matrix& m = *matrices[instruction >> 17 & 3];
    const Vector& v = *vectors[instruction >> 15 & 3];
    const Translation& t = *translations[instruction >> 13 & 3];
    if (&t == &g.fc)
        transformOverFarColour(m, v, t, mode);
    else
        transform(m, v, t, mode);
}

} // namespace

uint32_t gteReadRegister(uint32_t index) {
    const Gte& g = gte();
    switch (index) {
    case 0:
    case 2:
    case 4: return packHalves(g.v[index / 2][0], g.v[index / 2][1]);
    case 1:
    case 3:
    case 5: return signExtend(g.v[index / 2][2]);
    case 6: return packBytes(g.rgbc);
    case 7: return g.otz;
    case 8:
    case 9:
    case 10:
    case 11: return signExtend(g.ir[index - 8]);
    case 12:
    case 13:
    case 14: return packHalves(g.sxy[index - 12][0], g.sxy[index - 12][1]);
    case 15: return packHalves(g.sxy[2][0], g.sxy[2][1]);
    case 16:
    case 17:
    case 18:
    case 19: return g.sz[index - 16];
    case 20:
    case 21:
    case 22: return packBytes(g.rgb[index - 20]);
    case 23: return g.res1;
    case 24:
    case 25:
    case 26:
    case 27: return static_cast<uint32_t>(g.mac[index - 24]);
    case 28:
    case 29: return readOrgb();
    case 30: return g.lzcs;
    case 31: return g.lzcr;
    case 32:
    case 33:
    case 34:
    case 35: return readMatrixPair(g.rt, index - 32);
    case 36: return signExtend(g.rt[8]);
    case 37:
    case 38:
    case 39: return static_cast<uint32_t>(g.tr[index - 37]);
    case 40:
    case 41:
    case 42:
    case 43: return readMatrixPair(g.l, index - 40);
    case 44: return signExtend(g.l[8]);
    case 45:
    case 46:
    case 47: return static_cast<uint32_t>(g.bk[index - 45]);
    case 48:
    case 49:
    case 50:
    case 51: return readMatrixPair(g.lc, index - 48);
    case 52: return signExtend(g.lc[8]);
    case 53:
    case 54:
    case 55: return static_cast<uint32_t>(g.fc[index - 53]);
    case 56: return static_cast<uint32_t>(g.ofx);
    case 57: return static_cast<uint32_t>(g.ofy);
    case 58: return signExtend(static_cast<int16_t>(g.h)); // read signed, used unsigned
    case 59: return signExtend(g.dqa);
    case 60: return static_cast<uint32_t>(g.dqb);
    case 61: return signExtend(g.zsf3);
    case 62: return signExtend(g.zsf4);
    case 63: return readFlag();
    default: return 0;
    }
}

void gteWriteRegister(uint32_t index, uint32_t value) {
    Gte& g = gte();
    const auto low = static_cast<int16_t>(value);
    switch (index) {
    case 0:
    case 2:
    case 4: unpackHalves(value, g.v[index / 2][0], g.v[index / 2][1]); break;
    case 1:
    case 3:
    case 5: g.v[index / 2][2] = low; break;
    case 6: unpackBytes(value, g.rgbc); break;
    case 7: g.otz = static_cast<uint16_t>(value); break;
    case 8:
    case 9:
    case 10:
    case 11: g.ir[index - 8] = low; break;
    case 12:
    case 13:
    case 14: unpackHalves(value, g.sxy[index - 12][0], g.sxy[index - 12][1]); break;
    case 15: pushScreen(low, static_cast<int16_t>(value >> 16)); break;
    case 16:
    case 17:
    case 18:
    case 19: g.sz[index - 16] = static_cast<uint16_t>(value); break;
    case 20:
    case 21:
    case 22: unpackBytes(value, g.rgb[index - 20]); break;
    case 23: g.res1 = value; break;
    case 24:
    case 25:
    case 26:
    case 27: g.mac[index - 24] = static_cast<int32_t>(value); break;
    case 28: writeIrgb(value); break;
    case 30:
        g.lzcs = value;
        g.lzcr = leadingSignBits(value);
        break;
    case 32:
    case 33:
    case 34:
    case 35: writeMatrixPair(g.rt, index - 32, value); break;
    case 36: g.rt[8] = low; break;
    case 37:
    case 38:
    case 39: g.tr[index - 37] = static_cast<int32_t>(value); break;
    case 40:
    case 41:
    case 42:
    case 43: writeMatrixPair(g.l, index - 40, value); break;
    case 44: g.l[8] = low; break;
    case 45:
    case 46:
    case 47: g.bk[index - 45] = static_cast<int32_t>(value); break;
    case 48:
    case 49:
    case 50:
    case 51: writeMatrixPair(g.lc, index - 48, value); break;
    case 52: g.lc[8] = low; break;
    case 53:
    case 54:
    case 55: g.fc[index - 53] = static_cast<int32_t>(value); break;
    case 56: g.ofx = static_cast<int32_t>(value); break;
    case 57: g.ofy = static_cast<int32_t>(value); break;
    case 58: g.h = static_cast<uint16_t>(value); break;
    case 59: g.dqa = low; break;
    case 60: g.dqb = static_cast<int32_t>(value); break;
    case 61: g.zsf3 = low; break;
    case 62: g.zsf4 = low; break;
    case 63: g.flag = value & FlagWritable; break;
    default: break; // ORGB and LZCR ignore writes
    }
}

void gteCommand(uint32_t instruction) {
    Gte& g = gte();
    const Mode mode = decodeMode(instruction);
    g.flag = 0;
    switch (instruction & 0x3F) {
    case Rtps: project(0, true, mode); break;
    case Rtpt:
        project(0, false, mode);
        project(1, false, mode);
        project(2, true, mode);
        break;
    case Nclip: normalClip(); break;
    case Op: outerProduct(mode); break;
    case Mvmva: multiplyVectorMatrixVectorAdd(instruction, mode); break;
    case Sqr:
        for (int j = 1; j <= 3; ++j)
            setMacAndIr(j, int64_t{g.ir[j]} * g.ir[j], mode, 0);
        break;
    case Dpcs: depthCueColour(g.rgbc, mode); break;
    case Dpct:
        for (int n = 0; n < 3; ++n)
            depthCueColour(g.rgb[0], mode);
        break;
    case Intpl: {
        const int64_t v[3] = {g.ir[1] * 4096, g.ir[2] * 4096, g.ir[3] * 4096};
        interpolate(v, mode);
        pushColour();
        break;
    }
    case Dcpl: depthCueLitColour(mode); break;
    case Cdp:
        colourLight(mode);
        depthCueLitColour(mode);
        break;
    case Cc:
        colourLight(mode);
        modulate(mode);
        pushColour();
        break;
    case Ncs:
        light(0, mode);
        pushColour();
        break;
    case Nct:
        for (int i = 0; i < 3; ++i) {
            light(i, mode);
            pushColour();
        }
        break;
    case Nccs:
        light(0, mode);
        modulate(mode);
        pushColour();
        break;
    case Ncct:
        for (int i = 0; i < 3; ++i) {
            light(i, mode);
            modulate(mode);
            pushColour();
        }
        break;
    case Ncds:
        light(0, mode);
        depthCueLitColour(mode);
        break;
    case Ncdt:
        for (int i = 0; i < 3; ++i) {
            light(i, mode);
            depthCueLitColour(mode);
        }
        break;
    case Avsz3: averageZ(g.zsf3, int64_t{g.sz[1]} + g.sz[2] + g.sz[3]); break;
    case Avsz4: averageZ(g.zsf4, int64_t{g.sz[0]} + g.sz[1] + g.sz[2] + g.sz[3]); break;
    case Gpf:
        for (int j = 1; j <= 3; ++j)
            setMacAndIr(j, int64_t{g.ir[0]} * g.ir[j], mode, mode.lo);
        pushColour();
        break;
    case Gpl:
        for (int j = 1; j <= 3; ++j)
            setMacAndIr(j,
                        add44(j, int64_t{g.mac[j]} * (int64_t{1} << mode.shift),
                              int64_t{g.ir[0]} * g.ir[j]),
                        mode, mode.lo);
        pushColour();
        break;
    default: break; // other function numbers only clear FLAG
    }
}
