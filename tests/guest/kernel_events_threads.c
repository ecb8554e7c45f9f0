/* The kernel's events on program-defined classes and its threads, checked through the
   calls and through the records a program reaches from the table of tables at 0x100:
   EvCBs at [0x120], TCBs at [0x110] and the PCB at [0x108]. */
#include "guest.h"
#include "kernel.h"

/* Handles from OpenEvent carry F1h in the top byte and the EvCB index in the low 16 bits, so
   handle F1000003h names EvCB 3. Thread handles carry FFh instead, and HANDLE_KIND masks that top
   byte out. */
#define EVENT_HANDLE 0xF1000000u
#define THREAD_HANDLE 0xFF000000u
#define HANDLE_KIND 0xFF000000u
#define HANDLE_INDEX 0xFFFFu
/* OpenEvent and OpenTh both give this when no block is free, and the exhaustion checks stop on it. */
#define NO_HANDLE 0xFFFFFFFFu
/* The main thread holds TCB 0, so the first OpenTh is expected to give index 1. */
#define MAIN_THREAD (THREAD_HANDLE | 0)
#define TCB_FREE 0x1000u
#define TCB_USED 0x4000u
#define TCB_MODE_OPENED 0x1000u /* what OpenTh writes at +04 */
/* OTHER_TYPE exists to show that a delivery of another type leaves an enabled USER_TYPE event
   alone. */
#define USER_CLASS EV_CLASS_USER(0x42)
#define USER_TYPE 0x0020u
#define OTHER_TYPE 0x0040u
/* What a program writes into a new thread's saved SR: COP2 usable, IM bit 10, and IEp,
   which the return from exception moves into IEc. */
#define THREAD_SR 0x40000404u
#define THREAD_STACK_WORDS 1024
#define THREAD_ROUNDS 3
#define HELD_WORDS 10
#define NO_RESULT 0xFFFFFFFFu /* DeliverEvent and UnDeliverEvent return nothing */

/* ---- Events ---- */

static volatile EvCB* event_block(uint32_t handle) {
    /* The EvCB address is the table base plus index times record size, where the index is the low
       16 bits of the handle. For example, F1000002h gives base + 2 * sizeof(EvCB). The pointer is
       volatile because the kernel rewrites the status between reads. */
    return (volatile EvCB*)(KERNEL_TABLES[TABLE_EVCB].base +
                            (handle & HANDLE_INDEX) * sizeof(EvCB));
}

static uint32_t event_blocks(void) {
    return KERNEL_TABLES[TABLE_EVCB].size / sizeof(EvCB);
}

/* Scans every EvCB in the table and rebuilds a handle from each index, so the count does not
   depend on which handles were handed out. */
static uint32_t free_event_blocks(void) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < event_blocks(); ++i)
        count += event_block(EVENT_HANDLE | i)->status == EV_STATUS_FREE;
    return count;
}

/* Volatile because the kernel, not this code, increments it through count_callback during
   DeliverEvent. */
static volatile uint32_t callbacks;

static void count_callback(void) {
    ++callbacks;
}

/* A fresh event starts disabled and its EvCB keeps the class, type, mode and function given;
   CloseEvent answers 1 and frees that block. The EvCB stays readable after closing because it is
   table memory. */
static void check_open_event(void) {
    EnterCriticalSection();
    const uint32_t event = OpenEvent(USER_CLASS, USER_TYPE, EV_MODE_READY, count_callback);
    ExitCriticalSection();
    volatile EvCB* block = event_block(event);
    check("OpenEvent handle", EVENT_HANDLE, event & HANDLE_KIND, " kind");
    check("OpenEvent EvCB", EV_STATUS_DISABLED, block->status, " status");
    check("OpenEvent EvCB", USER_CLASS, block->class_id, " class");
    check("OpenEvent EvCB", USER_TYPE, block->spec, " type");
    check("OpenEvent EvCB", EV_MODE_READY, block->mode, " mode");
    check("OpenEvent EvCB", (uint32_t)count_callback, (uint32_t)block->func, " func");
    check("CloseEvent", 1, (uint32_t)CloseEvent(event), " result");
    check("CloseEvent", EV_STATUS_FREE, block->status, " status");
}

/* The calls the state table in check_event_states drives, one per row. */
typedef enum { DELIVER, DELIVER_OTHER_TYPE, UNDELIVER, ENABLE, DISABLE, TEST, WAIT } EventStep;

