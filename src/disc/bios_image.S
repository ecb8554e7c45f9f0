    .section .rodata
    .balign 16
    .globl quillon_bios_image
quillon_bios_image:
    .incbin QUILLON_BIOS_PATH
#if defined(__ELF__)
    .section .note.GNU-stack, "", @progbits
#endif
