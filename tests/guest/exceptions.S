/* Exception entry and return: EPC, CAUSE code and BD, the SR mode stack pushed on entry
   and popped by RFE, and the COP0 registers as a program reads and writes them. */
#include "guest.inc"

/* An instruction that must raise exception `code` with EPC on itself and BD clear. */
.macro RAISES name, code, instruction:vararg
    EXPECT_EXCEPTION .Lresume\@
.Lfault\@:
    \instruction
    nop
.Lresume\@:
    CHECK_EXCEPTION "\name", \code, 0, .Lfault\@
.endm

    MAIN_BEGIN
    la      $a0, record_exception
    jal     install_exception_handler
    nop

    /* SYSCALL after a branch that is not taken is an ordinary instruction: BD clear. */
    EXPECT_EXCEPTION 1f
    bne     $zero, $zero, 1f
    nop
2:  syscall
    nop
1:  CHECK_EXCEPTION "syscall after a branch not taken", EXC_SYS, 0, 2b

    /* SYSCALL in the delay slot of a taken branch: EPC on the branch, BD set. */
    EXPECT_EXCEPTION 1f
2:  b       3f
    syscall
3:  nop
1:  CHECK_EXCEPTION "syscall in a delay slot", EXC_SYS, 1, 2b

    /* The same in the delay slot of a jump register. */
    la      $t0, 3f
    EXPECT_EXCEPTION 1f
2:  jr      $t0
    break
3:  nop
1:  CHECK_EXCEPTION "break in the delay slot of jr", EXC_BP, 1, 2b

    RAISES "break", EXC_BP, break
    RAISES "lwc3: reserved instruction", EXC_RI, .word 0xCC000000
    RAISES "special function 0x01: reserved instruction", EXC_RI, .word 0x00000001
    RAISES "cop0 rs = 1: reserved instruction", EXC_RI, .word 0x40200000
    RAISES "cop1: coprocessor unusable", EXC_CPU, .word 0x44000000
    RAISES "cop3: coprocessor unusable", EXC_CPU, .word 0x4C000000

    /* Mode stack: entry shifts bits 0-3 into 2-5 and clears 0-1; RFE shifts 2-5 back
       into 0-3 and keeps 4-5. KUo IEo KUp IEp KUc IEc: 10 01 01 before the exception,
       01 01 00 in the handler, 01 01 01 after its RFE. */
    EXPECT_EXCEPTION 1f
    li      $t0, 0x40000025
    mtc0    $t0, C0_SR
2:  syscall
    nop
1:  mfc0    $s1, C0_SR
    li      $t0, SR_PROGRAM
    mtc0    $t0, C0_SR
    LOAD_WORD $s0, exception_state + EXCEPTION_SR
    andi    $s0, $s0, 0x3F
    andi    $s1, $s1, 0x3F
    CHECK "exception entry pushes the mode stack", 0x14, $s0
    CHECK "rfe pops it and keeps bits 4-5", 0x15, $s1
    CHECK_EXCEPTION "syscall with the mode stack set", EXC_SYS, 0, 2b

    /* RFE on its own, outside any handler. */
    li      $t0, 0x40000034
    mtc0    $t0, C0_SR
    nop
    rfe
    mfc0    $s0, C0_SR
    li      $t0, SR_PROGRAM
    mtc0    $t0, C0_SR
    CHECK "rfe: bits 0-3 from bits 2-5, bits 4-5 kept", 0x4000003D, $s0

    /* COP0 registers as read and written by MFC0 and MTC0. */
    mfc0    $s0, C0_PRID
    mfc0    $s1, $7
    nop
    CHECK "mfc0 register 15 reads 2", 2, $s0
    CHECK "mfc0 register 7 reads 0", 0, $s1
    mfc0    $s2, C0_CAUSE
    li      $t0, 0xFFFFFFFF
    mtc0    $t0, C0_CAUSE               /* IEc is set, but IM bits 8-9 are clear */
    mfc0    $s3, C0_CAUSE
    mtc0    $zero, C0_CAUSE
    mfc0    $s4, C0_CAUSE
    nop
    li      $t0, ~0x300
    and     $s2, $s2, $t0               /* CAUSE from the last exception, bits 8-9 clear */
    ori     $s0, $s2, 0x300
    CHECK_REG "mtc0 CAUSE sets only bits 8-9", $s0, $s3
    CHECK_REG "mtc0 CAUSE clears only bits 8-9", $s2, $s4

    /* A software interrupt (CAUSE bit 8) with SR bits 0 and 8 set is taken before the
       next instruction. */
    li      $t0, 0x40000000
    mtc0    $t0, C0_SR
    li      $t0, 0x100
    mtc0    $t0, C0_CAUSE
    EXPECT_EXCEPTION 1f
    li      $t0, 0x40000101
    mtc0    $t0, C0_SR
2:  nop
    nop
1:  li      $t0, SR_PROGRAM
    mtc0    $t0, C0_SR
    LOAD_WORD $s0, exception_state + EXCEPTION_CAUSE
    andi    $s0, $s0, 0x300
    CHECK "software interrupt: CAUSE bit 8 seen by the handler", 0x100, $s0
    CHECK_EXCEPTION "software interrupt", EXC_INT, 0, 2b
    MAIN_END