/* Runs one call on the event and answers its result. */
static uint32_t run_step(EventStep step, uint32_t event) {
    /* The delivery calls answer NO_RESULT, so check_event_states checks only the status after
       them. */
    switch (step) {
    case DELIVER: DeliverEvent(USER_CLASS, USER_TYPE); return NO_RESULT;
    case DELIVER_OTHER_TYPE: DeliverEvent(USER_CLASS, OTHER_TYPE); return NO_RESULT;
    case UNDELIVER: UnDeliverEvent(USER_CLASS, USER_TYPE); return NO_RESULT;
    case ENABLE: return (uint32_t)EnableEvent(event);
    case DISABLE: return (uint32_t)DisableEvent(event);
    case TEST: return (uint32_t)TestEvent(event);
    case WAIT: return (uint32_t)WaitEvent(event);
    }
    /* Reached only for a step value outside the enum. */
    return NO_RESULT;
}

/* A ready-mode event through its states; the status is read from its EvCB. */
static void check_event_states(void) {
    /* Each row starts from the status the row before left, so the order is the test: while
       disabled, deliveries do nothing and TestEvent and WaitEvent give 0; once ready, TestEvent
       gives 1 and drops back to enabled, so the next TestEvent gives 0. */
    static const struct {
        const char* name;
        EventStep step;
        uint32_t result, status;
    } steps[] = {
        {"DeliverEvent while disabled", DELIVER, NO_RESULT, EV_STATUS_DISABLED},
        {"TestEvent while disabled", TEST, 0, EV_STATUS_DISABLED},
        {"WaitEvent while disabled", WAIT, 0, EV_STATUS_DISABLED},
        {"EnableEvent", ENABLE, 1, EV_STATUS_ENABLED},
        {"DeliverEvent of another type", DELIVER_OTHER_TYPE, NO_RESULT, EV_STATUS_ENABLED},
        {"DeliverEvent", DELIVER, NO_RESULT, EV_STATUS_READY},
        {"DeliverEvent when ready", DELIVER, NO_RESULT, EV_STATUS_READY},
        {"UnDeliverEvent", UNDELIVER, NO_RESULT, EV_STATUS_ENABLED},
        {"UnDeliverEvent when not ready", UNDELIVER, NO_RESULT, EV_STATUS_ENABLED},
        {"DeliverEvent again", DELIVER, NO_RESULT, EV_STATUS_READY},
        {"TestEvent when ready", TEST, 1, EV_STATUS_ENABLED},
        {"TestEvent once more", TEST, 0, EV_STATUS_ENABLED},
        {"DeliverEvent before WaitEvent", DELIVER, NO_RESULT, EV_STATUS_READY},
        {"WaitEvent when ready", WAIT, 1, EV_STATUS_ENABLED},
        {"DisableEvent", DISABLE, 1, EV_STATUS_DISABLED},
    };
    EnterCriticalSection();
    const uint32_t event = OpenEvent(USER_CLASS, USER_TYPE, EV_MODE_READY, NULL);
    ExitCriticalSection();
    /* A result of NO_RESULT in a row skips the result check; the status is checked after every
       step. */
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const uint32_t result = run_step(steps[i].step, event);
        if (steps[i].result != NO_RESULT) check(steps[i].name, steps[i].result, result, " result");
        check(steps[i].name, steps[i].status, event_block(event)->status, " status");
    }
    CloseEvent(event);
}

/* DeliverEvent reaches every enabled EvCB of the class and event type: the callback-mode one
   calls its function and stays enabled, never ready. */
static void check_callback_event(void) {
    /* count_callback is given to two events. A count of exactly 2 therefore also shows that the
       OTHER_TYPE event's function is not called by USER_TYPE deliveries. */
    EnterCriticalSection();
    const uint32_t called = OpenEvent(USER_CLASS, USER_TYPE, EV_MODE_CALLBACK, count_callback);
    const uint32_t ready = OpenEvent(USER_CLASS, USER_TYPE, EV_MODE_READY, NULL);
    const uint32_t other = OpenEvent(USER_CLASS, OTHER_TYPE, EV_MODE_CALLBACK, count_callback);
    ExitCriticalSection();
    EnableEvent(called);
    EnableEvent(ready);
    EnableEvent(other);
    callbacks = 0;
    DeliverEvent(USER_CLASS, USER_TYPE);
    DeliverEvent(USER_CLASS, USER_TYPE);
    check("callback event: calls for two deliveries", 2, callbacks, NULL);
    check("callback event", EV_STATUS_ENABLED, event_block(called)->status, " status");
    /* A callback-mode event never becomes ready, so TestEvent finds nothing even after two
       deliveries. */
    check("callback event: TestEvent", 0, (uint32_t)TestEvent(called), NULL);
    check("ready event of the same class and type", EV_STATUS_READY, event_block(ready)->status,
          " status");
    CloseEvent(called);
    CloseEvent(ready);
    CloseEvent(other);
}

/* Opens up to 64 events until NO_HANDLE. Both checks hold only if no more than 64 EvCBs are free,
   since otherwise the loop stops on a valid handle. */
