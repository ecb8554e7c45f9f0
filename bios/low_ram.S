/* The first 0x200 bytes of the kernel in low RAM, at the addresses the original kernel
   uses: games read these words and call the dispatchers directly. */
#include "regs.h"

    .set noreorder
    .set noat
    .section .kernel.low, "ax"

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
    .globl exception_vector
exception_vector:
    lui     $k0, 0
    addiu   $k0, $k0, KERNEL_HANDLER_OFFSET
    jr      $k0
    nop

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
