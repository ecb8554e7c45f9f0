/* Exception entry and exit, the dispatch tails and the other pieces of the kernel that
   must be assembly.

   The handler H at 0xC80 keeps the original kernel's layout where games patch it:
     H+00..H+37  the fourteen words many games write over it (the same words are here, so
                 the patch changes nothing): k0 = the current TCB's register area, at,
                 v0, v1 and ra saved, v0 = CAUSE
     H+70, H+74  lui/ori of the "early card handler" address that some games decode and
                 patch around; with $zero as target they do nothing when executed
     H+78..H+8F  executed after every register is saved, on the exception stack: games
                 write NOPs or a hook (lui/addiu/jalr/nop) into H+80..H+8C */
#include "regs.h"

#define PCB_POINTER 0x108        /* table of tables: PCB entry */
#define TCB_REGS 8               /* offset of r0's slot in a TCB */
#define REG(n) (4 * (n))         /* register n, relative to the register area */
#define SAVED_EPC (0x88 - TCB_REGS)
#define SAVED_HI (0x8C - TCB_REGS)
#define SAVED_LO (0x90 - TCB_REGS)
#define SAVED_SR (0x94 - TCB_REGS)
#define SAVED_CAUSE (0x98 - TCB_REGS)
#define EXCEPTION_STACK_SIZE 0x1000

    .set noreorder
    .set noat

    .section .kernel.handler, "ax"
    .globl exception_handler
exception_handler:
    nop
    nop
    li      $k0, 0x100
    lw      $k0, 8($k0)                 /* PCB */
    nop
    lw      $k0, 0($k0)                 /* current TCB */
    nop
    addi    $k0, $k0, TCB_REGS
    sw      $at, REG(1)($k0)
    sw      $v0, REG(2)($k0)
    sw      $v1, REG(3)($k0)
    sw      $ra, REG(31)($k0)
    mfc0    $v0, C0_CAUSE
    nop
    j       save_registers              /* H+38 */
    nop
    .org    0x70
    lui     $zero, %hi(early_card_handler)
    ori     $zero, $zero, %lo(early_card_handler)
    nop
    nop
    nop                                 /* H+80: hook slots */
    nop
    nop
    nop
    j       exception_dispatch
    nop

/* The "early card handler" whose address H+70/H+74 give: games that patch it write six
   words from +0x28; nothing executes it. Games add the ori's low half unsigned, which
   matches %hi only while that half is below 0x8000: hence this fixed low place. */
early_card_handler:
    .space  0x40

/* Everything not yet saved, then the exception stack; back to H+70. */
save_registers:
    sw      $a0, REG(4)($k0)
    sw      $a1, REG(5)($k0)
    sw      $a2, REG(6)($k0)
    sw      $a3, REG(7)($k0)
    sw      $t0, REG(8)($k0)
    sw      $t1, REG(9)($k0)
    sw      $t2, REG(10)($k0)
    sw      $t3, REG(11)($k0)
    sw      $t4, REG(12)($k0)
    sw      $t5, REG(13)($k0)
    sw      $t6, REG(14)($k0)
    sw      $t7, REG(15)($k0)
    sw      $s0, REG(16)($k0)
    sw      $s1, REG(17)($k0)
    sw      $s2, REG(18)($k0)
    sw      $s3, REG(19)($k0)
    sw      $s4, REG(20)($k0)
    sw      $s5, REG(21)($k0)
    sw      $s6, REG(22)($k0)
    sw      $s7, REG(23)($k0)
    sw      $t8, REG(24)($k0)
    sw      $t9, REG(25)($k0)
    sw      $k1, REG(27)($k0)
    sw      $gp, REG(28)($k0)
    sw      $sp, REG(29)($k0)
    sw      $fp, REG(30)($k0)
    mfhi    $v1
    sw      $v0, SAVED_CAUSE($k0)
    sw      $v1, SAVED_HI($k0)
    mflo    $v1
    mfc0    $v0, C0_SR
    sw      $v1, SAVED_LO($k0)
    mfc0    $v1, C0_EPC
    sw      $v0, SAVED_SR($k0)
    sw      $v1, SAVED_EPC($k0)
    la      $sp, exception_stack_top - 16
    move    $fp, $sp
    j       exception_handler + 0x70
    nop

/* B(17h) ReturnFromException: the registers, HI, LO and SR of the current TCB, then
   RFE into its EPC. Callable from any depth of a handler; it never returns. */
    .text
    .globl ReturnFromException
ReturnFromException:
    li      $k0, PCB_POINTER
    lw      $k0, 0($k0)
    nop
    lw      $k0, 0($k0)
    nop
    addiu   $k0, $k0, TCB_REGS
    lw      $v0, SAVED_HI($k0)
    lw      $v1, SAVED_LO($k0)
    mthi    $v0
    mtlo    $v1
    lw      $v0, SAVED_SR($k0)
    nop
    mtc0    $v0, C0_SR
    lw      $at, REG(1)($k0)
    lw      $v0, REG(2)($k0)
    lw      $v1, REG(3)($k0)
    lw      $a0, REG(4)($k0)
    lw      $a1, REG(5)($k0)
    lw      $a2, REG(6)($k0)
    lw      $a3, REG(7)($k0)
    lw      $t0, REG(8)($k0)
    lw      $t1, REG(9)($k0)
    lw      $t2, REG(10)($k0)
    lw      $t3, REG(11)($k0)
    lw      $t4, REG(12)($k0)
    lw      $t5, REG(13)($k0)
    lw      $t6, REG(14)($k0)
    lw      $t7, REG(15)($k0)
    lw      $s0, REG(16)($k0)
    lw      $s1, REG(17)($k0)
    lw      $s2, REG(18)($k0)
    lw      $s3, REG(19)($k0)
    lw      $s4, REG(20)($k0)
    lw      $s5, REG(21)($k0)
    lw      $s6, REG(22)($k0)
    lw      $s7, REG(23)($k0)
    lw      $t8, REG(24)($k0)
    lw      $t9, REG(25)($k0)
    lw      $k1, REG(27)($k0)
    lw      $gp, REG(28)($k0)
    lw      $sp, REG(29)($k0)
    lw      $fp, REG(30)($k0)
    lw      $ra, REG(31)($k0)
    lw      $k0, SAVED_EPC($k0)
    nop
    jr      $k0
    rfe

