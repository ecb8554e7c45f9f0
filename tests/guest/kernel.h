/* The BIOS kernel as a program sees it: the functions behind the A, B and C dispatchers
   (kernel_calls.S), the SYSCALL wrappers, and the records in low RAM that games read and
   patch. Guest programs that use the kernel list kernel_calls.S among their sources. */
#ifndef QUILLON_KERNEL_H
#define QUILLON_KERNEL_H

#include <stddef.h>
#include <stdint.h>

/* Records reached through the table of tables at 0x100. */
typedef struct {
    uint32_t status; /* 0x1000 free, 0x4000 in use */
    uint32_t mode;
    /* Indexed by register number, so with the comment above the unused entries are 0 and 26; the
       whole record comes to 2 + 32 + 5 + 9 = 48 words, 0xC0 bytes. */
    uint32_t regs[32]; /* r0 and k0 unused */
    uint32_t epc, hi, lo, sr, cause;
    uint32_t unused[9];
} Tcb;

typedef struct {
    /* class_id, spec and mode take OpenEvent's arguments of the same names and func its callback,
       while status holds one of the EV_STATUS values; the record is seven words. */
    uint32_t class_id, status, spec, mode;
    void (*func)(void);
    uint32_t unused[2];
} EvCB;

/* An element of an interrupt priority chain (SysEnqIntRP). */
typedef struct IntRp {
    /* Links the elements queued at one priority; SysEnqIntRP and SysDeqIntRP take that priority
       and the element. */
    struct IntRp* next;
    void (*func2)(int);
    int (*func1)(void);
    uint32_t unused;
} IntRp;

/* setjmp record, also the exit record of HookEntryInt. */
typedef struct {
    /* Twelve words in all, which setjmp fills and longjmp reads back. */
    uint32_t ra, sp, fp, s[8], gp;
} JmpBuf;

typedef struct {
    /* base addresses the table's first record; KERNEL_TABLES indexes an array of these pairs. */
    uint32_t base, size;
} KernelTable;

/* What firstfile and nextfile fill in. */
typedef struct DirectoryEntry {
    /* The name without its device prefix: kernel_card.c lists bu00:BESLES-* and compares this with
       BESLES-12345QUILLON. */
    char name[20];
    uint32_t attributes;
    uint32_t size;
    struct DirectoryEntry* next;
    /* Counted in 128-byte sectors: kernel_card.c expects a file in block 1 to start at 0x2000 /
       128 = 64. */
    uint32_t first_sector;
    uint32_t reserved;
} DirectoryEntry;

/* Bytes 10h-4Bh of a PS-X EXE header, which LoadTest and Load fill in and Exec starts
   from, with Exec's save area for the caller's registers at the end. */
typedef struct {
    /* pc sits at header byte 0x10, so stack_base falls at 0x30 and saved_s0 at 0x48; the fifteen
       words end at byte 0x4B. */
    uint32_t pc, gp, text_address, text_size, data_address, data_size, bss_address, bss_size;
    uint32_t stack_base, stack_offset;
    uint32_t saved_sp, saved_fp, saved_gp, saved_ra, saved_s0;
} ExecHeader;
/* volatile makes each access read or write RAM, so the program never works on a stale copy of a
   record that the kernel keeps. */
#define KERNEL_TABLES ((volatile KernelTable*)0x80000100u)
/* Indexes into KERNEL_TABLES, eight bytes per pair: entry n lies at 0x100 + 8n, so
   TABLE_UNUSED_118 (3) sits at 0x118, TABLE_EVCB at 0x120, TABLE_FCB at 0x140 and TABLE_DCB at
   0x150. */
enum {
    TABLE_EXCB,
    TABLE_PCB,
    TABLE_TCB,
    TABLE_UNUSED_118,
    TABLE_EVCB,
    TABLE_FCB = 8,
    TABLE_DCB = 10
};

/* Event classes, specs, statuses and modes. */
#define EV_CLASS_VBLANK_IRQ 0xF0000001u
#define EV_CLASS_CPU 0xF0000010u
#define EV_CLASS_CARD 0xF0000011u
/* n picks the counter; kernel_card.c opens EV_CLASS_ROOT_COUNTER(3) and counts each of its
   deliveries as one frame. */
