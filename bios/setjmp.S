/* A(13h) setjmp and A(14h) longjmp. The record is the one HookEntryInt takes too:
   +00 ra, +04 sp, +08 fp, +0C..+2B s0-s7, +2C gp. */
    .set noreorder
    .text

/* setjmp(a0 = record): saves the callee-saved state and returns 0. */
    .globl setjmp
    .type setjmp, @function
setjmp:
    sw      $ra, 0x00($a0)
    sw      $sp, 0x04($a0)
    sw      $fp, 0x08($a0)
    sw      $s0, 0x0C($a0)
    sw      $s1, 0x10($a0)
    sw      $s2, 0x14($a0)
    sw      $s3, 0x18($a0)
    sw      $s4, 0x1C($a0)
    sw      $s5, 0x20($a0)
    sw      $s6, 0x24($a0)
    sw      $s7, 0x28($a0)
    sw      $gp, 0x2C($a0)
    jr      $ra
    move    $v0, $zero

/* longjmp(a0 = record, a1 = value): setjmp returns again, with the value. A value of 0
   stays 0, as on the original. */
    .globl longjmp
    .type longjmp, @function
longjmp:
    lw      $ra, 0x00($a0)
    lw      $sp, 0x04($a0)
    lw      $fp, 0x08($a0)
    lw      $s0, 0x0C($a0)
    lw      $s1, 0x10($a0)
    lw      $s2, 0x14($a0)
    lw      $s3, 0x18($a0)
    lw      $s4, 0x1C($a0)
    lw      $s5, 0x20($a0)
    lw      $s6, 0x24($a0)
    lw      $s7, 0x28($a0)
    lw      $gp, 0x2C($a0)
    jr      $ra
    move    $v0, $a1
