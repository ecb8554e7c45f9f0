/* Reports for the ways the kernel stops: a SystemError-class call, an exception no
   handler resolved, a program that exits, an executable LoadExec cannot load. The machine then
   spins in place. */
#include "kernel.h"

static void __attribute__((noreturn)) halt(void) {
    console_write("\n");
    for (;;) {}
}

void __attribute__((noreturn)) report_system_error(uint32_t function, uint32_t caller) {
    console_write("\nSystemError: function ");
    console_hex(function);
    console_write(" called from ");
    console_hex(caller);
    halt();
}

void SystemErrorUnresolvedException(void) {
    const Tcb* tcb = current_tcb();
    uint32_t badvaddr;
    __asm__ volatile("mfc0 %0, $8" : "=r"(badvaddr));
    console_write("\nunresolved exception: cause ");
    console_hex(tcb->cause);
    console_write(" epc ");
    console_hex(tcb->epc);
    console_write(" badvaddr ");
    console_hex(badvaddr);
    halt();
}

void __attribute__((noreturn)) exit(int code) {
    console_write("\nthe program exited with code ");
    console_hex(code);
    halt();
}

/* LoadExec with a file it cannot load: the program that asked is gone in the original. */
void __attribute__((noreturn)) report_load_failure(const char* name) {
    console_write("\nLoadExec could not load ");
    console_write(name);
    halt();
}

/* The boot executable's return address: a program that returns has nowhere to go. */
void __attribute__((noreturn)) program_returned(void) {
    console_write("\nthe program returned to the BIOS");
    halt();
}