static void check_event_exhaustion(void) {
    uint32_t handles[64];
    const uint32_t free_before = free_event_blocks();
    uint32_t opened = 0;
    uint32_t last = 0;
    EnterCriticalSection();
    while (opened < sizeof handles / sizeof handles[0]) {
        last = OpenEvent(USER_CLASS, USER_TYPE, EV_MODE_READY, NULL);
        if (last == NO_HANDLE) break;
        handles[opened++] = last;
    }
    ExitCriticalSection();
    check("OpenEvent opens every free EvCB", free_before, opened, NULL);
    check("OpenEvent with no free EvCB", NO_HANDLE, last, NULL);
    /* Closing all of them restores the table for the thread tests that follow. */
    for (uint32_t i = 0; i < opened; ++i)
        CloseEvent(handles[i]);
    check("CloseEvent frees them again", free_before, free_event_blocks(), NULL);
}

/* ---- Threads ---- */

static Tcb* thread_block(uint32_t handle) {
    return (Tcb*)(KERNEL_TABLES[TABLE_TCB].base + (handle & HANDLE_INDEX) * sizeof(Tcb));
}

static uint32_t thread_blocks(void) {
    return KERNEL_TABLES[TABLE_TCB].size / sizeof(Tcb);
}

/* The PCB's first word points to the running thread's TCB. It is read through a volatile pointer
   so each call sees the kernel's latest value. */
static Tcb* current_tcb(void) {
    return *(Tcb* volatile*)KERNEL_TABLES[TABLE_PCB].base;
}

/* The new thread is given the caller's gp so it reaches the same globals as the main thread. */
static uint32_t read_gp(void) {
    uint32_t gp;
    __asm__("move %0, $gp" : "=r"(gp));
    return gp;
}

static volatile uint32_t vblank_events;

static void count_vblank(void) {
    ++vblank_events;
}

/* Seed 1 gives 9E3779B1h, 9E3779B2h and so on. Each seed gives ten distinct words, so a swapped or
   clobbered register shows up as a difference. */
static void fill_words(volatile uint32_t* words, uint32_t seed) {
    for (int i = 0; i < HELD_WORDS; ++i)
        words[i] = seed * 0x9E3779B1u + (uint32_t)i;
}

typedef struct {
    uint32_t differences; /* held words changed when the thread ran again */
    uint32_t results;     /* sum of ChangeTh's results */
} SwitchRecord;

/* Holds ten words in registers over a vertical blank and a switch to the other thread,
   and compares them when this thread runs again. */
static void switch_holding_words(uint32_t thread, const volatile uint32_t* words,
                                 volatile SwitchRecord* record) {
    /* The ten copies are taken before the wait and the switch, and then compared with the array.
       This thread's array is not written while it is switched out, so any mismatch means a held
       value was lost across the interrupt or the ChangeTh. */
    const uint32_t a = words[0], b = words[1], c = words[2], d = words[3], e = words[4];
    const uint32_t f = words[5], g = words[6], h = words[7], i = words[8], j = words[9];
    const uint32_t start = vblank_events;
    /* Spinning until the count changes guarantees a vertical-blank interrupt was taken while the
       words were held. */
    while (vblank_events == start) {}
    record->results += (uint32_t)ChangeTh(thread);
    record->differences += (a != words[0]) + (b != words[1]) + (c != words[2]) + (d != words[3]) +
                           (e != words[4]) + (f != words[5]) + (g != words[6]) + (h != words[7]) +
                           (i != words[8]) + (j != words[9]);
}

static uint32_t thread_stack[THREAD_STACK_WORDS] __attribute__((aligned(8)));
static volatile uint32_t thread_words[HELD_WORDS];
static volatile uint32_t thread_rounds;
static volatile SwitchRecord thread_record;
static volatile uint32_t thread_current;
static volatile uint32_t thread_frame;

/* Runs until closed: each round holds its own words over a switch back to the main
   thread, which changes its own meanwhile. */
static void thread_body(void) {
    /* The address of this local shows which stack the thread actually runs on. */
    volatile uint32_t marker = 0;
    thread_frame = (uint32_t)&marker;
    thread_current = (uint32_t)current_tcb();
    for (;;) {
        /* The seed is the complement of the round count (round 1 gives FFFFFFFEh), so the thread's
           words never equal the main thread's seeds 1 to 3. */
        fill_words(thread_words, ~++thread_rounds);
        switch_holding_words(MAIN_THREAD, thread_words, &thread_record);
    }
}

/* Checks the fields OpenTh fills: EPC holds the entry, registers 29 and 30 (sp and fp) hold the
   stack top, and register 28 holds gp. */
