/* Faults that stop an instruction: signed overflow in ADD, ADDI and SUB, misaligned
   loads, stores and fetches. The faulting instruction changes nothing: its destination
   register and memory keep their values. With the cache isolated (SR bit 16) stores are
   dropped without any check. */
#include "guest.inc"

    .data
    .balign 4
target_word:
    .word   0x5EED5EED, 0x5EED5EED

    .text
/* `instruction` computes into s2 from s0 and s1 (or an immediate) and must overflow. */
.macro OVERFLOWS name, a, b, instruction:vararg
    li      $s0, \a
    li      $s1, \b
    li      $s2, 0x0BAD0BAD
    EXPECT_EXCEPTION .Lresume\@
.Lfault\@:
    \instruction
    nop
.Lresume\@:
    CHECK_EXCEPTION "\name", EXC_OV, 0, .Lfault\@
    CHECK "\name: destination unchanged", 0x0BAD0BAD, $s2
.endm

/* The same operation without overflow writes its result and raises nothing. */
.macro NO_OVERFLOW name, a, b, result, instruction:vararg
    li      $s0, \a
    li      $s1, \b
    \instruction
    CHECK "\name", \result, $s2
.endm

/* `instruction` s2, offset(s7) must raise exception `code` with BADVADDR = s7 + offset. */
.macro MISALIGNED name, code, offset, instruction
    EXPECT_EXCEPTION .Lresume\@
.Lfault\@:
    \instruction $s2, \offset($s7)
    nop
.Lresume\@:
    nop
    CHECK_EXCEPTION "\name", \code, 0, .Lfault\@
    LOAD_WORD $s3, exception_state + EXCEPTION_BADVADDR
    subu    $s3, $s3, $s7
    CHECK "\name: BADVADDR", \offset, $s3
.endm

/* A load that must raise AdEL; its target keeps its value. */
.macro MISALIGNED_LOAD name, offset, instruction
    li      $s2, 0x0BAD0BAD
    MISALIGNED "\name", EXC_ADEL, \offset, \instruction
    CHECK "\name: target register unchanged", 0x0BAD0BAD, $s2
.endm

/* A store that must raise AdES and leave memory alone. */
.macro MISALIGNED_STORE name, offset, instruction
    li      $s2, 0x12345678
    MISALIGNED "\name", EXC_ADES, \offset, \instruction
    lw      $s4, 0($s7)
    nop
    CHECK "\name: memory unchanged", 0x5EED5EED, $s4
.endm

    MAIN_BEGIN
    la      $a0, record_exception
    jal     install_exception_handler
    nop

    OVERFLOWS "add 0x7fffffff + 1", 0x7FFFFFFF, 1, add $s2, $s0, $s1
    OVERFLOWS "add 0x80000000 + 0x80000000", 0x80000000, 0x80000000, add $s2, $s0, $s1
    OVERFLOWS "addi 0x80000000 + -1", 0x80000000, 0, addi $s2, $s0, -1
    OVERFLOWS "sub 0x80000000 - 1", 0x80000000, 1, sub $s2, $s0, $s1
    OVERFLOWS "sub 0 - 0x80000000", 0, 0x80000000, sub $s2, $s0, $s1
    NO_OVERFLOW "add -1 + -1 does not overflow", -1, -1, -2, add $s2, $s0, $s1
    NO_OVERFLOW "sub -1 - 0x80000000 does not overflow", -1, 0x80000000, 0x7FFFFFFF, sub $s2, $s0, $s1
    NO_OVERFLOW "addiu wraps without a trap", 0x7FFFFFFF, 0, 0x80000000, addiu $s2, $s0, 1

    la      $s7, target_word
    MISALIGNED_LOAD "lw at +2", 2, lw
    MISALIGNED_LOAD "lw at +1", 1, lw
    MISALIGNED_LOAD "lh at +1", 1, lh
    MISALIGNED_LOAD "lhu at +3", 3, lhu
    MISALIGNED_STORE "sw at +3", 3, sw
    MISALIGNED_STORE "sh at +1", 1, sh

    /* JR to an address ending in 2: the delay slot runs, then the fetch at the target
       faults with EPC = BADVADDR = the target and BD clear. */
    li      $s0, 0
    EXPECT_EXCEPTION 1f
    la      $t0, 2f + 2
    jr      $t0
    addiu   $s0, $s0, 1
2:  nop
    nop
1:  CHECK_EXCEPTION "jr to an address ending in 2", EXC_ADEL, 0, 2b + 2
    LOAD_WORD $s1, exception_state + EXCEPTION_BADVADDR
    la      $s2, 2b + 2
    CHECK_REG "jr to an address ending in 2: BADVADDR", $s2, $s1
    CHECK "jr to an address ending in 2: the delay slot ran", 1, $s0

    /* Cache isolated: stores of every width are dropped, misaligned ones without a
       fault (which would end the program as unexpected); loads still read memory. */
    li      $t0, SR_PROGRAM | SR_ISOLATE_CACHE
    li      $t1, 0xFFFFFFFF
    mtc0    $t0, C0_SR
    nop
    sw      $t1, 0($s7)
    sh      $t1, 4($s7)
    sb      $t1, 5($s7)
    swl     $t1, 6($s7)
    swr     $t1, 7($s7)
    sw      $t1, 2($s7)                 /* misaligned: no address error either */
    lw      $s2, 0($s7)
    li      $t0, SR_PROGRAM
    mtc0    $t0, C0_SR
    lw      $s0, 0($s7)
    lw      $s1, 4($s7)
    CHECK "isolated cache: word stores dropped", 0x5EED5EED, $s0
    CHECK "isolated cache: byte, halfword and merging stores dropped", 0x5EED5EED, $s1
    CHECK "isolated cache: loads still read memory", 0x5EED5EED, $s2
    MAIN_END
