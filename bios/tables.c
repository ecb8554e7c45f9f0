/* The A, B and C function tables. The dispatchers at 0xA0, 0xB0 and 0xC0 jump through
   them with the function number in t1; games read and patch entries directly, so they
   live in RAM at the original places: the A table at 0x200, the C table with the B table
   right after it (a C number from 0x80 up reaches into the B table on the original).
   Numbers without a function return 0; SystemError-class numbers stop with a report. */
#include <stdint.h>

typedef void (*Function)(void);

/* Every function the tables name, declared alike: the tables only hold addresses. */
#define F(name) extern void name(void);
#include "table_functions.h"
#undef F

/* Each table starts from the default and then names its functions. */
#pragma GCC diagnostic ignored "-Woverride-init"

__attribute__((section(".table.a"))) Function a_table[0xC0] = {
    [0x00 ... 0xBF] = return_zero,
    [0x00] = open,
    [0x01] = lseek,
    [0x02] = read,
    [0x03] = write,
    [0x04] = close,
    [0x05] = ioctl,
    [0x06] = exit,
    [0x07] = return_zero, /* isatty: the console is no DUART */
    [0x08] = getc,
    [0x09] = putc,
    [0x0A] = todigit,
    [0x0B] = system_error, /* atof: needs the absent COP1 */
    [0x0C] = strtoul,
    [0x0D] = strtol,
    [0x0E] = abs,
    [0x0F] = labs,
    [0x10] = atoi,
    [0x11] = atol,
    [0x12] = atob,
    [0x13] = setjmp,
    [0x14] = longjmp,
    [0x15] = strcat,
    [0x16] = strncat,
    [0x17] = strcmp,
    [0x18] = strncmp,
    [0x19] = strcpy,
    [0x1A] = strncpy,
    [0x1B] = strlen,
    [0x1C] = index,
    [0x1D] = rindex,
    [0x1E] = index,
    [0x1F] = rindex,
    [0x20] = strpbrk,
    [0x21] = strspn,
    [0x22] = strcspn,
    [0x23] = strtok,
    [0x24] = strstr,
    [0x25] = toupper,
    [0x26] = tolower,
    [0x27] = bcopy,
    [0x28] = bzero,
    [0x29] = bcmp,
    [0x2A] = memcpy,
    [0x2B] = memset,
    [0x2C] = memmove,
    [0x2D] = memcmp,
    [0x2E] = memchr,
    [0x2F] = rand,
    [0x30] = srand,
    [0x31] = qsort,
    [0x32] = system_error, /* strtod: needs the absent COP1 */
    [0x33] = malloc,
    [0x34] = free,
    [0x35] = lsearch,
    [0x36] = bsearch,
    [0x37] = calloc,
    [0x38] = realloc,
    [0x39] = InitHeap,
    [0x3A] = exit,
    [0x3B] = getchar,
    [0x3C] = putchar,
    [0x3D] = gets,
    [0x3E] = puts,
    [0x3F] = printf,
    [0x40] = SystemErrorUnresolvedException,
    [0x41] = return_zero, /* LoadTest, Load, Exec: the kernel loads no files */
    [0x44] = FlushCache,
    [0x46] = GPU_dw,
    [0x47] = gpu_send_dma,
    [0x48] = SendGP1Command,
    [0x49] = GPU_cw,
    [0x4A] = GPU_cwp,
    [0x4B] = send_gpu_linked_list,
    [0x4C] = gpu_abort_dma,
    [0x4D] = GetGPUStatus,
    [0x4E] = gpu_sync,
    [0x4F] = system_error,
    [0x50] = system_error,
    [0x53] = system_error,
    [0x9A] = system_error,
    [0x9B] = system_error,
    [0x9C] = SetConf,
    [0x9D] = GetConf,
    [0x9F] = SetMem,
    [0xA1] = system_error,
    [0xA4] = return_minus_one, /* CdGetLbn: the kernel reads no disc */
    [0xA5] = return_minus_one, /* CdReadSector */
    [0xA6] = return_minus_one, /* CdGetStatus */
    [0xAB] = _card_info,
    [0xAC] = _card_info, /* _card_load answers alike with no card */
    [0xAF] = _card_info, /* card_write_test, too */
    [0xB4] = GetSystemInfo,
};

__attribute__((section(".table.c"))) Function c_table[0x80] = {
    [0x00 ... 0x7F] = return_zero,
    [0x00] = EnqueueTimerAndVblankIrqs,
    [0x01] = EnqueueSyscallHandler,
    [0x02] = SysEnqIntRP,
    [0x03] = SysDeqIntRP,
    [0x04] = get_free_EvCB_slot,
    [0x05] = get_free_TCB_slot,
    [0x06] = exception_handler,
    [0x07] = InstallExceptionHandlers,
    [0x08] = SysInitMemory,
    [0x0A] = ChangeClearRCnt,
    [0x0B] = system_error,
    [0x0C] = InitDefInt,
    [0x0D] = SetIrqAutoAck,
    [0x1C] = AdjustA0Table,
};

__attribute__((section(".table.b"))) Function b_table[0x100] = {
    [0x00 ... 0xFF] = return_zero,
    [0x00] = alloc_kernel_memory,
    [0x01] = free_kernel_memory,
    [0x02] = init_timer,
    [0x03] = get_timer,
    [0x04] = enable_timer_irq,
    [0x05] = disable_timer_irq,
    [0x06] = restart_timer,
    [0x07] = DeliverEvent,
    [0x08] = OpenEvent,
    [0x09] = CloseEvent,
    [0x0A] = WaitEvent,
    [0x0B] = TestEvent,
    [0x0C] = EnableEvent,
    [0x0D] = DisableEvent,
    [0x0E] = OpenTh,
    [0x0F] = CloseTh,
    [0x10] = ChangeTh,
    [0x12] = InitPAD,
    [0x13] = StartPAD,
    [0x14] = StopPAD,
    [0x15] = PAD_init,
    [0x16] = PAD_dr,
    [0x17] = ReturnFromException,
    [0x18] = ResetEntryInt,
    [0x19] = HookEntryInt,
    [0x1A ... 0x1F] = system_error,
    [0x20] = UnDeliverEvent,
    [0x21 ... 0x23] = system_error,
    [0x2A ... 0x2B] = system_error,
    [0x32] = open,
    [0x33] = lseek,
    [0x34] = read,
    [0x35] = write,
    [0x36] = close,
    [0x37] = ioctl,
    [0x38] = exit,
    [0x39] = return_zero,
    [0x3A] = getc,
    [0x3B] = putc,
    [0x3C] = getchar,
    [0x3D] = putchar,
    [0x3E] = gets,
    [0x3F] = puts,
    [0x42] = return_zero, /* firstfile: no device the kernel reads has files */
    [0x43] = return_zero, /* nextfile: no directory is ever open */
    [0x4A] = InitCARD,
    [0x4E] = _card_read, /* _card_write answers alike with no card */
    [0x4F] = _card_read,
    [0x51] = return_minus_one, /* Krom2RawAdd: no font in this ROM */
    [0x52] = system_error,
    [0x53] = return_minus_one, /* Krom2Offset */
    [0x54] = _get_errno,
    [0x55] = _get_error,
    [0x56] = GetC0Table,
    [0x57] = GetB0Table,
    [0x58] = _card_chan,
    [0x5A] = system_error,
    [0x5B] = ChangeClearPAD,
    [0x5C] = _card_status,
    [0x5D] = _card_status, /* _card_wait: with no card the status is final at once */
};