static void check_new_thread_block(uint32_t thread, uint32_t stack_top, uint32_t gp) {
    const Tcb* tcb = thread_block(thread);
    check("OpenTh TCB", TCB_USED, tcb->status, " status");
    check("OpenTh TCB", TCB_MODE_OPENED, tcb->mode, " mode");
    check("OpenTh TCB", (uint32_t)thread_body, tcb->epc, " EPC");
    check("OpenTh TCB", stack_top, tcb->regs[29], " sp");
    check("OpenTh TCB", stack_top, tcb->regs[30], " fp");
    check("OpenTh TCB", gp, tcb->regs[28], " gp");
}

static void check_thread_switches(void) {
    static volatile uint32_t main_words[HELD_WORDS];
    /* The stack top sits four words below the end of the array, leaving 16 bytes above it. */
    const uint32_t stack_top = (uint32_t)&thread_stack[THREAD_STACK_WORDS - 4];
    const uint32_t gp = read_gp();
    EnterCriticalSection();
    /* The callback counts vertical blanks for switch_holding_words. Writing ones except the VBLANK
       bit to I_STAT acknowledges a pending one, and setting the bit in I_MASK lets new ones
       through. */
    const uint32_t vblank =
        OpenEvent(EV_CLASS_ROOT_COUNTER(3), EV_SPEC_INTERRUPTED, EV_MODE_CALLBACK, count_vblank);
    EnableEvent(vblank);
    io_write32(I_STAT, ~IRQ_VBLANK);
    io_write32(I_MASK, io_read32(I_MASK) | IRQ_VBLANK);
    const uint32_t thread = OpenTh(thread_body, stack_top, gp);
    ExitCriticalSection();
    check("OpenTh handle", THREAD_HANDLE | 1, thread, NULL);
    check_new_thread_block(thread, stack_top, gp);
    /* Written after OpenTh, since the thread must run with interrupts enabled for its own wait on
       vblank_events to end. */
    thread_block(thread)->sr = THREAD_SR;

    static volatile SwitchRecord main_record;
    /* Tracing the rounds: in round 1, ChangeTh starts thread_body, which switches back. Each later
       main switch resumes the thread's pending ChangeTh. The main's three calls all return, but
       the thread's third never does, so the thread records two results, THREAD_ROUNDS - 1. */
    for (uint32_t round = 1; round <= THREAD_ROUNDS; ++round) {
        fill_words(main_words, round);
        switch_holding_words(thread, main_words, &main_record);
    }
    /* Read only after the last switch back, so it must name TCB 0. */
    const uint32_t main_current = (uint32_t)current_tcb();
    check("thread rounds run", THREAD_ROUNDS, thread_rounds, NULL);
    check("main thread's registers across ChangeTh", 0, main_record.differences, NULL);
    check("thread's registers across ChangeTh", 0, thread_record.differences, NULL);
    check("ChangeTh returns 1 in the main thread", THREAD_ROUNDS, main_record.results, NULL);
    check("ChangeTh returns 1 in the thread", THREAD_ROUNDS - 1, thread_record.results, NULL);
    check("PCB names the thread while it runs", (uint32_t)thread_block(thread), thread_current,
          NULL);
    check("PCB names the main TCB after it", (uint32_t)thread_block(MAIN_THREAD), main_current,
          NULL);
    /* The thread's local must lie in [thread_stack, stack_top). */
    check("thread runs on its own stack", 1,
          thread_frame >= (uint32_t)thread_stack && thread_frame < stack_top, NULL);
    /* The thread is closed while its ChangeTh is still pending, and its TCB must come back free. */
    check("CloseTh", 1, (uint32_t)CloseTh(thread), " result");
    check("CloseTh", TCB_FREE, thread_block(thread)->status, " status");

    /* Masks the vertical blank again and frees its EvCB so the thread exhaustion check runs
       without that callback. */
    EnterCriticalSection();
    io_write32(I_MASK, io_read32(I_MASK) & ~IRQ_VBLANK);
    CloseEvent(vblank);
    ExitCriticalSection();
}

/* None of these threads runs, so they can all share one stack top and a gp of 0. The checks hold
   only if the table has at most 17 TCBs, since the main thread keeps one. */
static void check_thread_exhaustion(void) {
    uint32_t handles[16];
    uint32_t opened = 0;
    uint32_t last = 0;
    const uint32_t stack_top = (uint32_t)&thread_stack[THREAD_STACK_WORDS - 4];
    while (opened < sizeof handles / sizeof handles[0]) {
        last = OpenTh(thread_body, stack_top, 0);
        if (last == NO_HANDLE) break;
        handles[opened++] = last;
    }
    check("OpenTh opens every TCB but the main one", thread_blocks() - 1, opened, NULL);
    check("OpenTh with no free TCB", NO_HANDLE, last, NULL);
    for (uint32_t i = 0; i < opened; ++i)
        CloseTh(handles[i]);
}

int main(void) {
    check_open_event();
    check_event_states();
    check_callback_event();
    check_event_exhaustion();
    check_thread_switches();
    check_thread_exhaustion();
    return 0;
}
