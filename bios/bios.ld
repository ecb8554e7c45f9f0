/* Our BIOS ROM: the reset code runs in place at 0xBFC00000; the kernel is linked for low
   RAM (0x80000000) and stored in the ROM right after the reset code, which copies it down
   at boot. Its first 0xD00 bytes follow the original kernel's map, which games read and
   patch:
     0x0000-0x01FF  low words, exception vector, dispatchers, table of tables (low_ram.S)
     0x0200-0x04FF  A function table
     0x0500-0x06FF  C function table, directly followed by
     0x0700-0x0AFF  B function table
     0x0C80         exception handler
   0xDF80-0xDFFF belongs to games, 0xE000-0xFFFF is the kernel heap. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(reset)

MEMORY {
    rom (rx) : ORIGIN = 0xBFC00000, LENGTH = 512K
    kernel (rwx) : ORIGIN = 0x80000000, LENGTH = 0xDF80
}

SECTIONS {
    .rom : {
        KEEP(*(.rom))
        . = ALIGN(4);
    } > rom

    .kernel : {
        __kernel_start = .;
        KEEP(*(.kernel.low))
        . = 0x200;
        KEEP(*(.table.a))
        . = 0x500;
        KEEP(*(.table.c))
        KEEP(*(.table.b))
        . = 0xC80;
        KEEP(*(.kernel.handler))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(4);
        __kernel_end = .;
    } > kernel AT > rom
    __kernel_load = LOADADDR(.kernel);

    /* Cleared by the reset code with the rest of low RAM. */
    .bss (NOLOAD) : {
        *(.bss .bss.* COMMON)
        . = ALIGN(8);
    } > kernel

    .rom_version 0xBFC7FF32 : {
        KEEP(*(.rom.version))
    } > rom

    /DISCARD/ : {
        *(.reginfo .MIPS.* .pdr .comment .note* .gnu.attributes .mdebug*)
    }
}
