/* The branch delay slot: the instruction after a taken branch or jump runs before the
   target, links point past the slot, and a branch inside a slot takes effect after the
   first target's instruction. */
#include "guest.inc"

    MAIN_BEGIN

    /* Taken branch: the slot runs, the instruction after it does not. */
    li      $s0, 0
    b       1f
    addiu   $s0, $s0, 1
    addiu   $s0, $s0, 0x10
1:  CHECK "taken branch: the delay slot runs once", 1, $s0

    /* Branch not taken: the slot and what follows both run, in order. */
    li      $s0, 0
    bne     $zero, $zero, 1f
    addiu   $s0, $s0, 1
    sll     $s0, $s0, 4
1:  CHECK "branch not taken: execution goes straight on", 0x10, $s0

    /* JAL links to the instruction after its slot. */
    li      $s0, 0
    jal     1f
    addiu   $s0, $s0, 1
2:  b       3f
    nop
1:  move    $s1, $ra
    jr      $ra
    addiu   $s0, $s0, 0x10
3:  la      $s2, 2b
    CHECK_REG "jal: ra points past the delay slot", $s2, $s1
    CHECK "jal: slot, subroutine and return run once each", 0x11, $s0

    /* JALR with another link register, and with the link register as target: the target
       is read before the link is written. */
    la      $t0, 1f
    li      $s0, 0
    jalr    $t3, $t0
    addiu   $s0, $s0, 1
2:  addiu   $s0, $s0, 0x10              /* skipped */
1:  la      $s2, 2b
    move    $s1, $t3
    CHECK_REG "jalr t3: links past the delay slot", $s2, $s1
    CHECK "jalr t3: jumps to the target after the slot", 1, $s0
    la      $t0, 1f
    .word   0x01004009                  /* jalr t0, t0 */
    nop
2:  b       3f
    li      $s0, 0
1:  li      $s0, 1
    move    $s1, $t0
3:  la      $s2, 2b
    CHECK "jalr t0, t0: jumps to the old t0", 1, $s0
    CHECK_REG "jalr t0, t0: t0 then holds the link", $s2, $s1

    /* A jump in a delay slot takes effect after the instruction at the first target. */
    li      $s0, 0
    b       1f
    j       2f
    addiu   $s0, $s0, 0x100             /* skipped */
1:  addiu   $s0, $s0, 1                 /* the delay slot of the jump */
    addiu   $s0, $s0, 0x10              /* skipped */
2:  CHECK "jump in a delay slot: first target runs one instruction", 1, $s0

    /* A relative branch in a delay slot counts its offset from the first target (its delay
       slot address). Encoded to land at 2f when counted from 1f. */
    li      $s0, 0
    b       1f
    .word   0x10000000 | ((2f - 1f) >> 2)   /* b with the offset from 1f to 2f */
    addiu   $s0, $s0, 0x100             /* skipped */
1:  addiu   $s0, $s0, 1                 /* the delay slot of the second branch */
    addiu   $s0, $s0, 0x10              /* skipped */
    addiu   $s0, $s0, 0x1000            /* where an offset from the branch itself lands */
2:  CHECK "branch in a delay slot: offset counted from the first target", 1, $s0

    /* JAL in a delay slot links to the first target + 4. */
    li      $s0, 0
    b       1f
    jal     2f
    nop
1:  addiu   $s0, $s0, 1                 /* the delay slot of the jal */
4:  b       3f
    nop
2:  move    $s1, $ra
    jr      $ra
    addiu   $s0, $s0, 0x10
3:  la      $s2, 4b
    CHECK_REG "jal in a delay slot: links to the first target + 4", $s2, $s1
    CHECK "jal in a delay slot: target slot, subroutine, return", 0x11, $s0

    /* BLTZAL and BGEZAL link whether or not they branch. */
    li      $t0, 1
    li      $s0, 0
    bltzal  $t0, 1f                     /* not taken */
    nop
2:  addiu   $s0, $s0, 1
1:  la      $s2, 2b
    move    $s1, $ra
    CHECK_REG "bltzal not taken: links anyway", $s2, $s1
    CHECK "bltzal not taken: falls through", 1, $s0
    li      $t0, 0
    li      $s0, 0
    bgezal  $t0, 1f                     /* taken */
    nop
2:  addiu   $s0, $s0, 1
1:  la      $s2, 2b
    move    $s1, $ra
    CHECK_REG "bgezal taken: links past the slot", $s2, $s1
    CHECK "bgezal taken: branches", 0, $s0

    /* With rs = r31 the condition uses r31 before the link overwrites it (the link, a
       KSEG0 address, is negative). */
    li      $ra, 1
    li      $s0, 0
0:  .word   0x07F00000 | ((1f - 0b - 4) >> 2)  /* bltzal ra, 1f: 1 < 0 is false */
    nop
2:  addiu   $s0, $s0, 1
1:  la      $s2, 2b
    move    $s1, $ra
    CHECK "bltzal ra with ra = 1: does not branch", 1, $s0
    CHECK_REG "bltzal ra with ra = 1: links", $s2, $s1
    li      $ra, -1
    li      $s0, 0
0:  .word   0x07F00000 | ((1f - 0b - 4) >> 2)  /* bltzal ra, 1f: -1 < 0 */
    nop
2:  addiu   $s0, $s0, 1
1:  la      $s2, 2b
    move    $s1, $ra
    CHECK "bltzal ra with ra = -1: branches", 0, $s0
    CHECK_REG "bltzal ra with ra = -1: links", $s2, $s1
    MAIN_END
