/* Shared definitions for the guest programs written in C.

   A program defines main() and reports with check(); crt0 prints the closing
   "N passed, N failed" line when main returns. Console output goes through the BIOS
   character output A(3Ch), which the runner shows with --tty. */
#ifndef QUILLON_GUEST_H
#define QUILLON_GUEST_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* I/O registers. */
#define I_STAT 0x1F801070u
#define I_MASK 0x1F801074u

#define IRQ_VBLANK 0x001u
#define IRQ_DMA 0x008u
#define IRQ_PAD 0x080u

static inline uint32_t io_read32(uint32_t address) {
    return *(volatile uint32_t*)address;
}

static inline void io_write32(uint32_t address, uint32_t value) {
    *(volatile uint32_t*)address = value;
}

static inline uint32_t io_read16(uint32_t address) {
    return *(volatile uint16_t*)address;
}

static inline void io_write16(uint32_t address, uint32_t value) {
    *(volatile uint16_t*)address = (uint16_t)value;
}

static inline uint32_t io_read8(uint32_t address) {
    return *(volatile uint8_t*)address;
}

static inline void io_write8(uint32_t address, uint32_t value) {
    *(volatile uint8_t*)address = (uint8_t)value;
}

/* Keeps the compiler from moving RAM stores past a device store that makes the device
   read that RAM (DMA reads memory behind the compiler's back). */
static inline void memory_barrier(void) {
    __asm__ volatile("" ::: "memory");
}

/* What the program found at its entry, recorded by crt0. */
typedef struct {
    uint32_t sp, fp, a0, a1, sr, ra, s[8];
} EntryState;
extern const EntryState entry_state;

/* From guest_lib.S. */
void putchar(int character);
void print_text(const char* text);
void print_hex(uint32_t value); /* eight hexadecimal digits */
/* One line "ok name suffix" or "FAIL name suffix: expected 0x..., actual 0x..." and the
   tally for the closing line. suffix may be NULL. */
void check(const char* name, uint32_t expected, uint32_t actual, const char* suffix);
/* The tally of the closing line. */
extern uint32_t checks_passed, checks_failed;
/* Returns from the entry point to whoever called it (Exec) with the registers the entry
   found; value is the return value. */
void return_to_loader(uint32_t value) __attribute__((noreturn));

/* From guest_support.c. */
void* memset(void* destination, int value, size_t size);
void* memcpy(void* destination, const void* source, size_t size);
/* Writes value in decimal into text (at least 11 bytes) and returns text. */
char* decimal_text(char* text, uint32_t value);
/* Waits until I_STAT bit 0 shows a vertical blank and acknowledges it. A blank that came
   while the program was busy returns at once, so a loop that calls this once per frame
   stays in step with the frames. */
void wait_vblank(void);

#endif
