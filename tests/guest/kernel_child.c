/* The second executable of the kernel_files test, on its disc as CHILD.EXE. Run by Exec
   (a0 is not 1) it notes its entry registers for the first program and returns; started
   by LoadExec (a0 = 1, a1 = 0) it checks its entry itself and closes the test with the
   first program's tally added to its own. */
#include "guest.h"
#include "kernel_files.h"

int main(void) {
    if (entry_state.a0 != 1) {
        CHILD_MAILBOX[MAIL_A0] = entry_state.a0;
        CHILD_MAILBOX[MAIL_A1] = entry_state.a1;
        CHILD_MAILBOX[MAIL_SP] = entry_state.sp;
        CHILD_MAILBOX[MAIL_RUNS] += 1;
        return_to_loader(0);
    }
    checks_passed += CHILD_MAILBOX[MAIL_PASSED];
    checks_failed += CHILD_MAILBOX[MAIL_FAILED];
    check("LoadExec: a1 = 0", 0, entry_state.a1, NULL);
    check("LoadExec: sp is the given stack", CHILD_LOADEXEC_STACK, entry_state.sp, NULL);
    check("LoadExec: fp too", CHILD_LOADEXEC_STACK, entry_state.fp, NULL);
    return 0;
}
