/* The kernel's exception handler used the way game runtimes use it: an interrupt
   dispatcher in the HookEntryInt exit that acknowledges I_STAT itself (after
   ChangeClearPAD(0) and ChangeClearRCnt(3, 0)), root-counter events from the vertical
   blank and timer 2 with the kernel or the dispatcher acknowledging, critical sections
   and SYSCALLs, and the program's own elements in the priority chains. */
#include "gte.h"
#include "guest.h"
#include "kernel.h"

#define IRQ_TIMER2 0x040u
#define SR_IEC 0x001u
#define SR_IM2 0x400u
#define EXC_INTERRUPT 0
#define EXC_SYSCALL 8
#define EXC_BREAK 9
#define EXC_RESERVED_INSTRUCTION 10
#define EXC_CODES 32
#define VBLANK_COUNTER 3
#define TIMER2 2
#define RCNT_SYSTEM_CLOCK 0x0001u
#define RCNT_INTERRUPT 0x1000u
#define TIMER2_TARGET 0x4000u
#define FREE_RUNNING 0xFFFFu
/* DefInt's class for timer 2's line: timer 1's, a quirk of the original kernel. */
#define DEFINT_CLASS_TIMER2 0xF0000006u
#define HOOK_STACK_WORDS 512
#define HOOK_VBLANKS 4
#define EVENT_ROUNDS 3
#define CHAIN_VBLANKS 2
/* Bounds on the waits, each some 15 frames, so a lost interrupt fails a check instead of
   running out the frames. */
#define MIX_ROUND_LIMIT 100000u
#define VBLANK_POLL_LIMIT 1500000u
#define TIMER_POLL_LIMIT 100000u
#define K1_MARKER 0x6B31C0DEu
#define V0_MARKER 0x5EC0DE00u
#define SZ_FOR_AVERAGE 0x1000u
#define ZSF3_THIRD 0x555u
#define AVERAGE_Z ((ZSF3_THIRD * 3 * SZ_FOR_AVERAGE) >> 12)
#define HI_MARKER 0x48490000u
#define LO_MARKER 0x00004C4Fu

static uint32_t exception_code(uint32_t cause) {
    return (cause >> 2) & 0x1F;
}

static uint32_t read_sr(void) {
    uint32_t sr;
    __asm__ volatile("mfc0 %0, $12" : "=r"(sr));
    return sr;
}

/* The TCB of the running thread: [0x108] is the PCB, whose first word points at it. */
static Tcb* current_tcb(void) {
    return *(Tcb* volatile*)KERNEL_TABLES[TABLE_PCB].base;
}

/* First element of a priority chain: [0x100] holds one {head, 0} pair per priority. */
static IntRp* chain_head(int priority) {
    return ((IntRp* volatile*)KERNEL_TABLES[TABLE_EXCB].base)[2 * priority];
}

/* SYSCALL with a0 = function; v0 goes in as given and comes back as the kernel left it. */
static uint32_t system_call(uint32_t function, uint32_t v0_in) {
    register uint32_t a0 __asm__("$4") = function;
    register uint32_t v0 __asm__("$2") = v0_in;
    __asm__ volatile("syscall" : "+r"(v0) : "r"(a0) : "memory");
    return v0;
}

/* Executes a BREAK and answers its address. */
static uint32_t execute_break(void) {
    uint32_t address;
    __asm__ volatile("la %0, 1f\n1:\tbreak 1" : "=r"(address) : : "memory");
    return address;
}

/* Executes an instruction word no MIPS I opcode decodes and answers its address. */
static uint32_t execute_reserved_instruction(void) {
    uint32_t address;
    __asm__ volatile("la %0, 1f\n1:\t.word 0xFC000000" : "=r"(address) : : "memory");
    return address;
}

static void set_k1(uint32_t value) {
    __asm__ volatile("move $k1, %0" : : "r"(value));
}

static uint32_t get_k1(void) {
    uint32_t value;
    __asm__ volatile("move %0, $k1" : "=r"(value));
    return value;
}

