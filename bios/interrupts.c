/* The exception handler's C half: the four priority chains every exception walks, the
   kernel's own chain elements (SYSCALL, root counters and vertical blank, pads and cards,
   DefInt), the exit through the HookEntryInt record and the unresolved-exception stop.

   Like the original kernel, nothing records which interrupt caused the entry: each
   element reads I_STAT again, and only acknowledges when its clear flag says so. */
#include "kernel.h"

#define PRIORITIES 4
#define EXC_INTERRUPT 0
#define EXC_SYSCALL 8
#define SR_CRITICAL 0x404u        /* IEp and IM bit 10: interrupts on after the return */
#define UNRESOLVED_EXCEPTION 0x40 /* A-table number of SystemErrorUnresolvedException */

extern void (*a_table[])(void);

static JmpBuf default_exit;
static JmpBuf* exit_record = &default_exit;

/* ChangeClearRCnt flags for timers 0-2 and the vertical blank (3), ChangeClearPAD's
   flag, and SetIrqAutoAck's per-line flags for DefInt. */
static uint8_t clear_root_counter[4];
static uint8_t clear_pad;
static uint8_t auto_acknowledge[IRQ_COUNT];

static uint32_t exception_code(uint32_t cause) {
    return (cause >> 2) & 0x1F;
}

static ExCB* chain(int priority) {
    return (ExCB*)TABLES->excb.base + priority;
}

static uint32_t irq_pending(uint32_t irq) {
    return IO(I_STAT) & IO(I_MASK) & (1u << irq);
}

/* Writing 0 bits acknowledges; a read-modify-write could drop a request. */
static void acknowledge(uint32_t irq) {
    IO(I_STAT) = ~(1u << irq);
}

void SysEnqIntRP(int priority, IntRp* element) {
    if ((unsigned)priority >= PRIORITIES) return;
    element->next = chain(priority)->head;
    chain(priority)->head = element;
}

void SysDeqIntRP(int priority, IntRp* element) {
    if ((unsigned)priority >= PRIORITIES) return;
    for (IntRp** link = &chain(priority)->head; *link; link = &(*link)->next) {
        if (*link == element) {
            *link = element->next;
            return;
        }
    }
}

static int syscall_handler(void) {
    Tcb* tcb = current_tcb();
    if (exception_code(tcb->cause) != EXC_SYSCALL) return 0;
    tcb->epc += 4;
    switch (tcb->regs[4]) {
    case 0: break;
    case 1: /* EnterCriticalSection: did interrupts stay on until now? */
        tcb->regs[2] = (tcb->sr & SR_CRITICAL) == SR_CRITICAL;
        tcb->sr &= ~SR_CRITICAL;
        break;
    case 2: tcb->sr |= SR_CRITICAL; break;
    case 3: /* ChangeThread: the registers are saved; resume the other TCB */
        ((Pcb*)TABLES->pcb.base)->current = (Tcb*)tcb->regs[5];
        break;
    default: DeliverEvent(EV_CLASS_CPU, EV_SPEC_SYSCALL); break;
    }
    ReturnFromException();
}

static int root_counter_event(uint32_t counter, uint32_t irq) {
    if (!irq_pending(irq)) return 0;
    DeliverEvent(EV_CLASS_ROOT_COUNTER(counter), EV_SPEC_INTERRUPTED);
    if (clear_root_counter[counter]) {
        acknowledge(irq);
        ReturnFromException();
    }
    return 0;
}

static int timer0_handler(void) {
    return root_counter_event(0, IRQ_TIMER0);
}

static int timer1_handler(void) {
    return root_counter_event(1, IRQ_TIMER0 + 1);
}

static int timer2_handler(void) {
    return root_counter_event(2, IRQ_TIMER0 + 2);
}

/* The vertical blank delivers its root-counter event; while the pads run, their handler
   further down the chains polls first and then acknowledges for both. */
static int vblank_handler(void) {
    if (!irq_pending(IRQ_VBLANK)) return 0;
    DeliverEvent(EV_CLASS_ROOT_COUNTER(3), EV_SPEC_INTERRUPTED);
    if (clear_root_counter[3] && !pads_running()) {
        acknowledge(IRQ_VBLANK);
        ReturnFromException();
    }
    return 0;
}

/* The pads and the memory cards: a card command moves on at each of its IRQ 7s, and the
   bus goes to the pads first at each vertical blank. */
static int pad_handler(void) {
    if (irq_pending(IRQ_PAD)) card_interrupt();
    if (!irq_pending(IRQ_VBLANK)) return 0;
    card_free_bus();
    poll_pads();
    card_start_next();
    if (clear_pad || clear_root_counter[3]) {
        acknowledge(IRQ_VBLANK);
        ReturnFromException();
    }
    return 0;
}

