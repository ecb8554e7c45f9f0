/* What kernel_files.c and the executable it loads (kernel_child.c) share: the child's
   link address, the stack LoadExec gives it, and a mailbox in the scratchpad where the
   child notes its entry under Exec and finds the first program's tally under LoadExec. */
#ifndef QUILLON_KERNEL_FILES_H
#define QUILLON_KERNEL_FILES_H

#include <stdint.h>

#define CHILD_BASE 0x80100000u
#define CHILD_LOADEXEC_STACK 0x801FFF00u
#define CHILD_MAILBOX ((volatile uint32_t*)0x1F800000u)
enum { MAIL_A0, MAIL_A1, MAIL_SP, MAIL_RUNS, MAIL_PASSED, MAIL_FAILED };

#endif
