/* The kernel's resident part, linked for low RAM at 0x80000000 and copied there by the
   reset code. The offsets follow the original kernel's layout, so the full kernel can
   grow into the same places:
     0x0000-0x000F  copy of the exception vector with its first word replaced by 3
     0x0060-0x0068  RAM size in MiB (2), 0, 0xFF
     0x0080         exception vector (4 words, jumps to the handler at 0x0C80)
     0x00A0-0x00CF  A, B and C function dispatchers (4 words each)
     0x0100-0x04FF  reserved: table of tables, boot argument, A function table
     0x0C80         exception handler
   Nothing lives from 0xDF80 up: that area belongs to games and the kernel heap. */
#include "regs.h"

    .set noreorder
    .set noat
    .section .kernel, "ax"

/* Some games read these words at address 0 and expect what the original leaves there. */
low_ram_garbage:
    .word   0x00000003, 0x275A0C80, 0x03400008, 0x00000000

    .org 0x60
ram_size_mib:
    .word   2
    .word   0
    .word   0xFF

/* The vector uses only k0; it reaches the handler through its KUSEG address, exactly as
   the original words 3C1A0000 275A0C80 03400008 00000000 do. */
    .org 0x80
exception_vector:
    lui     $k0, 0
    addiu   $k0, $k0, KERNEL_HANDLER_OFFSET
    jr      $k0
    nop

/* Function dispatchers, entered with the function number in t1 and the caller's return
   address in ra. No function exists yet: every number, whatever t1 holds, returns 0 in
   v0 and changes nothing else. The runtime watches these entries for character output. */
    .org 0xA0
a_function_dispatcher:
    jr      $ra
    move    $v0, $zero
    nop
    nop

    .org 0xB0
b_function_dispatcher:
    jr      $ra
    move    $v0, $zero
    nop
    nop

    .org 0xC0
c_function_dispatcher:
    jr      $ra
    move    $v0, $zero
    nop
    nop

/* Exception handler. Only k0 is used on the way back, so every register the program
   holds survives (k1 included, which games keep for themselves):
     interrupt (code 0): return to EPC. Nothing acknowledges the device; a program that
       unmasks a line installs its own handling.
     SYSCALL, BREAK (codes 8, 9): return to EPC + 4, so the program goes on.
     anything else (address error, reserved instruction, coprocessor unusable, overflow):
       report CAUSE, EPC and BADVADDR on the console and stop, as the original kernel
       stops in its unresolved-exception handler. */
    .org KERNEL_HANDLER_OFFSET
exception_handler:
    mfc0    $k0, C0_CAUSE
    nop
    andi    $k0, $k0, 0x7C              /* exception code << 2 */
    beq     $k0, $zero, return_to_epc
    addiu   $k0, $k0, -(8 << 2)         /* SYSCALL -> 0, BREAK -> 4 */
    sltiu   $k0, $k0, 8
    beq     $k0, $zero, unhandled_exception
    nop
    mfc0    $k0, C0_EPC
    nop
    addiu   $k0, $k0, 4
    jr      $k0
    rfe

return_to_epc:
    mfc0    $k0, C0_EPC
    nop
    jr      $k0
    rfe

/* Fatal paths: they print through the A dispatcher, so they keep their state in s0-s2,
   which a character-output function preserves, and never return. */
unhandled_exception:
    la      $a0, unhandled_exception_text
    jal     print_text
    nop
    mfc0    $a0, C0_CAUSE
    jal     print_hex
    nop
    la      $a0, epc_text
    jal     print_text
    nop
    mfc0    $a0, C0_EPC
    jal     print_hex
    nop
    la      $a0, badvaddr_text
    jal     print_text
    nop
    mfc0    $a0, C0_BADVADDR
    jal     print_hex
    nop
    b       stop
    nop

/* The boot executable's ra points here: a program that returns has nowhere to go. */
program_returned:
    .globl  program_returned
    la      $a0, program_returned_text
    jal     print_text
    nop
    b       stop
    nop

stop:
    la      $a0, newline_text
    jal     print_text
    nop
halt:
    b       halt
    nop

/* Prints the zero-terminated text at a0. */
print_text:
    move    $s0, $a0
    move    $s2, $ra
print_text_next:
    lbu     $a0, 0($s0)
    nop
    beq     $a0, $zero, print_text_done
    addiu   $s0, $s0, 1
    li      $t2, 0xA0
    jalr    $t2
    li      $t1, 0x3C                   /* A(3Ch): putchar */
    b       print_text_next
    nop
print_text_done:
    jr      $s2
    nop

/* Prints a0 as eight hexadecimal digits. */
print_hex:
    move    $s0, $a0
    move    $s2, $ra
    li      $s1, 8
print_hex_digit:
    srl     $a0, $s0, 28
    sltiu   $t0, $a0, 10
    bne     $t0, $zero, print_hex_emit
    addiu   $a0, $a0, '0'
    addiu   $a0, $a0, 'a' - '0' - 10
print_hex_emit:
    li      $t2, 0xA0
    jalr    $t2
    li      $t1, 0x3C
    sll     $s0, $s0, 4
    addiu   $s1, $s1, -1
    bne     $s1, $zero, print_hex_digit
    nop
    jr      $s2
    nop

unhandled_exception_text:
    .asciz  "\nunhandled exception: cause "
epc_text:
    .asciz  " epc "
badvaddr_text:
    .asciz  " badvaddr "
program_returned_text:
    .asciz  "\nthe program returned to the BIOS"
newline_text:
    .asciz  "\n"