#define EV_CLASS_ROOT_COUNTER(n) (0xF2000000u + (n))
#define EV_CLASS_CARD_HIGH 0xF4000001u
#define EV_CLASS_USER(n) (0xF3000000u + (n))
/* Each spec is a single bit, from 0x0002 up to 0x8000. */
#define EV_SPEC_INTERRUPTED 0x0002u
#define EV_SPEC_IO_END 0x0004u
#define EV_SPEC_TIMEOUT 0x0100u
#define EV_SPEC_GENERAL 0x1000u
#define EV_SPEC_NEW_CARD 0x2000u
#define EV_SPEC_SYSCALL 0x4000u
#define EV_SPEC_ERROR 0x8000u
#define EV_STATUS_FREE 0x0000u
#define EV_STATUS_DISABLED 0x1000u
#define EV_STATUS_ENABLED 0x2000u
#define EV_STATUS_READY 0x4000u
#define EV_MODE_CALLBACK 0x1000u
/* kernel_card.c opens every event with EV_MODE_READY and a null func, then polls TestEvent until
   it returns 1. */
#define EV_MODE_READY 0x2000u

/* open's mode: read, write, create (cards) with the size in blocks, without waiting
   (cards); lseek's origins. */
#define FILE_READ 0x0001
#define FILE_WRITE 0x0002
#define FILE_CREATE 0x0200
#define FILE_ASYNC 0x8000
/* Moves the block count into the upper half of the mode: FILE_CREATE | FILE_WRITE | FILE_BLOCKS(2)
   is 0x200 | 0x2 | 0x20000 = 0x20202. */
#define FILE_BLOCKS(n) ((n) << 16)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

/* Error codes of the file functions (_get_errno, _get_error). */
#define ERROR_NOT_FOUND 0x02
#define ERROR_BAD_FD 0x09
#define ERROR_GENERAL 0x10
#define ERROR_EXISTS 0x11
#define ERROR_CROSS_DEVICE 0x12
#define ERROR_UNKNOWN_DEVICE 0x13
/* kernel_card.c expects this from _get_error after a write of 100 bytes, which is not a whole
   128-byte sector. */
#define ERROR_BAD_POSITION 0x16
#define ERROR_NO_SPACE 0x1C

/* Syscalls. */
int EnterCriticalSection(void);
void ExitCriticalSection(void);

/* A table: files and console. */
int open(const char* name, int mode);
int lseek(int fd, int offset, int whence);
int read(int fd, void* dst, int length);
int write(int fd, const void* src, int length);
int close(int fd);
int ioctl(int fd, int command, int argument);
int isatty(int fd);
int getc(int fd);
int putc(int character, int fd);
int getchar(void);
char* gets(char* buffer);
void puts(const char* text);
int printf(const char* format, ...);

/* A table: the standard library. */
int todigit(int character);
unsigned long strtoul(const char* text, char** end, int base);
long strtol(const char* text, char** end, int base);
int abs(int value);
long labs(long value);
int atoi(const char* text);
long atol(const char* text);
char* atob(const char* text, int* value);
int setjmp(JmpBuf* buffer);
void longjmp(JmpBuf* buffer, int value);
char* strcat(char* destination, const char* source);
char* strncat(char* destination, const char* source, size_t count);
int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t count);
char* strcpy(char* destination, const char* source);
char* strncpy(char* destination, const char* source, size_t count);
int strlen(const char* text);
char* index(const char* text, int character);
char* rindex(const char* text, int character);
char* strchr(const char* text, int character);
char* strrchr(const char* text, int character);
char* strpbrk(const char* text, const char* set);
int strspn(const char* text, const char* set);
int strcspn(const char* text, const char* set);
char* strtok(char* text, const char* delimiters);
char* strstr(const char* text, const char* pattern);
int toupper(int character);
int tolower(int character);
void* bcopy(const void* source, void* destination, size_t count);
void bzero(void* destination, size_t count);
int bcmp(const void* a, const void* b, size_t count);
/* Named apart from the memcpy and memset that guest_support.c defines, so both can be linked into
   one program. */
void* kernel_memcpy(void* destination, const void* source, size_t count);
void* kernel_memset(void* destination, int value, size_t count);
void* memmove(void* destination, const void* source, size_t count);
int memcmp(const void* a, const void* b, size_t count);
void* memchr(const void* memory, int value, size_t count);
int rand(void);
void srand(uint32_t seed);
void qsort(void* base, size_t count, size_t width, int (*compare)(const void*, const void*));
void* malloc(size_t size);
void free(void* memory);
void* lsearch(const void* key, void* base, int count, int width,
              int (*compare)(const void*, const void*));
void* bsearch(const void* key, const void* base, size_t count, size_t width,
              int (*compare)(const void*, const void*));
