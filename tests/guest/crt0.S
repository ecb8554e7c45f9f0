/* Entry of every guest test program: records the state the BIOS (or Exec) handed over,
   runs main and prints the closing "N passed, N failed" line. */
#include "guest.inc"

    .section .text.start, "ax"
    .globl _start
_start:
    lui     $t9, %hi(entry_state)
    addiu   $t9, $t9, %lo(entry_state)
    sw      $sp, ENTRY_SP($t9)
    sw      $fp, ENTRY_FP($t9)
    sw      $a0, ENTRY_A0($t9)
    sw      $a1, ENTRY_A1($t9)
    mfc0    $t0, C0_SR
    nop
    sw      $t0, ENTRY_SR($t9)
    sw      $ra, ENTRY_RA($t9)
    sw      $s0, ENTRY_S0 + 0($t9)
    sw      $s1, ENTRY_S0 + 4($t9)
    sw      $s2, ENTRY_S0 + 8($t9)
    sw      $s3, ENTRY_S0 + 12($t9)
    sw      $s4, ENTRY_S0 + 16($t9)
    sw      $s5, ENTRY_S0 + 20($t9)
    sw      $s6, ENTRY_S0 + 24($t9)
    sw      $s7, ENTRY_S0 + 28($t9)
    jal     main
    nop
    j       finish
    nop

    .bss
    .balign 4
    .globl entry_state
entry_state:
    .space  ENTRY_STATE_SIZE