/* ---- The program's interrupt dispatcher in the HookEntryInt exit ---- */

static JmpBuf exit_record;
static uint32_t hook_stack[HOOK_STACK_WORDS] __attribute__((aligned(8)));
static volatile uint32_t hook_vblanks;
static volatile uint32_t hook_timer2;
static volatile uint32_t hook_frame;
static volatile uint32_t hook_epc;

/* Entered when no chain element ended the exception, on its own stack: acknowledges what
   is pending and unmasked, as SDK dispatchers do, and leaves. */
static void __attribute__((noreturn)) interrupt_hook(void) {
    volatile uint32_t marker = 0;
    hook_frame = (uint32_t)&marker;
    hook_epc = current_tcb()->epc;
    const uint32_t pending = io_read32(I_STAT) & io_read32(I_MASK);
    if (pending & IRQ_VBLANK) ++hook_vblanks;
    if (pending & IRQ_TIMER2) ++hook_timer2;
    io_write32(I_STAT, ~pending);
    /* Dispatchers multiply freely: HI and LO are the kernel's to restore. */
    __asm__ volatile("mthi $zero\n\tmtlo $zero" : : : "hi", "lo");
    ReturnFromException();
}

/* setjmp fills gp and the s-registers; the dispatcher brings its own entry and stack. */
static void install_hook(void) {
    setjmp(&exit_record);
    exit_record.ra = (uint32_t)interrupt_hook;
    exit_record.sp = (uint32_t)&hook_stack[HOOK_STACK_WORDS - 4];
    exit_record.fp = exit_record.sp;
    HookEntryInt(&exit_record);
}

static uint32_t wait_hook_vblanks(uint32_t count) {
    const uint32_t start = hook_vblanks;
    for (uint32_t i = 0; i < VBLANK_POLL_LIMIT && hook_vblanks - start < count; ++i) {}
    return hook_vblanks - start;
}

/* Holds the two words in HI and LO until the hook has counted another vertical blank,
   then reads them back. */
static void hold_hi_lo(uint32_t words[2]) {
    const uint32_t start = hook_vblanks;
    uint32_t seen;
    __asm__ volatile(".set push\n\t.set noreorder\n\t"
                     "mthi %[hi]\n\t"
                     "mtlo %[lo]\n"
                     "1:\tlw %[seen], 0(%[count])\n\t"
                     "nop\n\t"
                     "beq %[seen], %[start], 1b\n\t"
                     "nop\n\t"
                     "mfhi %[hi]\n\t"
                     "mflo %[lo]\n\t"
                     ".set pop"
                     : [hi] "+r"(words[0]), [lo] "+r"(words[1]), [seen] "=&r"(seen)
                     : [count] "r"(&hook_vblanks), [start] "r"(start)
                     : "hi", "lo", "memory");
}

typedef struct {
    uint32_t sum;
    uint32_t rounds;
} Mix;

/* Twenty words mixed with multiplies: more live values than the caller-saved registers
   hold, so interrupts find them in t- and s-registers and in HI/LO. Runs until *stop
   reaches stop_at or for limit rounds. */
static Mix mix(uint32_t limit, const volatile uint32_t* stop, uint32_t stop_at) {
    uint32_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, i = 9, j = 10;
    uint32_t k = 11, l = 12, m = 13, n = 14, o = 15, p = 16, q = 17, r = 18, s = 19, t = 20;
    uint32_t round = 0;
    for (; round < limit && *stop < stop_at; ++round) {
        a = a * 0x9E3779B1u + t;
        b = (b ^ a) + (uint32_t)(((uint64_t)b * 0x85EBCA77u) >> 32);
        c += b << 3 | b >> 29;
        d ^= c * 5;
        e += d ^ (e >> 3);
        f = f * 3 + e;
        g ^= f + 0x1234567u;
        h += g >> 1;
        i ^= h * 7;
        j += i ^ 0x55AA55AAu;
        k = k * 9 + j;
        l ^= k >> 2;
        m += l * 11;
        n ^= m + round;
        o += n >> 5;
        p ^= o * 13;
        q += p ^ (q << 1);
        r ^= q + 0x0F0F0F0Fu;
        s += r * 17;
        t ^= s >> 4;
    }
    const uint32_t sum =
        a ^ b ^ c ^ d ^ e ^ f ^ g ^ h ^ i ^ j ^ k ^ l ^ m ^ n ^ o ^ p ^ q ^ r ^ s ^ t;
    return (Mix){sum, round};
}

