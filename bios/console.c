/* Console text. Every character the kernel prints goes out through A(3Ch) putchar,
   called through the dispatcher at 0xA0 the way a game calls it: that is the place where
   the runtime picks up the guest's console output. */
#include "kernel.h"

/* A(3Ch) and B(3Dh). The console has no device behind it here: the character has already
   been seen at the dispatcher, so the function itself only hands it back. */
int putchar(int character) {
    return character;
}

void console_putchar(int character) {
    register int a0 __asm__("$4") = character;
    register uint32_t t1 __asm__("$9") = 0x3C;
    register uint32_t t2 __asm__("$10") = 0xA0;
    __asm__ volatile("jalr %2\n\tnop"
                     : "+r"(a0), "+r"(t1), "+r"(t2)
                     :
                     : "$1", "$2", "$3", "$5", "$6", "$7", "$8", "$11", "$12", "$13", "$14", "$15",
                       "$24", "$25", "$31", "hi", "lo", "memory");
}

void console_write(const char* text) {
    while (*text)
        console_putchar(*text++);
}

void console_hex(uint32_t value) {
    for (int shift = 28; shift >= 0; shift -= 4)
        console_putchar("0123456789abcdef"[(value >> shift) & 0xF]);
}