/* The default exit of the exception handler: ReturnFromException through its B table
   entry, so that a program that hooks the entry sees every return. */
    .globl return_through_table
return_through_table:
    lw      $t0, B_TABLE + 4 * 0x17($zero)
    nop
    jr      $t0
    nop

/* The exception vector that InstallExceptionHandlers copies to 0x80 (and to 0): only k0
   changes; it reaches the handler through its KUSEG address, exactly as the original
   words 3C1A0000 275A0C80 03400008 00000000 do. */
    .globl exception_vector
exception_vector:
    lui     $k0, 0
    addiu   $k0, $k0, KERNEL_HANDLER_OFFSET
    jr      $k0
    nop

/* The tails of the dispatchers at 0xA0, 0xB0 and 0xC0: t0 = function number * 4. */
    .globl dispatch_a_table
dispatch_a_table:
    lw      $t0, A_TABLE($t0)
    nop
    jr      $t0
    nop

    .globl dispatch_b_table
dispatch_b_table:
    lw      $t0, B_TABLE($t0)
    nop
    jr      $t0
    nop

    .globl dispatch_c_table
dispatch_c_table:
    lw      $t0, C_TABLE($t0)
    nop
    jr      $t0
    nop

    .globl return_zero
return_zero:
    jr      $ra
    move    $v0, $zero

    .globl return_minus_one
return_minus_one:
    jr      $ra
    li      $v0, -1

/* The kernel's own SYSCALL wrappers (a0 = function). */
    .globl enter_critical_section
enter_critical_section:
    li      $a0, 1
    syscall
    jr      $ra
    nop

    .globl exit_critical_section
exit_critical_section:
    li      $a0, 2
    syscall
    jr      $ra
    nop

    .globl change_thread
change_thread:
    move    $a1, $a0
    li      $a0, 3
    syscall
    jr      $ra
    nop

/* Interrupts off at the CPU, for kernel code that a program may call with them on or from
   inside the exception handler (where a SYSCALL would overwrite the saved registers):
   returns the SR that interrupts_restore puts back. */
    .globl interrupts_off
interrupts_off:
    mfc0    $v0, C0_SR
    li      $t0, ~1                     /* IEc */
    and     $t0, $v0, $t0
    mtc0    $t0, C0_SR
    nop
    jr      $ra
    nop

    .globl interrupts_restore
interrupts_restore:
    mtc0    $a0, C0_SR
    nop
    jr      $ra
    nop

/* A(44h) FlushCache: invalidates every instruction cache line, then clears the cache's
   words, with the cache isolated so that the stores do not reach RAM. Interrupts stay
   off meanwhile; the sequence runs uncached (KSEG1). */
    .globl FlushCache
FlushCache:
    la      $t0, flush_cache_uncached
    lui     $t1, 0xA000
    or      $t0, $t0, $t1
    jr      $t0
    nop
flush_cache_uncached:
    mfc0    $t5, C0_SR
    lui     $t4, 0xFFFE
    mtc0    $zero, C0_SR
    li      $t1, BCC_TAG_TEST
    sw      $t1, 0x130($t4)
    lui     $t1, 1                      /* SR: cache isolated */
    mtc0    $t1, C0_SR
    move    $t0, $zero
    li      $t2, 0x1000
flush_tags:
    sw      $zero, 0($t0)
    addiu   $t0, $t0, 16
    bne     $t0, $t2, flush_tags
    nop
    mtc0    $zero, C0_SR
    li      $t1, BCC_CACHE_ONLY
    sw      $t1, 0x130($t4)
    lui     $t1, 1
    mtc0    $t1, C0_SR
    move    $t0, $zero
flush_words:
    sw      $zero, 0($t0)
    addiu   $t0, $t0, 4
    bne     $t0, $t2, flush_words
    nop
    mtc0    $zero, C0_SR
    li      $t1, BCC_NORMAL
    sw      $t1, 0x130($t4)
    mtc0    $t5, C0_SR
    jr      $ra
    nop

/* A(9Dh) GetConf(events, threads, stack top). Games find the three boot settings by
   decoding this function: the lui immediate and the next instruction's offset give
   config + 8, and the words sit in the order thread count, event count, stack top. */
    .globl GetConf
GetConf:
    lui     $t0, %hi(boot_config + 8)
    lw      $t1, %lo(boot_config + 8)($t0)
    addiu   $t0, $t0, %lo(boot_config + 8)
    sw      $t1, 0($a2)
    lw      $t1, -4($t0)
    lw      $t2, -8($t0)
    sw      $t1, 0($a0)
    jr      $ra
    sw      $t2, 0($a1)

    .data
    .globl boot_config
boot_config:
    .word   4                           /* TCBs */
    .word   16                          /* EvCBs */
    .word   USER_STACK_TOP

    .bss
    .balign 8
exception_stack:
    .space  EXCEPTION_STACK_SIZE
    .globl exception_stack_top
exception_stack_top:
