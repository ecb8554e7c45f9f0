/* Shared declarations of the kernel's C parts: the records in low RAM that games read
   and patch (their layouts are fixed by the original kernel), the I/O registers the
   kernel touches, and the functions one part of the kernel calls in another. */
#pragma once

#include <stddef.h>
#include <stdint.h>

/* I/O registers. */
#define IO(address) (*(volatile uint32_t*)(address))
#define IO16(address) (*(volatile uint16_t*)(address))
#define IO8(address) (*(volatile uint8_t*)(address))
#define I_STAT 0x1F801070u
#define I_MASK 0x1F801074u
#define DPCR 0x1F8010F0u
#define GP0 0x1F801810u
#define GP1 0x1F801814u
#define GPUSTAT 0x1F801814u
#define TIMER_COUNT(t) (0x1F801100u + 0x10u * (t))
#define TIMER_MODE(t) (0x1F801104u + 0x10u * (t))
#define TIMER_TARGET(t) (0x1F801108u + 0x10u * (t))
#define RAM_SIZE_REGISTER 0x1F801060u

#define IRQ_VBLANK 0
#define IRQ_TIMER0 4
#define IRQ_PAD 7
#define IRQ_COUNT 11

/* Low-RAM words. */
#define RAM_SIZE_MIB (*(volatile uint32_t*)0x80000060u)

/* An element of an interrupt priority chain. */
typedef struct IntRp {
    struct IntRp* next;
    void (*func2)(int);
    int (*func1)(void);
    uint32_t unused;
} IntRp;

typedef struct {
    IntRp* head;
    uint32_t zero;
} ExCB;

/* Thread control block: the register save area of the exception handler. */
typedef struct {
    uint32_t status;
    uint32_t mode;
    uint32_t regs[32];
    uint32_t epc, hi, lo, sr, cause;
    uint32_t unused[9];
} Tcb;

typedef struct {
    Tcb* current;
} Pcb;

typedef struct {
    uint32_t class_id, status, spec, mode;
    void (*func)(void);
    uint32_t unused[2];
} EvCB;

/* setjmp record; also the exit record that HookEntryInt installs. */
typedef struct {
    uint32_t ra, sp, fp, s[8], gp;
} JmpBuf;

typedef struct {
    void* base;
    uint32_t size;
} KernelTable;

/* The table of tables at 0x100. */
typedef struct {
    KernelTable excb, pcb, tcb, unused_118, evcb, unused_128[3], fcb, unused_148, dcb;
} TableOfTables;
#define TABLES ((volatile TableOfTables*)0x80000100u)

#define TCB_FREE 0x1000u
#define TCB_USED 0x4000u
#define EVENT_HANDLE 0xF1000000u
#define THREAD_HANDLE 0xFF000000u

#define EV_STATUS_FREE 0x0000u
#define EV_STATUS_DISABLED 0x1000u
#define EV_STATUS_ENABLED 0x2000u
#define EV_STATUS_READY 0x4000u
#define EV_MODE_CALLBACK 0x1000u
#define EV_MODE_READY 0x2000u

#define EV_CLASS_CPU 0xF0000010u
#define EV_CLASS_CARD 0xF0000011u
#define EV_CLASS_ROOT_COUNTER(n) (0xF2000000u + (n))
#define EV_CLASS_CARD_HIGH 0xF4000001u
#define EV_SPEC_INTERRUPTED 0x0002u
#define EV_SPEC_IO_END 0x0004u
#define EV_SPEC_TIMEOUT 0x0100u
#define EV_SPEC_GENERAL 0x1000u
#define EV_SPEC_NEW_CARD 0x2000u
#define EV_SPEC_SYSCALL 0x4000u
#define EV_SPEC_ERROR 0x8000u

static inline Tcb* current_tcb(void) {
    return ((volatile Pcb*)TABLES->pcb.base)->current;
}

/* exception.S */
void ReturnFromException(void) __attribute__((noreturn));
uint32_t interrupts_off(void);
void interrupts_restore(uint32_t sr);
void exception_handler(void);
extern const uint32_t exception_vector[4];
void return_through_table(void) __attribute__((noreturn));
int enter_critical_section(void);
void exit_critical_section(void);
void change_thread(Tcb* tcb);
void FlushCache(void);
extern uint8_t exception_stack_top[];

/* setjmp.S */
void longjmp(const JmpBuf* record, int value) __attribute__((noreturn));

/* interrupts.c */
void exception_dispatch(void) __attribute__((noreturn));
void SysEnqIntRP(int priority, IntRp* element);
void SysDeqIntRP(int priority, IntRp* element);
void EnqueueSyscallHandler(int priority);
void EnqueueTimerAndVblankIrqs(int priority);
void InitDefInt(int priority);
void enqueue_pad_handler(void);
void dequeue_pad_handler(void);
int change_clear_pad(int flag);
void reset_interrupt_flags(void);
JmpBuf* ResetEntryInt(void);
void InstallExceptionHandlers(void);

/* stop.c */
void SystemErrorUnresolvedException(void) __attribute__((noreturn));
void program_returned(void) __attribute__((noreturn));
void report_load_failure(const char* name) __attribute__((noreturn));

/* events.c */
void DeliverEvent(uint32_t class_id, uint32_t spec);

/* pad.c: the pads, and the controller port's byte exchange that the cards share. */
#define JOY_DATA 0x1F801040u
#define JOY_CTRL 0x1F80104Au
int pads_running(void);
void poll_pads(void);
void set_pad_enable(int enable);
void StartPAD(void);
uint32_t port_control(uint32_t port);
void acknowledge_port(uint32_t control);
uint32_t receive_byte(void);
int select_device(uint32_t port, uint32_t address);

/* heap.c */
/* Blocks follow each other from start to end, each a header word (the payload size, bit 0
   set while free) and the payload. start is NULL until the heap has been given memory. */
typedef struct {
    uint32_t* start;
    uint32_t* end;
} Heap;
void heap_init(Heap* heap, void* base, uint32_t size);
void* heap_alloc(Heap* heap, uint32_t size);
void heap_free(Heap* heap, void* memory);

/* console.c: the character output every text function goes through. */
void console_putchar(int character);
void console_write(const char* text);
void console_hex(uint32_t value);

/* Kernel heap (0xE000-0xFFFF), from which the boot takes its records. */
void SysInitMemory(void* base, uint32_t size);
void* alloc_kernel_memory(uint32_t size);

/* GPU and DMA channel 2 (GPU) registers and the GPUSTAT bits the GPU helpers wait on. */
#define D2_MADR 0x1F8010A0u
#define D2_BCR 0x1F8010A4u
#define D2_CHCR 0x1F8010A8u
#define DPCR_GPU_ENABLE 0x00000800u
#define CHCR_BUSY 0x01000000u
#define GPUSTAT_READY_FOR_COMMAND (1u << 26)
#define GPUSTAT_READY_FOR_DMA_BLOCK (1u << 28)
#define GPUSTAT_DMA_DIRECTION (3u << 29)
#define GP1_RESET_COMMAND_BUFFER 0x01000000u
#define GP1_ACKNOWLEDGE_IRQ 0x02000000u
#define GP1_DMA_OFF 0x04000000u
#define GP1_DMA_TO_GP0 0x04000002u

/* gpu.c */
int gpu_sync(void);

/* libc.c: the kernel's own standard library, also used inside the kernel. */
void* memcpy(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
char* strcpy(char* destination, const char* source);
int strncmp(const char* a, const char* b, size_t count);
size_t strlen(const char* text);
char* index(const char* text, int character);
int toupper(int character);

/* cdrom.c: the drive, driven by the kernel itself. Sectors are numbered from 00:02:00. */
#define CD_SECTOR_SIZE 2048u
#define CD_LEAD_IN_SECTORS 150u
int cd_read_sectors(uint32_t lba, uint32_t count, void* destination);
/* The sector's 2,048 bytes of user data, valid until the next read; NULL on failure. */
const uint8_t* cd_sector(uint32_t lba);

/* cdrom_files.c: the disc's ISO9660 file system, by paths like \DIR\NAME.EXT;1. */
typedef struct DirectoryEntry {
    char name[20];
    uint32_t attributes;
    uint32_t size;
    struct DirectoryEntry* next;
    uint32_t first_sector;
    uint32_t reserved;
} DirectoryEntry;
static inline uint32_t little16(const uint8_t* at) {
    return at[0] | at[1] << 8;
}
static inline uint32_t little32(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | (uint32_t)at[3] << 24;
}
int cdrom_find(const char* path, uint32_t* first_sector, uint32_t* size);
int cdrom_read(uint32_t first_sector, uint32_t position, uint8_t* destination, uint32_t count);
DirectoryEntry* cdrom_first_file(const char* pattern, DirectoryEntry* entry);
DirectoryEntry* cdrom_next_file(DirectoryEntry* entry);

/* files.c: open's mode bits, the file control block, the file functions the kernel
   itself calls and what the devices share. */
#define FILE_READ 1
#define FILE_WRITE 2
#define FILES 16
#define ERROR_NOT_FOUND 0x02
#define ERROR_BAD_FD 0x09
#define ERROR_GENERAL 0x10
#define ERROR_EXISTS 0x11
#define ERROR_CROSS_DEVICE 0x12
#define ERROR_UNKNOWN_DEVICE 0x13
#define ERROR_BAD_POSITION 0x16
#define ERROR_NO_FREE_FILE 0x18
#define ERROR_NO_SPACE 0x1C

typedef struct Dcb Dcb;
typedef struct {
    uint32_t mode, device_id, transfer_address, transfer_length, position, device_flags;
    uint32_t last_error;
    Dcb* dcb;
    uint32_t size, first_sector, number;
} Fcb;

void install_file_tables(void);
int open(const char* name, int mode);
int read(int fd, void* destination, int length);
int close(int fd);
/* Sets the error code _get_errno returns and, for file (when not NULL), the one _get_error
   returns; gives -1. */
int file_error(Fcb* file, uint32_t error);
int name_matches(const char* pattern, const char* name, uint32_t length);

/* card.c: the memory-card transfer engine. A job moves sectors of the card in one slot,
   one command of the card's protocol each; next (when set) is called after each sector
   that moved and either sets up the next one (CARD_MORE) or ends the job with its event
   spec. The job ends with the events of flags, and with one of class file_event (the
   descriptor of a file transfer; 0 for none). */
#define CARD_SLOTS 2
#define CARD_SECTOR_SIZE 128u
#define CARD_SECTORS 0x400u
#define CARD_READ 0x52
#define CARD_WRITE 0x57
#define CARD_INFO 0x49 /* a Read command cut off once the card has given its FLAG byte */
#define CARD_EVENT_LOW 0x01
#define CARD_EVENT_HIGH 0x02
#define CARD_ANY_CARD 0x04 /* the card's "new card" FLAG bit does not stop this job */
#define CARD_MORE 1u
#define CARD_FLAG_NEW_CARD 0x08
#define CARD_DIRECTORY_SECTORS 36 /* block 0's frames the bu device keeps a copy of */

typedef struct CardJob {
    uint32_t (*next)(struct CardJob* job);
    void* context;
    uint8_t* buffer;
    uint16_t sector;
    uint8_t command, flags;
    uint32_t file_event;
} CardJob;

int card_submit(uint32_t slot, const CardJob* job);
uint32_t card_run(uint32_t slot, const CardJob* job);
int card_wait_idle(uint32_t slot);
uint32_t card_flag(uint32_t slot);
void card_interrupt(void);
void card_free_bus(void);
void card_start_next(void);

/* card_files.c: the bu device. */
void card_directory_lost(uint32_t slot);
int card_slot(const char* name, const char** path);
uint32_t card_prepare(int slot);
uint32_t card_open(Fcb* file, uint32_t slot, const char* path, int mode);
int card_transfer(Fcb* file, uint8_t* buffer, int length, uint32_t command);
void card_close(Fcb* file);
int card_search(int slot, const char* pattern);
DirectoryEntry* card_next_file(DirectoryEntry* entry);

/* loader.c and exec.S: header bytes 10h-4Bh of a PS-X EXE, and Exec's save area. */
typedef struct {
    uint32_t pc, gp, text_address, text_size, data_address, data_size, bss_address, bss_size;
    uint32_t stack_base, stack_offset;
    uint32_t saved_sp, saved_fp, saved_gp, saved_ra, saved_s0;
} ExecHeader;
int Exec(ExecHeader* header, uint32_t a0, uint32_t a1);