/* Event class per interrupt line: vblank, GPU, CD-ROM, DMA, timers 0-2, pads, SIO, SPU,
   PIO. Timer 2 delivers timer 1's class, as on the original. */
static const uint32_t irq_event_class[IRQ_COUNT] = {
    0xF0000001u, 0xF0000002u, 0xF0000003u, 0xF0000004u, 0xF0000005u, 0xF0000006u,
    0xF0000006u, 0xF0000008u, 0xF000000Bu, 0xF0000009u, 0xF000000Au,
};

static int default_interrupt_handler(void) {
    const uint32_t active = IO(I_STAT) & IO(I_MASK);
    for (uint32_t irq = 0; irq < IRQ_COUNT; ++irq) {
        if (!(active & (1u << irq))) continue;
        DeliverEvent(irq_event_class[irq], EV_SPEC_GENERAL);
        if (auto_acknowledge[irq]) acknowledge(irq);
    }
    return 0;
}

static IntRp syscall_element = {0, 0, syscall_handler, 0};
static IntRp timer_elements[3] = {
    {0, 0, timer0_handler, 0}, {0, 0, timer1_handler, 0}, {0, 0, timer2_handler, 0}};
static IntRp vblank_element = {0, 0, vblank_handler, 0};
static IntRp pad_element = {0, 0, pad_handler, 0};
static IntRp default_interrupt_element = {0, 0, default_interrupt_handler, 0};

#define PAD_PRIORITY 2

void EnqueueSyscallHandler(int priority) {
    SysEnqIntRP(priority, &syscall_element);
}

/* Enqueued at the head, so the vertical blank comes first, then timers 2, 1 and 0. */
void EnqueueTimerAndVblankIrqs(int priority) {
    for (int timer = 0; timer < 3; ++timer)
        SysEnqIntRP(priority, &timer_elements[timer]);
    SysEnqIntRP(priority, &vblank_element);
}

void InitDefInt(int priority) {
    SysEnqIntRP(priority, &default_interrupt_element);
}

void enqueue_pad_handler(void) {
    SysDeqIntRP(PAD_PRIORITY, &pad_element);
    SysEnqIntRP(PAD_PRIORITY, &pad_element);
}

void dequeue_pad_handler(void) {
    SysDeqIntRP(PAD_PRIORITY, &pad_element);
}

int ChangeClearRCnt(uint32_t counter, int flag) {
    if (counter > 3) return 0;
    const int previous = clear_root_counter[counter];
    clear_root_counter[counter] = flag != 0;
    return previous;
}

int change_clear_pad(int flag) {
    const int previous = clear_pad;
    clear_pad = flag != 0;
    return previous;
}

void SetIrqAutoAck(uint32_t irq, int flag) {
    if (irq < IRQ_COUNT) auto_acknowledge[irq] = flag != 0;
}

JmpBuf* ResetEntryInt(void) {
    default_exit =
        (JmpBuf){.ra = (uint32_t)return_through_table, .sp = (uint32_t)exception_stack_top - 4};
    exit_record = &default_exit;
    return &default_exit;
}

void HookEntryInt(JmpBuf* exit) {
    exit_record = exit;
}

/* Root counters and pads acknowledge by default; DefInt acknowledges nothing. */
void reset_interrupt_flags(void) {
    for (int counter = 0; counter < 4; ++counter)
        clear_root_counter[counter] = 1;
    clear_pad = 1;
    for (int irq = 0; irq < IRQ_COUNT; ++irq)
        auto_acknowledge[irq] = 0;
}

/* C(07h): the vector at 0x80 and its copy at 0, whose first word then reads 3 as on the
   original: some games read these words. */
void InstallExceptionHandlers(void) {
    volatile uint32_t* vector = (volatile uint32_t*)0x80000080u;
    volatile uint32_t* copy = (volatile uint32_t*)0x80000000u;
    for (int i = 0; i < 4; ++i)
        vector[i] = copy[i] = exception_vector[i];
    copy[0] = 3;
}

void exception_dispatch(void) {
    for (int priority = 0; priority < PRIORITIES; ++priority) {
        for (IntRp* element = chain(priority)->head; element;) {
            IntRp* next = element->next;
            const int result = element->func1 ? element->func1() : 0;
            if (result && element->func2) element->func2(result);
            element = next;
        }
    }
    if (exception_code(current_tcb()->cause) != EXC_INTERRUPT) {
        DeliverEvent(EV_CLASS_CPU, EV_SPEC_GENERAL);
        /* A(40h) through the table in RAM, which a program may have replaced; if that
           function returns, so does the exception, to the interrupted thread. */
        a_table[UNRESOLVED_EXCEPTION]();
        ReturnFromException();
    }
    /* The exit record's setjmp returns 1. */
    longjmp(exit_record, 1);
}
