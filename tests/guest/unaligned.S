/* LWL, LWR, SWL and SWR at the four byte offsets, and the pairs that move an unaligned
   word. Memory holds 0x44332211 (bytes 11 22 33 44) then 0x88776655; the register
   0xAABBCCDD. */
#include "guest.inc"

    .data
    .balign 4
memory:
    .word   0, 0

    .text
/* memory = 0x44332211, 0x88776655 */
.macro RESET_MEMORY
    li      $t0, 0x44332211
    sw      $t0, 0($s7)
    li      $t0, 0x88776655
    sw      $t0, 4($s7)
.endm

.macro LOAD_CASE instruction, offset, expected
    li      $s0, 0xAABBCCDD
    \instruction $s0, \offset($s7)
    nop
    CHECK "\instruction at byte \offset", \expected, $s0
.endm

.macro STORE_CASE instruction, offset, expected
    RESET_MEMORY
    li      $t0, 0xAABBCCDD
    \instruction $t0, \offset($s7)
    lw      $s0, 0($s7)
    nop
    CHECK "\instruction at byte \offset", \expected, $s0
.endm

    MAIN_BEGIN
    la      $s7, memory
    RESET_MEMORY

    LOAD_CASE lwl, 0, 0x11BBCCDD
    LOAD_CASE lwl, 1, 0x2211CCDD
    LOAD_CASE lwl, 2, 0x332211DD
    LOAD_CASE lwl, 3, 0x44332211
    LOAD_CASE lwr, 0, 0x44332211
    LOAD_CASE lwr, 1, 0xAA443322
    LOAD_CASE lwr, 2, 0xAABB4433
    LOAD_CASE lwr, 3, 0xAABBCC44

    STORE_CASE swl, 0, 0x443322AA
    STORE_CASE swl, 1, 0x4433AABB
    STORE_CASE swl, 2, 0x44AABBCC
    STORE_CASE swl, 3, 0xAABBCCDD
    STORE_CASE swr, 0, 0xAABBCCDD
    STORE_CASE swr, 1, 0xBBCCDD11
    STORE_CASE swr, 2, 0xCCDD2211
    STORE_CASE swr, 3, 0xDD332211

    /* The unaligned word at byte 1: LWR then LWL, back to back (the second merges with
       the first's value in flight). */
    RESET_MEMORY
    li      $s0, 0x0BAD0BAD
    lwr     $s0, 1($s7)
    lwl     $s0, 4($s7)
    nop
    CHECK "lwr + lwl: the word at byte 1", 0x55443322, $s0

    /* SWR then SWL store 0xAABBCCDD at byte 1. */
    li      $t0, 0xAABBCCDD
    swr     $t0, 1($s7)
    swl     $t0, 4($s7)
    lw      $s0, 0($s7)
    lw      $s1, 4($s7)
    nop
    CHECK "swr + swl at byte 1: first word", 0xBBCCDD11, $s0
    CHECK "swr + swl at byte 1: second word", 0x887766AA, $s1
    MAIN_END