static void check_hook_dispatcher(void) {
    install_hook();
    check("ChangeClearPAD(0) returns the previous flag", 1, (uint32_t)ChangeClearPAD(0), NULL);
    check("ChangeClearRCnt(3, 0) returns the previous flag", 1,
          (uint32_t)ChangeClearRCnt(VBLANK_COUNTER, 0), NULL);
    io_write32(I_STAT, ~IRQ_VBLANK);
    io_write32(I_MASK, io_read32(I_MASK) | IRQ_VBLANK);

    set_k1(K1_MARKER);
    const Mix interrupted = mix(MIX_ROUND_LIMIT, &hook_vblanks, HOOK_VBLANKS);
    const uint32_t k1 = get_k1();
    check("hook counts vertical blanks", HOOK_VBLANKS, hook_vblanks, NULL);
    const uint32_t stack = (uint32_t)hook_stack;
    check("hook runs on the exit record's stack", 1,
          hook_frame >= stack && hook_frame < stack + sizeof hook_stack, NULL);
    check("k1 survives interrupts", K1_MARKER, k1, NULL);
    uint32_t multiply_result[2] = {HI_MARKER, LO_MARKER};
    hold_hi_lo(multiply_result);
    check("HI survives interrupts", HI_MARKER, multiply_result[0], NULL);
    check("LO survives interrupts", LO_MARKER, multiply_result[1], NULL);

    static const volatile uint32_t never = 0;
    EnterCriticalSection();
    const Mix quiet = mix(interrupted.rounds, &never, 1);
    ExitCriticalSection();
    check("registers survive interrupts", quiet.sum, interrupted.sum, " (checksum)");
}

/* ---- Root-counter events: the vertical blank (3) and timer 2 ---- */

static volatile uint32_t counter_callbacks;
static volatile uint32_t defint_callbacks;

static void count_counter_event(void) {
    ++counter_callbacks;
}

static void count_defint_event(void) {
    ++defint_callbacks;
}

static void start_timer2(void) {
    init_timer(TIMER2, TIMER2_TARGET, RCNT_INTERRUPT | RCNT_SYSTEM_CLOCK);
    io_write32(I_STAT, ~IRQ_TIMER2);
    enable_timer_irq(TIMER2);
}

static void stop_timer2(void) {
    disable_timer_irq(TIMER2);
    init_timer(TIMER2, FREE_RUNNING, RCNT_SYSTEM_CLOCK);
    io_write32(I_STAT, ~IRQ_TIMER2);
}

/* The timers catch up when a timer register is read, so the wait for timer 2 polls one. */
static uint32_t wait_ready(uint32_t event, uint32_t counter) {
    if (counter == VBLANK_COUNTER) return (uint32_t)WaitEvent(event);
    for (uint32_t i = 0; i < TIMER_POLL_LIMIT; ++i) {
        if (TestEvent(event)) return 1;
        get_timer(TIMER2);
    }
    return 0;
}

typedef struct {
    const char* suffix;
    uint32_t counter, irq, defint_class;
    int clear;
} CounterCase;

static uint32_t hook_count(uint32_t irq) {
    return irq == IRQ_VBLANK ? hook_vblanks : hook_timer2;
}

/* A ready-mode and a callback-mode event on the counter's class, and one on DefInt's
   class for the line: with the clear flag set the counter's handler acknowledges and
   ends the exception, so neither DefInt nor the hook sees the interrupt. */
