/* B(02h)-B(06h): the root counters 0-2, set up the way the SDK's SetRCnt family expects.
   Number 3 stands for the vertical blank, which has an interrupt bit but no counter. */
#include "kernel.h"

#define TIMER_LAST 2
#define VBLANK_COUNTER 3
/* Reset at target, repeated interrupts; the caller's flags add the rest. */
#define MODE_BASE 0x48u
#define MODE_SYNC_ENABLE 0x001u
#define MODE_IRQ_AT_TARGET 0x010u
#define MODE_OTHER_CLOCK 0x100u
#define FLAG_GATE 0x0010u
#define FLAG_SYSTEM_CLOCK 0x0001u
#define FLAG_INTERRUPT 0x1000u

static uint32_t timer_mode(uint32_t flags) {
    uint32_t mode = MODE_BASE;
    if (flags & FLAG_GATE) mode |= MODE_SYNC_ENABLE;
    if (!(flags & FLAG_SYSTEM_CLOCK)) mode |= MODE_OTHER_CLOCK;
    if (flags & FLAG_INTERRUPT) mode |= MODE_IRQ_AT_TARGET;
    return mode;
}

/* Numbers past 3 name no interrupt and change nothing. */
static uint32_t timer_irq_bit(uint32_t timer) {
    if (timer > VBLANK_COUNTER) return 0;
    return timer == VBLANK_COUNTER ? 1u << IRQ_VBLANK : 1u << (IRQ_TIMER0 + timer);
}

int init_timer(uint32_t timer, uint32_t reload, uint32_t flags) {
    if (timer > TIMER_LAST) return 0;
    IO16(TIMER_MODE(timer)) = 0;
    IO16(TIMER_TARGET(timer)) = (uint16_t)reload;
    IO16(TIMER_MODE(timer)) = (uint16_t)timer_mode(flags);
    return 1;
}

uint32_t get_timer(uint32_t timer) {
    return timer > TIMER_LAST ? 0 : IO16(TIMER_COUNT(timer));
}

/* Number 3 unmasks the vertical blank but answers 0, as the original kernel does. */
int enable_timer_irq(uint32_t timer) {
    IO(I_MASK) |= timer_irq_bit(timer);
    return timer <= TIMER_LAST;
}

int disable_timer_irq(uint32_t timer) {
    IO(I_MASK) &= ~timer_irq_bit(timer);
    return 1;
}

int restart_timer(uint32_t timer) {
    if (timer > TIMER_LAST) return 0;
    IO16(TIMER_COUNT(timer)) = 0;
    return 1;
}
