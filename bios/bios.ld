/* Our BIOS ROM: the reset code runs in place at 0xBFC00000; the kernel image is linked
   for low RAM (0x80000000) and stored in the ROM right after the reset code, which
   copies it down at boot. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(reset)

MEMORY {
    rom (rx) : ORIGIN = 0xBFC00000, LENGTH = 512K
    /* 0xDF80-0xDFFF belongs to games, 0xE000-0xFFFF to the kernel heap. */
    kernel (rwx) : ORIGIN = 0x80000000, LENGTH = 0xDF80
}

SECTIONS {
    .rom : {
        KEEP(*(.rom))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > rom

    .kernel : {
        __kernel_start = .;
        KEEP(*(.kernel))
        . = ALIGN(4);
        __kernel_end = .;
    } > kernel AT > rom
    __kernel_load = LOADADDR(.kernel);

    /DISCARD/ : {
        *(.reginfo .MIPS.* .pdr .comment .note* .gnu.attributes .mdebug*)
    }
}
