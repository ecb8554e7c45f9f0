/* Interrupt entry for the C guest programs: install_exception_handler(irq_entry) sends the
   exception vector here. An interrupt saves every register that C code may change, calls
   the program's handle_interrupt() and returns to EPC (the branch again when the interrupt
   came in a delay slot). Any other exception goes to record_exception, which reports it as
   unexpected. */
#include "guest.inc"

/* at, v0-v1, a0-a3, t0-t9, ra, hi and lo, above the 16 bytes of argument space. */
#define SAVED_REGISTERS 20
#define FRAME (16 + 4 * SAVED_REGISTERS)

    .text
    .globl irq_entry
irq_entry:
    mfc0    $k0, C0_CAUSE
    nop
    andi    $k0, $k0, 0x7C
    bne     $k0, $zero, record_exception
    nop
    addiu   $sp, $sp, -FRAME
    sw      $at, 16($sp)
    sw      $v0, 20($sp)
    sw      $v1, 24($sp)
    sw      $a0, 28($sp)
    sw      $a1, 32($sp)
    sw      $a2, 36($sp)
    sw      $a3, 40($sp)
    sw      $t0, 44($sp)
    sw      $t1, 48($sp)
    sw      $t2, 52($sp)
    sw      $t3, 56($sp)
    sw      $t4, 60($sp)
    sw      $t5, 64($sp)
    sw      $t6, 68($sp)
    sw      $t7, 72($sp)
    sw      $t8, 76($sp)
    sw      $t9, 80($sp)
    sw      $ra, 84($sp)
    mfhi    $t0
    mflo    $t1
    sw      $t0, 88($sp)
    sw      $t1, 92($sp)

    jal     handle_interrupt
    nop

    lw      $t0, 88($sp)
    lw      $t1, 92($sp)
    nop
    mthi    $t0
    mtlo    $t1
    lw      $at, 16($sp)
    lw      $v0, 20($sp)
    lw      $v1, 24($sp)
    lw      $a0, 28($sp)
    lw      $a1, 32($sp)
    lw      $a2, 36($sp)
    lw      $a3, 40($sp)
    lw      $t0, 44($sp)
    lw      $t1, 48($sp)
    lw      $t2, 52($sp)
    lw      $t3, 56($sp)
    lw      $t4, 60($sp)
    lw      $t5, 64($sp)
    lw      $t6, 68($sp)
    lw      $t7, 72($sp)
    lw      $t8, 76($sp)
    lw      $t9, 80($sp)
    lw      $ra, 84($sp)
    addiu   $sp, $sp, FRAME
    mfc0    $k0, C0_EPC
    nop
    jr      $k0
    rfe
