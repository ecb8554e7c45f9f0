#pragma once
#include <cstdint>

// Geometry transformation engine (coprocessor 2): its whole state is its register file.
// The default member initializers are the reset values. Matrices are row-major
// (M11, M12, M13, M21 ... M33).
struct Gte {
    int16_t v[3][3] = {};   // V0, V1, V2: X, Y, Z
    uint8_t rgbc[4] = {};   // R, G, B, code
    uint16_t otz = 0;       // ordering-table depth
    int16_t ir[4] = {};     // IR0 (interpolation factor), IR1-IR3
    int16_t sxy[3][2] = {}; // screen FIFO SXY0 (oldest) ... SXY2 (newest): X, Y
    uint16_t sz[4] = {};    // depth FIFO SZ0 (oldest) ... SZ3 (newest)
    uint8_t rgb[3][4] = {}; // colour FIFO RGB0 (oldest) ... RGB2 (newest): R, G, B, code
    uint32_t res1 = 0;      // stored and read back, nothing else
    int32_t mac[4] = {};    // MAC0 (scalar), MAC1-MAC3
    uint32_t lzcs = 0;      // leading-bit count source
    uint32_t lzcr = 32;     // leading-bit count of LZCS = 0
    int16_t rt[9] = {};     // rotation matrix
    int32_t tr[3] = {};     // translation TRX, TRY, TRZ
    int16_t l[9] = {};      // light direction matrix
    int32_t bk[3] = {};     // background colour RBK, GBK, BBK
    int16_t lc[9] = {};     // light colour matrix (LR1 LR2 LR3 / LG1 ... / LB1 ...)
    int32_t fc[3] = {};     // far colour RFC, GFC, BFC
    int32_t ofx = 0;        // screen offset X, 16.16
    int32_t ofy = 0;        // screen offset Y, 16.16
    uint16_t h = 0;         // projection plane distance
    int16_t dqa = 0;        // depth-cue coefficient
    int32_t dqb = 0;        // depth-cue offset
    int16_t zsf3 = 0;       // average-Z scale factors
    int16_t zsf4 = 0;
    uint32_t flag = 0; // FLAG bits 12-30 of the last command; bit 31 is derived on read
};

// index 0-31: data registers (MFC2, MTC2, LWC2, SWC2), 32-63: control registers 0-31
// (CFC2, CTC2).
uint32_t gteReadRegister(uint32_t index);
void gteWriteRegister(uint32_t index, uint32_t value);
// Runs a COP2 command word (bit 25 set) to completion.
void gteCommand(uint32_t instruction);
