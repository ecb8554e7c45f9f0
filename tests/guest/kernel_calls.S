/* Calls into the BIOS kernel the way game runtimes make them: a jump to the dispatcher
   at 0xA0, 0xB0 or 0xC0 with the function number in t1, loaded in the delay slot. The
   function returns straight to the caller's ra. Prototypes are in kernel.h. */
    .set noreorder
    .text

.macro KERNEL_FUNCTION name, table, number
    .globl \name
    .type \name, @function
\name:
    li      $t2, \table
    jr      $t2
    li      $t1, \number
.endm

.macro A name, number
    KERNEL_FUNCTION \name, 0xA0, \number
.endm
.macro B name, number
    KERNEL_FUNCTION \name, 0xB0, \number
.endm
.macro C name, number
    KERNEL_FUNCTION \name, 0xC0, \number
.endm

    A open, 0x00
    A lseek, 0x01
    A read, 0x02
    A write, 0x03
    A close, 0x04
    A ioctl, 0x05
    A isatty, 0x07
    A getc, 0x08
    A putc, 0x09
    A todigit, 0x0A
    A strtoul, 0x0C
    A strtol, 0x0D
    A abs, 0x0E
    A labs, 0x0F
    A atoi, 0x10
    A atol, 0x11
    A atob, 0x12
    A setjmp, 0x13
    A longjmp, 0x14
    A strcat, 0x15
    A strncat, 0x16
    A strcmp, 0x17
    A strncmp, 0x18
    A strcpy, 0x19
    A strncpy, 0x1A
    A strlen, 0x1B
    A index, 0x1C
    A rindex, 0x1D
    A strchr, 0x1E
    A strrchr, 0x1F
    A strpbrk, 0x20
    A strspn, 0x21
    A strcspn, 0x22
    A strtok, 0x23
    A strstr, 0x24
    A toupper, 0x25
    A tolower, 0x26
    A bcopy, 0x27
    A bzero, 0x28
    A bcmp, 0x29
    A kernel_memcpy, 0x2A
    A kernel_memset, 0x2B
    A memmove, 0x2C
    A memcmp, 0x2D
    A memchr, 0x2E
    A rand, 0x2F
    A srand, 0x30
    A qsort, 0x31
    A malloc, 0x33
    A free, 0x34
    A lsearch, 0x35
    A bsearch, 0x36
    A calloc, 0x37
    A realloc, 0x38
    A InitHeap, 0x39
    A getchar, 0x3B
    A gets, 0x3D
    A puts, 0x3E
    A printf, 0x3F
    A LoadTest, 0x41
    A Load, 0x42
    A Exec, 0x43
    A FlushCache, 0x44
    A GPU_dw, 0x46
    A gpu_send_dma, 0x47
    A SendGP1Command, 0x48
    A GPU_cw, 0x49
    A GPU_cwp, 0x4A
    A send_gpu_linked_list, 0x4B
    A gpu_abort_dma, 0x4C
    A GetGPUStatus, 0x4D
    A gpu_sync, 0x4E
    A _bu_init, 0x70
    A _96_init, 0x71
    A _96_remove, 0x72
    A SetConf, 0x9C
    A GetConf, 0x9D
    A SetMem, 0x9F
    A LoadExec, 0x51
    A CdGetLbn, 0xA4
    A CdReadSector, 0xA5
    A CdGetStatus, 0xA6
    A _card_info, 0xAB
    A _card_load, 0xAC
    A card_write_test, 0xAF
    A GetSystemInfo, 0xB4

    B alloc_kernel_memory, 0x00
    B free_kernel_memory, 0x01
    B init_timer, 0x02
    B get_timer, 0x03
    B enable_timer_irq, 0x04
    B disable_timer_irq, 0x05
    B restart_timer, 0x06
    B DeliverEvent, 0x07
    B OpenEvent, 0x08
    B CloseEvent, 0x09
    B WaitEvent, 0x0A
    B TestEvent, 0x0B
    B EnableEvent, 0x0C
    B DisableEvent, 0x0D
    B OpenTh, 0x0E
    B CloseTh, 0x0F
    B ChangeTh, 0x10
    B InitPAD, 0x12
    B StartPAD, 0x13
    B StopPAD, 0x14
    B PAD_init, 0x15
    B PAD_dr, 0x16
    B ReturnFromException, 0x17
    B ResetEntryInt, 0x18
    B HookEntryInt, 0x19
    B UnDeliverEvent, 0x20
    B format, 0x41
    B firstfile, 0x42
    B nextfile, 0x43
    B rename, 0x44
    B erase, 0x45
    B InitCARD, 0x4A
    B StartCARD, 0x4B
    B StopCARD, 0x4C
    B _card_write, 0x4E
    B _card_read, 0x4F
    B _new_card, 0x50
    B _get_errno, 0x54
    B _get_error, 0x55
    B GetC0Table, 0x56
    B GetB0Table, 0x57
    B _card_chan, 0x58
    B ChangeClearPAD, 0x5B
    B _card_status, 0x5C
    B _card_wait, 0x5D

    C EnqueueTimerAndVblankIrqs, 0x00
    C EnqueueSyscallHandler, 0x01
    C SysEnqIntRP, 0x02
    C SysDeqIntRP, 0x03
    C InstallExceptionHandlers, 0x07
    C SysInitMemory, 0x08
    C ChangeClearRCnt, 0x0A
    C SetIrqAutoAck, 0x0D

/* SYSCALL 1 and 2: the kernel changes the SR that the exception return restores. */
    .globl EnterCriticalSection
EnterCriticalSection:
    li      $a0, 1
    syscall
    jr      $ra
    nop

    .globl ExitCriticalSection
ExitCriticalSection:
    li      $a0, 2
    syscall
    jr      $ra
    nop