void* calloc(size_t count, size_t size);
void* realloc(void* memory, size_t size);
void InitHeap(void* base, size_t size);

/* A table: system. */
uint32_t LoadTest(const char* name, ExecHeader* header);
int Load(const char* name, ExecHeader* header);
int Exec(ExecHeader* header, uint32_t a0, uint32_t a1);
void LoadExec(const char* name, uint32_t stack_base, uint32_t stack_offset)
    __attribute__((noreturn));
void FlushCache(void);
void GPU_dw(int x, int y, int width, int height, const void* source);
void gpu_send_dma(int x, int y, int width, int height, const void* source);
void SendGP1Command(uint32_t command);
int GPU_cw(uint32_t command);
int GPU_cwp(const uint32_t* source, int count);
void send_gpu_linked_list(const void* list);
void gpu_abort_dma(void);
uint32_t GetGPUStatus(void);
int gpu_sync(void);
void _bu_init(void);
void _96_init(void);
void _96_remove(void);
void SetConf(uint32_t events, uint32_t threads, uint32_t stack_top);
void GetConf(uint32_t* events, uint32_t* threads, uint32_t* stack_top);
void SetMem(int megabytes);
int CdGetLbn(const char* name);
int CdReadSector(int count, int lba, void* buffer);
int CdGetStatus(void);
/* port is 0x00 for slot 1 and 0x10 for slot 2; the answer comes later as card events, and the
   return value only tells whether the request was accepted. */
int _card_info(int port);
int _card_load(int port);
int card_write_test(int port);
uint32_t GetSystemInfo(int index);

/* B table. */
void* alloc_kernel_memory(size_t size);
void free_kernel_memory(void* memory);
int init_timer(int timer, uint32_t reload, uint32_t flags);
uint32_t get_timer(int timer);
int enable_timer_irq(int timer);
int disable_timer_irq(int timer);
int restart_timer(int timer);
void DeliverEvent(uint32_t class_id, uint32_t spec);
/* Returns the handle that EnableEvent, TestEvent and CloseEvent take; class_id may also be a file
   descriptor, whose EV_SPEC_IO_END event marks the end of a read opened with FILE_ASYNC. */
uint32_t OpenEvent(uint32_t class_id, uint32_t spec, uint32_t mode, void (*func)(void));
int CloseEvent(uint32_t event);
int WaitEvent(uint32_t event);
int TestEvent(uint32_t event);
int EnableEvent(uint32_t event);
int DisableEvent(uint32_t event);
uint32_t OpenTh(void (*pc)(void), uint32_t sp, uint32_t gp);
int CloseTh(uint32_t thread);
int ChangeTh(uint32_t thread);
void InitPAD(void* buffer1, int size1, void* buffer2, int size2);
void StartPAD(void);
void StopPAD(void);
int PAD_init(uint32_t type, uint32_t* destination, int unused1, int unused2);
uint32_t PAD_dr(void);
void ReturnFromException(void) __attribute__((noreturn));
JmpBuf* ResetEntryInt(void);
void HookEntryInt(JmpBuf* exit);
void UnDeliverEvent(uint32_t class_id, uint32_t spec);
int format(const char* device);
DirectoryEntry* firstfile(const char* pattern, DirectoryEntry* entry);
DirectoryEntry* nextfile(DirectoryEntry* entry);
int rename(const char* old_name, const char* new_name);
int erase(const char* name);
void InitCARD(int pad_enable);
void StartCARD(void);
void StopCARD(void);
int _card_write(int port, int sector, const void* buffer);
int _card_read(int port, int sector, void* buffer);
void _new_card(void);
int _get_errno(void);
int _get_error(int fd);
uint32_t* GetC0Table(void);
uint32_t* GetB0Table(void);
/* Reports the port of the last request: kernel_card.c expects 0x00 or 0x10 back after a request on
   that slot. */
int _card_chan(void);
int ChangeClearPAD(int flag);
/* Takes the slot index rather than the port, so kernel_card.c passes port >> 4: 0x10 becomes 1. */
int _card_status(int slot);
int _card_wait(int slot);

/* C table. */
void EnqueueTimerAndVblankIrqs(int priority);
void EnqueueSyscallHandler(int priority);
void SysEnqIntRP(int priority, IntRp* element);
void SysDeqIntRP(int priority, IntRp* element);
void InstallExceptionHandlers(void);
void SysInitMemory(void* base, size_t size);
int ChangeClearRCnt(int timer, int flag);
void SetIrqAutoAck(int irq, int flag);

#endif
