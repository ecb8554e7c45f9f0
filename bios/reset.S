/* Reset code of our BIOS ROM. The CPU starts here at 0xBFC00000 with every general
   register 0. The boot sets up the hardware, installs the kernel in low RAM and hands
   over to the shell entry 0x80030000, which the runtime intercepts to side-load the game. */
#include "regs.h"

    .set noreorder
    .set noat
    .section .rom, "ax"

    .globl reset
reset:
    b       boot
    nop

/* ROM header that software reads: the build date and a version text. */
    .org 0x100
    .globl rom_date
rom_date:
    .word   0x20261215                  /* BCD yyyymmdd */
    .word   3                           /* console type */
    .org 0x108
    .globl rom_version
rom_version:
    .asciz  "Quillon BIOS 1.0"

/* With BEV set exceptions come here. The boot clears BEV first thing, so reaching this
   means the ROM itself is broken: stop where a debugger shows it. */
    .org 0x180
bev_exception:
    b       bev_exception
    nop

boot:
    /* BEV clear (exceptions go to 0x80000080), interrupts off, cache not isolated. */
    mtc0    $zero, C0_SR
    mtc0    $zero, C0_CAUSE

    /* Memory control: bus timings and region sizes as the console expects them. */
    lui     $t0, 0x1F80
    li      $t1, 0x1F000000             /* expansion 1 base */
    sw      $t1, 0x1000($t0)
    li      $t1, 0x1F802000             /* expansion 2 base */
    sw      $t1, 0x1004($t0)
    li      $t1, 0x0013243F             /* expansion 1: 512 KiB, 8-bit */
    sw      $t1, 0x1008($t0)
    li      $t1, 0x00003022             /* expansion 3 */
    sw      $t1, 0x100C($t0)
    li      $t1, 0x0013243F             /* BIOS ROM */
    sw      $t1, 0x1010($t0)
    li      $t1, 0x200931E1             /* SPU */
    sw      $t1, 0x1014($t0)
    li      $t1, 0x00020843             /* CD-ROM */
    sw      $t1, 0x1018($t0)
    li      $t1, 0x00070777             /* expansion 2 */
    sw      $t1, 0x101C($t0)
    li      $t1, 0x00031125             /* COM_DELAY */
    sw      $t1, 0x1020($t0)
    li      $t1, 0x00000B88             /* RAM_SIZE: 8 MiB window mirroring the 2 MiB */
    sw      $t1, 0x1060($t0)

    /* Interrupt controller: every line masked, every request acknowledged. */
    sw      $zero, 0x1074($t0)          /* I_MASK */
    sw      $zero, 0x1070($t0)          /* I_STAT */

    /* Cache control (KSEG2): RAM, data scratchpad, instruction cache enabled. */
    lui     $t1, 0xFFFE
    li      $t2, 0x0001E988
    sw      $t2, 0x0130($t1)

    /* Clear the kernel's 64 KiB of low RAM. */
    lui     $t0, 0xA000
    lui     $t1, 0xA001
clear_low_ram:
    sw      $zero, 0($t0)
    sw      $zero, 4($t0)
    sw      $zero, 8($t0)
    addiu   $t0, $t0, 16
    bne     $t0, $t1, clear_low_ram
    sw      $zero, -4($t0)

    /* Copy the kernel (linked for low RAM) down: dispatchers, tables, handler, code. */
    la      $t0, __kernel_load
    la      $t1, __kernel_start
    la      $t2, __kernel_end
copy_kernel:
    lw      $t3, 0($t0)
    addiu   $t0, $t0, 4
    addiu   $t1, $t1, 4
    bne     $t1, $t2, copy_kernel
    sw      $t3, -4($t1)

    /* The exception vector, the kernel's records, handler chains and exit, set up on the
       exception stack. */
    la      $sp, exception_stack_top - 16
    la      $t0, kernel_init
    jalr    $t0
    nop

    /* What the boot executable finds: the user stack in sp and fp, Exec's arguments
       (a0 = 1, a1 = 0) and a return address that reports a program that returns. */
    li      $sp, USER_STACK_TOP
    move    $fp, $sp
    li      $a0, 1
    move    $a1, $zero
    la      $ra, program_returned
    move    $t2, $zero
    move    $t3, $zero

    /* Interrupts enabled at the CPU; I_MASK stays 0 until the program unmasks a line. */
    li      $t1, PROGRAM_SR
    mtc0    $t1, C0_SR
    move    $t1, $zero
    li      $t0, SHELL_ENTRY            /* j would stay in the ROM's segment */
    jr      $t0
    nop

/* The version text software reads at the end of the ROM. */
    .section .rom.version, "a"
    .asciz  "System ROM Version 1.0 12/15/26 Q"
