/* A(43h) Exec(header, a0, a1): starts a loaded executable. The caller's sp, fp, gp, ra
   and s0 go to the header's save area; the BSS is cleared word by word; sp and fp become
   stack base + offset when the base is not 0; gp is the header's; the program gets a0
   and a1 from the arguments. When it returns, the saved registers come back and Exec
   returns 1. */
#include "regs.h"

#define HEADER_PC 0x00
#define HEADER_GP 0x04
#define HEADER_BSS_ADDRESS 0x18
#define HEADER_BSS_SIZE 0x1C
#define HEADER_STACK_BASE 0x20
#define HEADER_STACK_OFFSET 0x24
#define SAVED_SP 0x28
#define SAVED_FP 0x2C
#define SAVED_GP 0x30
#define SAVED_RA 0x34
#define SAVED_S0 0x38

    .set noreorder
    .text
    .globl Exec
Exec:
    sw      $sp, SAVED_SP($a0)
    sw      $fp, SAVED_FP($a0)
    sw      $gp, SAVED_GP($a0)
    sw      $ra, SAVED_RA($a0)
    sw      $s0, SAVED_S0($a0)
    move    $s0, $a0                    /* the program keeps s0 for us */

    lw      $t0, HEADER_BSS_ADDRESS($s0)
    lw      $t1, HEADER_BSS_SIZE($s0)
    li      $t2, -4
    and     $t1, $t1, $t2
    beq     $t1, $zero, stack
    addu    $t1, $t0, $t1
clear_bss:
    sw      $zero, 0($t0)
    addiu   $t0, $t0, 4
    bne     $t0, $t1, clear_bss
    nop

stack:
    lw      $t0, HEADER_STACK_BASE($s0)
    lw      $t1, HEADER_STACK_OFFSET($s0)
    beq     $t0, $zero, start
    addu    $t0, $t0, $t1
    move    $sp, $t0
    move    $fp, $t0

start:
    lw      $gp, HEADER_GP($s0)
    lw      $t0, HEADER_PC($s0)
    move    $a0, $a1
    jalr    $t0
    move    $a1, $a2

    move    $a0, $s0
    lw      $sp, SAVED_SP($a0)
    lw      $fp, SAVED_FP($a0)
    lw      $gp, SAVED_GP($a0)
    lw      $ra, SAVED_RA($a0)
    lw      $s0, SAVED_S0($a0)
    jr      $ra
    li      $v0, 1
