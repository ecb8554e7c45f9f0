/* Guest test programs: everything in one block loaded at 0x80010000, or at guest_base
   when the link defines it. Uninitialised data sits in the file as zeros, since the
   side-loader clears nothing. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_start)

SECTIONS {
    . = DEFINED(guest_base) ? guest_base : 0x80010000;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : {
        *(.data .data.*)
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
    }
    _end = .; /* where a program's heap may start */
    /DISCARD/ : {
        *(.reginfo .MIPS.* .pdr .comment .note* .gnu.attributes .mdebug*)
    }
}
