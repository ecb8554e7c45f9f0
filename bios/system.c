/* Boot-time set-up of the kernel's records and the small system functions: table
   getters, configuration, memory size, system information. */
#include "kernel.h"

#define KERNEL_HEAP ((void*)0xA000E000u)
#define KERNEL_HEAP_SIZE 0x2000u
#define PRIORITIES 4

extern uint32_t a_table[], b_table[], c_table[];
extern uint32_t boot_config[3]; /* TCBs, EvCBs, stack top: the order GetConf decoders use */

static void* allocate_table(volatile KernelTable* table, uint32_t size) {
    uint8_t* base = alloc_kernel_memory(size);
    for (uint32_t i = 0; i < size; ++i)
        base[i] = 0;
    table->base = base;
    table->size = size;
    return base;
}

/* Takes every record from a fresh kernel heap and enqueues the kernel's handlers at the
   original priorities: SYSCALL 0, root counters and vertical blank 1, DefInt 3. */
static void allocate_kernel_records(uint32_t threads, uint32_t events) {
    SysInitMemory(KERNEL_HEAP, KERNEL_HEAP_SIZE);
    allocate_table(&TABLES->excb, PRIORITIES * sizeof(ExCB));
    Pcb* pcb = allocate_table(&TABLES->pcb, sizeof(Pcb));
    Tcb* tcbs = allocate_table(&TABLES->tcb, threads * sizeof(Tcb));
    allocate_table(&TABLES->evcb, events * sizeof(EvCB));
    for (uint32_t i = 0; i < threads; ++i)
        tcbs[i].status = TCB_FREE;
    tcbs[0].status = TCB_USED;
    pcb->current = &tcbs[0];
    EnqueueSyscallHandler(0);
    EnqueueTimerAndVblankIrqs(1);
    InitDefInt(3);
}

void kernel_init(void) {
    InstallExceptionHandlers();
    reset_interrupt_flags();
    install_file_tables();
    allocate_kernel_records(boot_config[0], boot_config[1]);
    ResetEntryInt();
    FlushCache();
}

/* A(9Ch): new record counts; everything in the kernel heap is made anew. */
void SetConf(uint32_t events, uint32_t threads, uint32_t stack_top) {
    const int interrupts_were_on = enter_critical_section();
    boot_config[0] = threads;
    boot_config[1] = events;
    boot_config[2] = stack_top;
    allocate_kernel_records(threads, events);
    reset_interrupt_flags();
    /* The new chains lack the pad handler: pads the program started keep polling, and
       the vertical blank keeps its acknowledge. */
    if (pads_running()) enqueue_pad_handler();
    if (interrupts_were_on) exit_critical_section();
}

uint32_t* GetC0Table(void) {
    return c_table;
}

uint32_t* GetB0Table(void) {
    return b_table;
}

/* C(1Ch): the file and console functions of the A table share the B table's. */
void AdjustA0Table(void) {
    for (int i = 0; i < 10; ++i)
        a_table[i] = b_table[0x32 + i];
    for (int i = 0; i < 4; ++i)
        a_table[0x3B + i] = b_table[0x3C + i];
}

/* A(9Fh): 2 or 8 MiB in the RAM size word and the memory control register. */
void SetMem(uint32_t megabytes) {
    if (megabytes != 2 && megabytes != 8) return;
    IO(RAM_SIZE_REGISTER) = megabytes == 2 ? 0x0888u : 0x0B88u;
    RAM_SIZE_MIB = megabytes;
}

extern const uint32_t rom_date;
extern const char rom_version[];

uint32_t GetSystemInfo(uint32_t index) {
    switch (index) {
    case 0: return rom_date;
    case 1: return 3;
    case 2: return (uint32_t)rom_version;
    case 5: return RAM_SIZE_MIB << 10;
    default: return 0;
    }
}
