/* The few library routines a freestanding C program needs: GCC may call memset and memcpy
   for large initialisers and structure copies even with -ffreestanding. */
#include "guest.h"

void* memset(void* destination, int value, size_t size) {
    uint8_t* bytes = destination;
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (uint8_t)value;
    return destination;
}

void* memcpy(void* destination, const void* source, size_t size) {
    uint8_t* to = destination;
    const uint8_t* from = source;
    for (size_t i = 0; i < size; ++i)
        to[i] = from[i];
    return destination;
}

/* By repeated subtraction: no divide instruction, no library helper. */
char* decimal_text(char* text, uint32_t value) {
    static const uint32_t powers[] = {1000000000, 100000000, 10000000, 1000000, 100000,
                                      10000,      1000,      100,      10,      1};
    char* out = text;
    for (size_t i = 0; i < sizeof powers / sizeof powers[0]; ++i) {
        char digit = '0';
        while (value >= powers[i]) {
            value -= powers[i];
            ++digit;
        }
        if (digit != '0' || out != text || powers[i] == 1) *out++ = digit;
    }
    *out = '\0';
    return text;
}

void wait_vblank(void) {
    while (!(io_read32(I_STAT) & IRQ_VBLANK)) {}
    io_write32(I_STAT, ~IRQ_VBLANK);
}
