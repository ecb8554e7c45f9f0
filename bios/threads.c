/* Threads: TCBs opened with a PC, stack and gp, and switched to through SYSCALL 3, which
   saves the running thread's registers into its TCB and resumes the other one's. Handles
   are 0xFF000000 | index. */
#include "kernel.h"

static Tcb* thread_table(void) {
    return (Tcb*)TABLES->tcb.base;
}

static uint32_t thread_count(void) {
    return TABLES->tcb.size / sizeof(Tcb);
}

int get_free_TCB_slot(void) {
    for (uint32_t i = 0; i < thread_count(); ++i)
        if (thread_table()[i].status != TCB_USED) return i;
    return -1;
}

/* The other registers, SR among them, stay as they were: programs set them in the TCB. */
uint32_t OpenTh(uint32_t pc, uint32_t sp, uint32_t gp) {
    const int index = get_free_TCB_slot();
    if (index < 0) return 0xFFFFFFFFu;
    Tcb* tcb = &thread_table()[index];
    tcb->status = TCB_USED;
    tcb->mode = TCB_FREE;
    tcb->epc = pc;
    tcb->regs[29] = tcb->regs[30] = sp;
    tcb->regs[28] = gp;
    return THREAD_HANDLE | index;
}

int CloseTh(uint32_t handle) {
    const uint32_t index = handle & 0xFFFF;
    if (index < thread_count()) thread_table()[index].status = TCB_FREE;
    return 1;
}

/* Returns 1 when the thread that called it runs again. */
int ChangeTh(uint32_t handle) {
    const uint32_t index = handle & 0xFFFF;
    if (index >= thread_count()) return 0;
    change_thread(&thread_table()[index]);
    return 1;
}