static void check_counter_case(const CounterCase* c) {
    ChangeClearRCnt((int)c->counter, c->clear);
    EnterCriticalSection();
    const uint32_t class_id = EV_CLASS_ROOT_COUNTER(c->counter);
    const uint32_t ready = OpenEvent(class_id, EV_SPEC_INTERRUPTED, EV_MODE_READY, NULL);
    const uint32_t counted =
        OpenEvent(class_id, EV_SPEC_INTERRUPTED, EV_MODE_CALLBACK, count_counter_event);
    const uint32_t general =
        OpenEvent(c->defint_class, EV_SPEC_GENERAL, EV_MODE_CALLBACK, count_defint_event);
    EnableEvent(ready);
    EnableEvent(counted);
    EnableEvent(general);
    counter_callbacks = defint_callbacks = 0;
    const uint32_t hook_before = hook_count(c->irq);
    if (c->counter == TIMER2) start_timer2();
    ExitCriticalSection();

    uint32_t readied = 0;
    for (int round = 0; round < EVENT_ROUNDS; ++round)
        readied += wait_ready(ready, c->counter);

    EnterCriticalSection();
    /* One more delivery may have come after the last wait. */
    const uint32_t deliveries = readied + (uint32_t)TestEvent(ready);
    const uint32_t callbacks = counter_callbacks;
    const uint32_t general_calls = defint_callbacks;
    const uint32_t hooked = hook_count(c->irq) - hook_before;
    if (c->counter == TIMER2) stop_timer2();
    CloseEvent(ready);
    CloseEvent(counted);
    CloseEvent(general);
    ExitCriticalSection();

    check("ready event seen each round", EVENT_ROUNDS, readied, c->suffix);
    check("callback event called on each delivery", deliveries, callbacks, c->suffix);
    check("DefInt's event", c->clear ? 0 : deliveries, general_calls, c->suffix);
    check("hook sees the interrupt", c->clear ? 0 : deliveries, hooked, c->suffix);
}

