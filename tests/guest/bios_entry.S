/* What the BIOS hands to a program at the shell entry, and the kernel's outer layer: the
   exception vector and the low-RAM words games read, dispatchers that return 0 for a
   function number with no function, and a SYSCALL that returns to the next instruction,
   all without touching the caller's registers. */
#include "guest.inc"

/* Loads the registers a call must keep with distinct patterns. */
.macro FILL_PRESERVED
    li      $a0, 0xA0A0A0A0
    li      $a1, 0xA1A1A1A1
    li      $a2, 0xA2A2A2A2
    li      $a3, 0xA3A3A3A3
    li      $s0, 0x50505050
    li      $s1, 0x51515151
    li      $s2, 0x52525252
    li      $s3, 0x53535353
    li      $s4, 0x54545454
    li      $s5, 0x55555555
    li      $s6, 0x56565656
    li      $gp, 0x1C1C1C1C
    li      $k1, 0x1B1B1B1B
.endm

/* t8 = OR of every preserved register XOR its pattern: 0 when all of them survived.
   sp and fp are kept by the caller in s7 and compared too. */
.macro DIFF_PRESERVED
    li      $t0, 0xA0A0A0A0
    xor     $t8, $a0, $t0
    li      $t0, 0xA1A1A1A1
    xor     $t0, $a1, $t0
    or      $t8, $t8, $t0
    li      $t0, 0xA2A2A2A2
    xor     $t0, $a2, $t0
    or      $t8, $t8, $t0
    li      $t0, 0xA3A3A3A3
    xor     $t0, $a3, $t0
    or      $t8, $t8, $t0
    li      $t0, 0x50505050
    xor     $t0, $s0, $t0
    or      $t8, $t8, $t0
    li      $t0, 0x51515151
    xor     $t0, $s1, $t0
    or      $t8, $t8, $t0
    li      $t0, 0x52525252
    xor     $t0, $s2, $t0
    or      $t8, $t8, $t0
    li      $t0, 0x53535353
    xor     $t0, $s3, $t0
    or      $t8, $t8, $t0
    li      $t0, 0x54545454
    xor     $t0, $s4, $t0
    or      $t8, $t8, $t0
    li      $t0, 0x55555555
    xor     $t0, $s5, $t0
    or      $t8, $t8, $t0
    li      $t0, 0x56565656
    xor     $t0, $s6, $t0
    or      $t8, $t8, $t0
    li      $t0, 0x1C1C1C1C
    xor     $t0, $gp, $t0
    or      $t8, $t8, $t0
    li      $t0, 0x1B1B1B1B
    xor     $t0, $k1, $t0
    or      $t8, $t8, $t0
    xor     $t0, $sp, $s7
    or      $t8, $t8, $t0
    xor     $t0, $fp, $s7
    or      $t8, $t8, $t0
.endm

/* Calls dispatcher `entry` with function number `function` the way games do (jalr
   through t2, number in the delay slot). s0 = v0, s1 = the register difference. */
.macro CALL_DISPATCHER entry, function
    move    $s7, $sp
    move    $fp, $sp
    FILL_PRESERVED
    li      $v0, 0x0BADBAD0
    li      $t2, \entry
    jalr    $t2
    li      $t1, \function
    DIFF_PRESERVED
    move    $s0, $v0
    move    $s1, $t8
.endm

.macro DISPATCHER_CASE entry, function
    CALL_DISPATCHER \entry, \function
    CHECK "dispatcher \entry, function \function: returns 0", 0, $s0
    CHECK "dispatcher \entry, function \function: keeps the caller's registers", 0, $s1
.endm

/* A SYSCALL through the kernel's handler: execution goes on after the instruction. */
.macro TRAP_CASE name, instruction
    move    $s7, $sp
    move    $fp, $sp
    FILL_PRESERVED
    li      $t7, 0
    \instruction
    addiu   $t7, $t7, 1                 /* runs once: the trap returned to the next one */
    DIFF_PRESERVED
    move    $s0, $t7
    move    $s1, $t8
    CHECK "\name returns to the next instruction", 1, $s0
    CHECK "\name keeps the program's registers", 0, $s1
.endm

/* The word at a fixed kernel address. */
.macro LOW_RAM_WORD name, address, expected
    li      $t0, \address
    lw      $s0, 0($t0)
    nop
    CHECK "\name", \expected, $s0
.endm

    MAIN_BEGIN
    la      $s6, entry_state
    lw      $s0, ENTRY_SP($s6)
    lw      $s1, ENTRY_FP($s6)
    lw      $s2, ENTRY_SR($s6)
    lw      $s3, ENTRY_A0($s6)
    lw      $s4, ENTRY_A1($s6)
    CHECK "entry: sp is the user stack", 0x801FFF00, $s0
    CHECK "entry: fp equals sp", 0x801FFF00, $s1
    CHECK "entry: SR has COP2, IM bit 10 and IEc", SR_PROGRAM, $s2
    CHECK "entry: a0 = 1 as on a boot", 1, $s3
    CHECK "entry: a1 = 0", 0, $s4
    lui     $t0, IO_BASE
    lw      $s0, I_MASK($t0)
    nop
    CHECK "entry: I_MASK is 0", 0, $s0

    LOW_RAM_WORD "vector word 0: lui k0, 0", 0x80000080, 0x3C1A0000
    LOW_RAM_WORD "vector word 1: addiu k0, k0, 0xC80", 0x80000084, 0x275A0C80
    LOW_RAM_WORD "vector word 2: jr k0", 0x80000088, 0x03400008
    LOW_RAM_WORD "vector word 3: nop", 0x8000008C, 0
    LOW_RAM_WORD "address 0 reads 3", 0x80000000, 3
    LOW_RAM_WORD "RAM size word reads 2", 0x80000060, 2

    DISPATCHER_CASE 0xA0, 0xBF
    DISPATCHER_CASE 0xA0, 0xC0
    DISPATCHER_CASE 0xB0, 0x7F
    DISPATCHER_CASE 0xC0, 0xFFFFFFFF

    TRAP_CASE "syscall", "syscall"
    MAIN_END
