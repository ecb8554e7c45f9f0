/* Instruction costs read back through root counter 2 counting plain CPU cycles. The
   store that clears the counter is part of the count; the load that reads it is not (it
   reads the count before its own cycle). A multiply costs 7, a divide 35, a GTE command
   9, everything else 1. */
#include "guest.inc"

/* Clears the counter (s7 = I/O base), runs the body, reads the counter into s0. */
.macro CYCLES_BEGIN
    sw      $zero, TIMER_COUNT(2)($s7)
.endm

.macro CYCLES_END name, expected
    lw      $s0, TIMER_COUNT(2)($s7)
    nop
    CHECK "\name", \expected, $s0
.endm

    .data
    .balign 4
scratch:
    .word   0

    MAIN_BEGIN
    lui     $s7, IO_BASE
    sw      $zero, TIMER_MODE(2)($s7)   /* free-running, CPU clock, no interrupt */
    la      $s6, scratch
    li      $t3, 7
    li      $t4, 3

    CYCLES_BEGIN
    CYCLES_END "store to the counter alone", 1

    CYCLES_BEGIN
    nop
    CYCLES_END "one nop", 2

    CYCLES_BEGIN
    addu    $t0, $t3, $t4
    lw      $t0, 0($s6)
    sw      $t0, 0($s6)
    CYCLES_END "alu, load and store: one cycle each", 4

    CYCLES_BEGIN
    b       1f
    nop
1:  CYCLES_END "taken branch and its delay slot", 3

    CYCLES_BEGIN
    mult    $t3, $t4
    CYCLES_END "mult", 8

    CYCLES_BEGIN
    multu   $t3, $t4
    CYCLES_END "multu", 8

    CYCLES_BEGIN
    div     $zero, $t3, $t4
    CYCLES_END "div", 36

    CYCLES_BEGIN
    divu    $zero, $t3, $t4
    CYCLES_END "divu", 36

    CYCLES_BEGIN
    div     $zero, $t3, $zero
    CYCLES_END "div by zero", 36

    CYCLES_BEGIN
    .word   0x4A180001                  /* GTE RTPS */
    CYCLES_END "gte command", 10

    CYCLES_BEGIN
    .word   0x4A00003F                  /* a GTE command with an unused function number */
    CYCLES_END "gte command with an unused function", 10

    CYCLES_BEGIN
    mtc2    $zero, $0
    CYCLES_END "mtc2 (not a command)", 2
    MAIN_END
