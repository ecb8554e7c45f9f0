/* Names for the COP0 registers the kernel touches. */
#pragma once

#define C0_BADVADDR $8
#define C0_SR $12
#define C0_CAUSE $13
#define C0_EPC $14

/* Layout of the first 64 KiB of RAM shared by the ROM and the kernel it installs. */
#define KERNEL_HANDLER_OFFSET 0x0C80 /* the exception handler, as on the original kernel */
#define SHELL_ENTRY 0x80030000       /* the runtime side-loads the game when PC gets here */
#define USER_STACK_TOP 0x801FFF00    /* the boot file's stack (SYSTEM.CNF default) */
#define PROGRAM_SR 0x40000401        /* COP2 usable, IM bit 10, IEc */

/* Function tables: addresses and sizes (see bios.ld). */
#define A_TABLE 0x200
#define C_TABLE 0x500
#define B_TABLE 0x700
#define A_FUNCTIONS 0xC0
#define B_FUNCTIONS 0x100
#define C_FUNCTIONS 0x80

/* Cache control register (0xFFFE0130) values for the instruction cache flush. */
#define BCC_TAG_TEST 0x00000804   /* tag test, instruction cache enabled */
#define BCC_CACHE_ONLY 0x00000800 /* instruction cache enabled */
#define BCC_NORMAL 0x0001E988
