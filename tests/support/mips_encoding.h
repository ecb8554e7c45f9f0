#pragma once
#include <cstdint>

// Encoders for the MIPS I instruction forms that tests and benchmarks place in RAM.
namespace mips {
constexpr uint32_t special(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd,
                           uint32_t shamt = 0) {
    // Opcode bits 26-31 stay 0, so funct alone selects the operation; no field is masked.
    return (rs << 21) | (rt << 16) | (rd << 11) | (shamt << 6) | funct;
}
constexpr uint32_t immediate(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    // Only imm is masked, so a negative offset such as -4 passed as uint32_t encodes as 0xFFFC.
    return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) {
    return immediate(0x09, rs, rt, imm);
}
constexpr uint32_t andi(uint32_t rt, uint32_t rs, uint32_t imm) {
    return immediate(0x0C, rs, rt, imm);
}
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) {
    return immediate(0x0D, rs, rt, imm);
}
constexpr uint32_t lui(uint32_t rt, uint32_t imm) {
    return immediate(0x0F, 0, rt, imm);
}
constexpr uint32_t lw(uint32_t rt, uint32_t rs, uint32_t imm) {
    return immediate(0x23, rs, rt, imm);
}
constexpr uint32_t lbu(uint32_t rt, uint32_t rs, uint32_t imm) {
    return immediate(0x24, rs, rt, imm);
}
constexpr uint32_t lhu(uint32_t rt, uint32_t rs, uint32_t imm) {
    return immediate(0x25, rs, rt, imm);
}
constexpr uint32_t sb(uint32_t rt, uint32_t rs, uint32_t imm) {
    return immediate(0x28, rs, rt, imm);
}
constexpr uint32_t sh(uint32_t rt, uint32_t rs, uint32_t imm) {
    return immediate(0x29, rs, rt, imm);
}
constexpr uint32_t sw(uint32_t rt, uint32_t rs, uint32_t imm) {
    return immediate(0x2B, rs, rt, imm);
}
constexpr uint32_t beq(uint32_t rs, uint32_t rt, uint32_t offset) {
    // The offset is passed through unchanged; MIPS counts it in instruction words from the delay
    // slot.
    return immediate(0x04, rs, rt, offset);
}
constexpr uint32_t bne(uint32_t rs, uint32_t rt, uint32_t offset) {
    return immediate(0x05, rs, rt, offset);
}
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd) {
    // An rs field of 4 selects MTC0; MFC0 below leaves it 0.
    return (0x10u << 26) | (4u << 21) | (rt << 16) | (rd << 11);
}
constexpr uint32_t mfc0(uint32_t rt, uint32_t rd) {
    return (0x10u << 26) | (rt << 16) | (rd << 11);
}
// COP0 with 16 in the rs field, which sets bit 25, and funct 0x10.
constexpr uint32_t Rfe = (0x10u << 26) | (16u << 21) | 0x10;
constexpr uint32_t Nop = 0;
} // namespace mips