static void check_root_counter_events(void) {
    static const CounterCase cases[] = {
        {" (vblank, kernel acknowledges)", VBLANK_COUNTER, IRQ_VBLANK, EV_CLASS_VBLANK_IRQ, 1},
        {" (vblank, hook acknowledges)", VBLANK_COUNTER, IRQ_VBLANK, EV_CLASS_VBLANK_IRQ, 0},
        {" (timer 2, kernel acknowledges)", TIMER2, IRQ_TIMER2, DEFINT_CLASS_TIMER2, 1},
        {" (timer 2, hook acknowledges)", TIMER2, IRQ_TIMER2, DEFINT_CLASS_TIMER2, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        check_counter_case(&cases[i]);
    check("ChangeClearRCnt(2, 1) returns the previous flag", 0,
          (uint32_t)ChangeClearRCnt(TIMER2, 1), NULL);
}

/* ---- Critical sections and SYSCALL ---- */

/* Waits for I_STAT to show a vertical blank without acknowledging it. */
static void wait_vblank_pending(void) {
    for (uint32_t i = 0; i < VBLANK_POLL_LIMIT && !(io_read32(I_STAT) & IRQ_VBLANK); ++i) {}
}

static void check_critical_sections(void) {
    ChangeClearRCnt(VBLANK_COUNTER, 0);
    wait_hook_vblanks(1); /* start right after a blank */
    const uint32_t first = (uint32_t)EnterCriticalSection();
    const uint32_t sr_inside = read_sr();
    const uint32_t nested = (uint32_t)EnterCriticalSection();
    const uint32_t start = hook_vblanks;
    wait_vblank_pending();
    const uint32_t taken_inside = hook_vblanks - start;
    ExitCriticalSection();
    const uint32_t taken_on_exit = hook_vblanks - start;
    const uint32_t sr_after = read_sr();

    check("EnterCriticalSection with interrupts on", 1, first, NULL);
    check("EnterCriticalSection inside one", 0, nested, NULL);
    check("SR inside: IEc and IM bit 10", 0, sr_inside & (SR_IEC | SR_IM2), NULL);
    check("pending vblank not taken inside", 0, taken_inside, NULL);
    check("pending vblank taken by ExitCriticalSection", 1, taken_on_exit, NULL);
    check("SR after ExitCriticalSection: IEc and IM bit 10", SR_IEC | SR_IM2,
          sr_after & (SR_IEC | SR_IM2), NULL);
}

/* A vblank made pending inside a critical section is let in by the SR write right before
   AVSZ3, so it is taken on the GTE command. The command has not run yet when this machine
   takes an interrupt, and the kernel returns to EPC: it runs exactly once. */
static void check_interrupt_on_gte_command(void) {
    ChangeClearRCnt(VBLANK_COUNTER, 0);
    gte_set_average_z(ZSF3_THIRD);
    gte_write(GTE_SZ1, SZ_FOR_AVERAGE);
    gte_write(GTE_SZ2, SZ_FOR_AVERAGE);
    gte_write(GTE_SZ3, SZ_FOR_AVERAGE);
    gte_write(GTE_OTZ, 0);
    EnterCriticalSection();
    const uint32_t sr = read_sr() | SR_IEC | SR_IM2;
    wait_vblank_pending();
    const uint32_t start = hook_vblanks;
    uint32_t command;
    __asm__ volatile(".set push\n\t.set noreorder\n\t"
                     "la %0, 1f\n\t"
                     "mtc0 %1, $12\n"
                     "1:\tcop2 %2\n\t"
                     "nop\n\t"
                     ".set pop"
                     : "=&r"(command)
                     : "r"(sr), "i"(GTE_AVSZ3)
                     : "memory");
    const uint32_t taken = hook_vblanks - start;
    check("interrupt on a GTE command", 1, taken, " (vblanks taken)");
    check("interrupt on a GTE command", command, hook_epc, " (EPC)");
    check("interrupted GTE command runs once", AVERAGE_Z, gte_read(GTE_OTZ), " (AVSZ3 OTZ)");
}

static volatile uint32_t syscall_events;

static void count_syscall_event(void) {
    ++syscall_events;
}

/* SYSCALL 0 does nothing; a number past 3 delivers (F0000010h, 4000h) and returns. */
static void check_system_calls(void) {
    static const struct {
        const char* name;
        uint32_t function, events;
    } cases[] = {
        {"SYSCALL 0", 0, 0},
        {"SYSCALL 4", 4, 1},
        {"SYSCALL FF00h", 0xFF00, 1},
    };
    EnterCriticalSection();
    const uint32_t event =
        OpenEvent(EV_CLASS_CPU, EV_SPEC_SYSCALL, EV_MODE_CALLBACK, count_syscall_event);
    EnableEvent(event);
    ExitCriticalSection();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        syscall_events = 0;
        const uint32_t v0 = system_call(cases[i].function, V0_MARKER);
        check(cases[i].name, V0_MARKER, v0, " leaves v0");
        check(cases[i].name, cases[i].events, syscall_events, " events (F0000010h, 4000h)");
    }
    CloseEvent(event);
}

/* ---- The program's own chain elements ---- */

/* Priority 0, head: sees every exception first and hands func2 the exception code. */
static volatile uint32_t seen_by_code[EXC_CODES];
static volatile uint32_t func2_codes;

static int observe(void) {
    const uint32_t code = exception_code(current_tcb()->cause);
    ++seen_by_code[code];
    return (int)code;
}

static void note_code(int code) {
    func2_codes = func2_codes << 8 | (uint32_t)code;
}

/* Priority 0: resolves BREAK by stepping the saved EPC over it. */
static volatile uint32_t break_epc;

static int resolve_break(void) {
    Tcb* tcb = current_tcb();
    if (exception_code(tcb->cause) != EXC_BREAK) return 0;
    break_epc = tcb->epc;
    tcb->epc += 4;
    ReturnFromException();
}

/* Priority 3 and DefInt's vblank event log the order they run in, 'E' and 'D'. */
static volatile uint32_t order_log;

static int late_element(void) {
    if (io_read32(I_STAT) & io_read32(I_MASK) & IRQ_VBLANK) order_log = order_log << 8 | 'E';
    return 0;
}

static void log_defint(void) {
    order_log = order_log << 8 | 'D';
}

static IntRp observer = {0, note_code, observe, 0};
static IntRp break_resolver = {0, 0, resolve_break, 0};
static IntRp late = {0, 0, late_element, 0};

/* Between ExitCriticalSection and EnterCriticalSection: SYSCALL 0, vertical blanks and
   a BREAK. func2 gets the codes of the exceptions that are no interrupt (8 8 9 8). */
static void check_chain_elements(void) {
    ChangeClearRCnt(VBLANK_COUNTER, 0);
    EnterCriticalSection();
    SysEnqIntRP(0, &break_resolver);
    SysEnqIntRP(0, &observer);
    SysEnqIntRP(3, &late);
    const uint32_t defint =
        OpenEvent(EV_CLASS_VBLANK_IRQ, EV_SPEC_GENERAL, EV_MODE_CALLBACK, log_defint);
    EnableEvent(defint);
    for (int code = 0; code < EXC_CODES; ++code)
        seen_by_code[code] = 0;
    func2_codes = order_log = 0;
    ExitCriticalSection();
    system_call(0, 0);
    const uint32_t vblanks = wait_hook_vblanks(CHAIN_VBLANKS);
    const uint32_t break_address = execute_break();
    EnterCriticalSection();
    SysDeqIntRP(0, &observer);
    SysDeqIntRP(0, &break_resolver);
    SysDeqIntRP(3, &late);
    CloseEvent(defint);
    ExitCriticalSection();

    check("vertical blanks waited", CHAIN_VBLANKS, vblanks, NULL);
    check("priority 0 sees interrupts", CHAIN_VBLANKS, seen_by_code[EXC_INTERRUPT], NULL);
    check("priority 0 sees SYSCALLs", 3, seen_by_code[EXC_SYSCALL], NULL);
    check("priority 0 sees BREAK", 1, seen_by_code[EXC_BREAK], NULL);
    check("func2 gets func1's non-zero results", 0x08080908u, func2_codes, NULL);
    check("BREAK resolved: saved EPC", break_address, break_epc, NULL);
    check("priority 3 element runs ahead of DefInt", 0x45444544u, order_log, " ('EDED')");
}

/* Three elements A, B, C enqueued in that order; B, in the middle, is removed first. */
static volatile uint32_t element_calls[3];

static int count_a(void) {
    ++element_calls[0];
    return 0;
}

static int count_b(void) {
    ++element_calls[1];
    return 0;
}

static int count_c(void) {
    ++element_calls[2];
    return 0;
}

static void check_dequeue(void) {
    static IntRp elements[3] = {{0, 0, count_a, 0}, {0, 0, count_b, 0}, {0, 0, count_c, 0}};
    EnterCriticalSection();
    IntRp* const kernel_head = chain_head(0);
    for (int i = 0; i < 3; ++i)
        SysEnqIntRP(0, &elements[i]);
    IntRp* const head = chain_head(0);
    SysDeqIntRP(0, &elements[1]);
    IntRp* const after_c = elements[2].next;
    for (int i = 0; i < 3; ++i)
        element_calls[i] = 0;
    system_call(0, 0);
    const uint32_t calls = element_calls[0] | element_calls[1] << 8 | element_calls[2] << 16;
    SysDeqIntRP(0, &elements[0]);
    SysDeqIntRP(0, &elements[2]);
    IntRp* const emptied = chain_head(0);
    ExitCriticalSection();

    check("SysEnqIntRP puts the newest at the head", (uint32_t)&elements[2], (uint32_t)head, NULL);
    check("SysDeqIntRP of a middle element relinks", (uint32_t)&elements[0], (uint32_t)after_c,
          NULL);
    check("calls of C, B, A with B removed", 0x010001u, calls, NULL);
    check("chain back to the kernel's after removing all", (uint32_t)kernel_head, (uint32_t)emptied,
          NULL);
}

/* No element resolves this BREAK: the kernel delivers (F0000010h, 1000h) before it
   stops, and the event's callback may still resolve it. */
static volatile uint32_t cpu_event_cause;

static void resolve_in_event(void) {
    Tcb* tcb = current_tcb();
    cpu_event_cause = tcb->cause;
    tcb->epc += 4;
    ReturnFromException();
}

static void check_unresolved_break(void) {
    EnterCriticalSection();
    const uint32_t event =
        OpenEvent(EV_CLASS_CPU, EV_SPEC_GENERAL, EV_MODE_CALLBACK, resolve_in_event);
    EnableEvent(event);
    ExitCriticalSection();
    execute_break();
    CloseEvent(event);
    check("unresolved BREAK delivers (F0000010h, 1000h)", EXC_BREAK,
          exception_code(cpu_event_cause), " (CAUSE code seen)");
}

/* A program's own A(40h) function in the table in RAM: the kernel calls it for an
   exception no chain resolves and returns from the exception when it returns. */
static volatile uint32_t unresolved_cause, unresolved_epc;

static void own_unresolved_exception(void) {
    Tcb* tcb = current_tcb();
    unresolved_cause = tcb->cause;
    unresolved_epc = tcb->epc;
    tcb->epc += 4;
}

static void check_own_unresolved_exception(void) {
    volatile uint32_t* a_table = (volatile uint32_t*)0x80000200u;
    const uint32_t original = a_table[0x40];
    a_table[0x40] = (uint32_t)own_unresolved_exception;
    const uint32_t address = execute_reserved_instruction();
    a_table[0x40] = original;
    check("own A(40h) sees the reserved instruction", EXC_RESERVED_INSTRUCTION,
          exception_code(unresolved_cause), " (CAUSE code)");
    check("own A(40h) sees its address", address, unresolved_epc, " (EPC)");
}

/* ResetEntryInt takes the dispatcher out; DefInt acknowledges the blank instead once
   SetIrqAutoAck(0, 1) asks it to. */
static void check_reset_entry(void) {
    ChangeClearRCnt(VBLANK_COUNTER, 0);
    EnterCriticalSection();
    SetIrqAutoAck(0, 1);
    ResetEntryInt();
    const uint32_t ready =
        OpenEvent(EV_CLASS_ROOT_COUNTER(VBLANK_COUNTER), EV_SPEC_INTERRUPTED, EV_MODE_READY, NULL);
    EnableEvent(ready);
    const uint32_t start = hook_vblanks;
    ExitCriticalSection();
    uint32_t readied = 0;
    for (int round = 0; round < EVENT_ROUNDS; ++round)
        readied += (uint32_t)WaitEvent(ready);
    EnterCriticalSection();
    CloseEvent(ready);
    SetIrqAutoAck(0, 0);
    ChangeClearRCnt(VBLANK_COUNTER, 1);
    io_write32(I_MASK, io_read32(I_MASK) & ~IRQ_VBLANK);
    ExitCriticalSection();
    check("after ResetEntryInt: vblank events", EVENT_ROUNDS, readied, NULL);
    check("after ResetEntryInt: hook not entered", 0, hook_vblanks - start, NULL);
}

int main(void) {
    check_hook_dispatcher();
    check_critical_sections();
    check_interrupt_on_gte_command();
    check_root_counter_events();
    check_system_calls();
    check_chain_elements();
    check_dequeue();
    check_unresolved_break();
    check_own_unresolved_exception();
    check_reset_entry();
    return 0;
}
