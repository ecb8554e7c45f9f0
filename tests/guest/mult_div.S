/* Multiply and divide results in HI and LO, read back right after the operation (there is
   no interlock to wait for): signs, the 64-bit products and the divide edge cases. */
#include "guest.inc"

/* `instruction` on s0 and s1; then LO and HI are compared. */
.macro HI_LO name, a, b, lo, hi, instruction:vararg
    li      $s0, \a
    li      $s1, \b
    \instruction
    mflo    $s2
    mfhi    $s3
    CHECK "\name: lo", \lo, $s2
    CHECK "\name: hi", \hi, $s3
.endm

    MAIN_BEGIN
    HI_LO "mult -2 * 3", -2, 3, 0xFFFFFFFA, 0xFFFFFFFF, mult $s0, $s1
    HI_LO "mult 0x80000000 * 0x80000000", 0x80000000, 0x80000000, 0, 0x40000000, mult $s0, $s1
    HI_LO "multu 0xffffffff * 0xffffffff", -1, -1, 1, 0xFFFFFFFE, multu $s0, $s1

    HI_LO "div -7 / 2 rounds toward zero", -7, 2, -3, -1, div $zero, $s0, $s1
    HI_LO "div 7 / -2 rounds toward zero", 7, -2, -3, 1, div $zero, $s0, $s1
    HI_LO "div 0x80000000 / -1", 0x80000000, -1, 0x80000000, 0, div $zero, $s0, $s1
    HI_LO "div 5 / 0", 5, 0, 0xFFFFFFFF, 5, div $zero, $s0, $s1
    HI_LO "div -5 / 0", -5, 0, 1, -5, div $zero, $s0, $s1
    HI_LO "div 0 / 0", 0, 0, 0xFFFFFFFF, 0, div $zero, $s0, $s1
    HI_LO "divu 0xffffffff / 2", -1, 2, 0x7FFFFFFF, 1, divu $zero, $s0, $s1
    HI_LO "divu 7 / 0", 7, 0, 0xFFFFFFFF, 7, divu $zero, $s0, $s1
    HI_LO "divu 0x80000000 / 0", 0x80000000, 0, 0xFFFFFFFF, 0x80000000, divu $zero, $s0, $s1

    /* MTHI and MTLO set the registers the next MFHI and MFLO read. */
    li      $t0, 0x12345678
    li      $t1, 0x9ABCDEF0
    mthi    $t0
    mtlo    $t1
    mfhi    $s0
    mflo    $s1
    CHECK "mthi then mfhi", 0x12345678, $s0
    CHECK "mtlo then mflo", 0x9ABCDEF0, $s1
    MAIN_END
