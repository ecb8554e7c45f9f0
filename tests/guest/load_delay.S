/* The load delay slot: a loaded value reaches its register one instruction late, and the
   instruction in between decides what happens to it. */
#include "guest.inc"

    .data
    .balign 4
words:
    .word   0x11111111, 0x22222222, 0x44332211, 0xA1B2C3D4

    MAIN_BEGIN
    la      $s7, words

    /* The next instruction reads the old value, the one after it the loaded one. */
    li      $t0, 0x0BAD0BAD
    lw      $t0, 0($s7)
    move    $s0, $t0
    move    $s1, $t0
    CHECK "lw: next instruction sees the old value", 0x0BAD0BAD, $s0
    CHECK "lw: the one after sees the loaded value", 0x11111111, $s1

    /* A branch in the slot compares the old value too. */
    li      $t0, 0
    li      $s0, 0
    lw      $t0, 0($s7)
    bne     $t0, $zero, 1f
    nop
    li      $s0, 1
1:  CHECK "lw: a branch right after compares the old value", 1, $s0

    /* The instruction in the slot writes the register itself: its value wins for good. */
    li      $t0, 0x0BAD0BAD
    lw      $t0, 0($s7)
    addiu   $t0, $zero, 7
    move    $s0, $t0
    nop
    move    $s1, $t0
    CHECK "lw then addiu to the same register: addiu wins", 7, $s0
    CHECK "lw then addiu to the same register: the load never lands", 7, $s1

    /* Two loads of one register in a row: the first value is dropped, the second lands one
       instruction after the second load. */
    li      $t0, 0x0BAD0BAD
    lw      $t0, 0($s7)
    lw      $t0, 4($s7)
    move    $s0, $t0
    move    $s1, $t0
    CHECK "two lw in a row: the first value never lands", 0x0BAD0BAD, $s0
    CHECK "two lw in a row: the second lands after the slot", 0x22222222, $s1

    /* Two loads of different registers in a row: both land. */
    li      $t0, 0x0BAD0BAD
    li      $t1, 0x0BAD0BAD
    lw      $t0, 0($s7)
    lw      $t1, 4($s7)
    move    $s0, $t0
    move    $s1, $t1
    CHECK "lw t0 then lw t1: t0 lands during the second load", 0x11111111, $s0
    CHECK "lw t0 then lw t1: t1 lands one instruction later", 0x22222222, $s1

    /* LWL and LWR right after LW of the same register merge with the value in flight. */
    li      $t0, 0x0BAD0BAD
    lw      $t0, 12($s7)                /* 0xA1B2C3D4 in flight */
    lwl     $t0, 9($s7)                 /* word 0x44332211, byte 1: high half from memory */
    nop
    move    $s0, $t0
    CHECK "lw then lwl: merges with the value in flight", 0x2211C3D4, $s0
    li      $t0, 0x0BAD0BAD
    lw      $t0, 12($s7)
    lwr     $t0, 10($s7)                /* byte 2: low half from memory */
    nop
    move    $s0, $t0
    CHECK "lw then lwr: merges with the value in flight", 0xA1B24433, $s0

    /* MFC0 is a delayed load as well (register 15, the processor id, reads 2). */
    li      $t0, 0x0BAD0BAD
    mfc0    $t0, C0_PRID
    move    $s0, $t0
    move    $s1, $t0
    CHECK "mfc0: next instruction sees the old value", 0x0BAD0BAD, $s0
    CHECK "mfc0: the one after sees the processor id", 2, $s1
    MAIN_END
