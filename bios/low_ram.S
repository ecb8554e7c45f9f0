/* The first 0x200 bytes of the kernel in low RAM, at the addresses the original kernel
   uses: games read these words and call the dispatchers directly. */
#include "regs.h"

    .set noreorder
    .set noat
    .section .kernel.low, "ax"

/* 0x00-0x0F and the exception vector at 0x80 are written at boot by
   InstallExceptionHandlers. */
    .org 0x60
ram_size_mib:
    .word   2
    .word   0
    .word   0xFF

/* Function dispatchers: the caller jumps here with the function number in t1 and its
   return address in ra. They use t0 and t1 only; the function returns to the caller.
   A number past the end of a table returns 0. Each dispatcher's last branch has the
   first word of the next one in its delay slot, which only writes t0. */
    .org 0xA0
a_dispatcher:
    sltiu   $t0, $t1, A_FUNCTIONS
    bne     $t0, $zero, dispatch_a_table
    sll     $t0, $t1, 2
    b       return_zero

    .org 0xB0
b_dispatcher:
    sltiu   $t0, $t1, B_FUNCTIONS
    bne     $t0, $zero, dispatch_b_table
    sll     $t0, $t1, 2
    b       return_zero

    .org 0xC0
c_dispatcher:
    sltiu   $t0, $t1, C_FUNCTIONS
    bne     $t0, $zero, dispatch_c_table
    sll     $t0, $t1, 2
    b       return_zero
    nop


/* The table of tables: base and size of each kernel record, filled at boot. */
    .org 0x100
    .globl table_of_tables
table_of_tables:
    .space  0x58

/* The boot argument (the text after BOOT= in SYSTEM.CNF): none with a side-loaded game. */
    .org 0x180
boot_argument:
    .space  0x80
