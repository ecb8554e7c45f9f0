/* The kernel as games find it in memory, and the patches they apply to it. Runs after
   kernel_pads.c's checks:
   - the words at 0 and the vector, the table of tables and its records, GetConf decoded
     from its code, GetSystemInfo and SetMem;
   - the exception handler H = C(06h): its first fourteen words rewritten, the early card
     handler decoded from H+0x70/H+0x74 and written to, NOPs at H+0x70..0x7B, a hook at
     H+0x80 that counts exceptions, later NOPs again;
   - the block behind B(5Bh) ChangeClearPAD: zeros and code where games put them, and the
     three functions games call in it;
   and through it all the pads, the vertical blanks and the area games keep for themselves
   at 0xDF80 stay as they should. */
#include "guest.h"
#include "kernel.h"

/* From kernel_pads.c. */
uint32_t port1_word(void);
uint32_t wait_vblanks(uint32_t count);
int wait_pad_poll(void);
uint32_t status_after_vblanks(uint32_t frames);
void open_vblank_event(void);
void start_pads(void);

#define KSEG0 0x80000000u
#define PHYSICAL_MASK 0x1FFFFFFFu
#define KERNEL_CODE_START 0x500u /* past the A table */
#define GAME_AREA 0xDF80u        /* 0xDF80-0xDFFF: the games' own */
#define GAME_AREA_WORDS 0x20
#define KERNEL_HEAP 0xE000u
#define KERNEL_HEAP_END 0x10000u
#define FILES 16
#define FCB_SIZE 0x2C
#define DEVICES 10
#define DCB_SIZE 0x50
#define TCB_USED 0x4000u
#define TCB_FREE 0x1000u
#define RAM_SIZE_WORD 0x60u
#define ROM_DATE 0xBFC00100u
#define ROM_START 0xBFC00000u
#define ROM_END 0xBFC80000u
#define A_TABLE 0x200u
#define GET_CONF 0x9D
#define C_EXCEPTION_HANDLER 6
#define B_CHANGE_CLEAR_PAD 0x5B
#define USER_STACK_TOP 0x801FFF00u
#define STATUS_WAITING 0x55
#define DIGITAL_PAD_HEADER 0x4100u /* status 00, ID 41 */

#define NOP 0x00000000u
#define BREAK 0x0000000Du
#define LUI_ZERO 0x3C00u
#define ORI_ZERO 0x3400u
#define LUI_V0 0x3C020000u
#define ADDIU_V0_V0 0x24420000u
#define JALR_V0 0x0040F809u
#define JAL_GAME_AREA (0x0C000000u | GAME_AREA >> 2)

/* Handler offsets games patch. */
#define H_PATCH_WORDS 14
#define H_EARLY_CARD_HIGH 0x70
#define H_EARLY_CARD_LOW 0x74
#define H_NOPS 0x70
#define H_NOP_WORDS 3
#define H_HOOK 0x80
#define H_HOOK_WORDS 4
#define EARLY_CARD_PATCH 0x28 /* games write six words from E+0x28 */
#define EARLY_CARD_PATCH_WORDS 6
#define EARLY_CARD_SIZE 0x40

/* The ChangeClearPAD block's functions that games call. */
#define P_SET_PAD_OUTPUT 0x7A0
#define P_SET_PAD_ENABLE 0x884
#define P_CLEAR_PAD_ENABLE 0x894
typedef void (*SetPadOutput)(void* output1, int unused1, void* output2, int unused2);
typedef void (*PadEnableFlag)(void);

static volatile uint32_t* code_word(uint32_t base, uint32_t offset) {
    return (volatile uint32_t*)(base + offset);
}

static volatile uint32_t* low_ram(uint32_t address) {
    return code_word(KSEG0, address);
}

#define WORD_SUFFIX ", word "

/* One line for a run of words: ok when all match, else the first that differs. */
static void check_words(const char* name, const uint32_t* expected, uint32_t base, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (*code_word(base, 4 * i) != expected[i]) {
            char suffix[sizeof WORD_SUFFIX + 11] = WORD_SUFFIX;
            decimal_text(suffix + sizeof WORD_SUFFIX - 1, i);
            check(name, expected[i], *code_word(base, 4 * i), suffix);
            return;
        }
    }
    check(name, 0, 0, NULL);
}

static uint32_t game_area_pattern[GAME_AREA_WORDS];

/* Words a game keeps at 0xDF80: the kernel must never touch them. */
static void fill_game_area(void) {
    for (uint32_t i = 0; i < GAME_AREA_WORDS; ++i) {
        game_area_pattern[i] = 0xDF800000u + i;
        *low_ram(GAME_AREA + 4 * i) = game_area_pattern[i];
    }
}

static void check_low_ram(void) {
    static const struct {
        const char* name;
        uint32_t address, value;
    } words[] = {
        {"[0x00]", 0x00, 0x00000003},
        {"[0x04]", 0x04, 0x275A0C80},
        {"[0x08]", 0x08, 0x03400008},
        {"[0x0C]", 0x0C, 0x00000000},
        {"[0x60] RAM size", 0x60, 2},
        {"[0x64]", 0x64, 0},
        {"[0x68]", 0x68, 0xFF},
        {"vector [0x80]", 0x80, 0x3C1A0000},
        {"vector [0x84]", 0x84, 0x275A0C80},
        {"vector [0x88]", 0x88, 0x03400008},
        {"vector [0x8C]", 0x8C, 0x00000000},
    };
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
        check(words[i].name, words[i].value, *low_ram(words[i].address), NULL);
}

static int inside_heap(uint32_t base, uint32_t size) {
    const uint32_t physical = base & PHYSICAL_MASK;
    return physical >= KERNEL_HEAP && physical + size <= KERNEL_HEAP_END;
}

/* Base and size of each record at 0x100; the PCB names the first TCB, and an event's
   record is found from its handle. */
static void check_table_of_tables(void) {
    static const struct {
        const char* name;
        uint32_t table, size;
        int in_heap;
    } tables[] = {
        {"ExCB", TABLE_EXCB, 4 * 0x08, 1},       {"PCB", TABLE_PCB, 0x04, 1},
        {"TCB", TABLE_TCB, 4 * sizeof(Tcb), 1},  {"EvCB", TABLE_EVCB, 16 * sizeof(EvCB), 1},
        {"FCB", TABLE_FCB, FILES * FCB_SIZE, 0}, {"DCB", TABLE_DCB, DEVICES * DCB_SIZE, 0},
    };
    for (size_t i = 0; i < sizeof tables / sizeof tables[0]; ++i) {
        const volatile KernelTable* table = &KERNEL_TABLES[tables[i].table];
        check(tables[i].name, tables[i].size, table->size, " size");
        if (tables[i].in_heap)
            check(tables[i].name, 1, inside_heap(table->base, tables[i].size),
                  " inside 0xE000-0xFFFF");
    }
    const volatile Tcb* tcbs = (const volatile Tcb*)KERNEL_TABLES[TABLE_TCB].base;
    check("PCB points to the first TCB", (uint32_t)tcbs,
          *(const volatile uint32_t*)KERNEL_TABLES[TABLE_PCB].base, NULL);
    check("first TCB in use", TCB_USED, tcbs[0].status, NULL);
    check("second TCB free", TCB_FREE, tcbs[1].status, NULL);

    const uint32_t event = OpenEvent(EV_CLASS_USER(7), EV_SPEC_IO_END, EV_MODE_READY, 0);
    const volatile EvCB* record =
        (const volatile EvCB*)KERNEL_TABLES[TABLE_EVCB].base + (event & 0xFFFF);
    check("EvCB of a new event", EV_CLASS_USER(7), record->class_id, " class");
    check("EvCB of a new event", EV_STATUS_DISABLED, record->status, " status");
    check("EvCB of a new event", EV_SPEC_IO_END, record->spec, " spec");
    check("EvCB of a new event", EV_MODE_READY, record->mode, " mode");
    CloseEvent(event);
}

/* Games take the lui immediate and the next instruction's signed offset from GetConf's
   code: config + 8, with the thread count, event count and stack top from config on. */
static void check_get_conf(const char* name, uint32_t threads, uint32_t events,
                           uint32_t stack_top) {
    const volatile uint32_t* code = (const volatile uint32_t*)*low_ram(A_TABLE + 4 * GET_CONF);
    const uint32_t config = ((code[0] & 0xFFFF) << 16) + (int16_t)(code[1] & 0xFFFF) - 8;
    const int readable =
        config >= KSEG0 + KERNEL_CODE_START && config < KSEG0 + GAME_AREA && (config & 3) == 0;
    check(name, 1, readable, " decodes to kernel RAM");
    if (!readable) return;
    uint32_t called[3] = {0, 0, 0};
    GetConf(&called[1], &called[0], &called[2]);
    const volatile uint32_t* decoded = (const volatile uint32_t*)config;
    static const char* const fields[] = {" decoded thread count", " decoded event count",
                                         " decoded stack top"};
    static const char* const results[] = {" thread count", " event count", " stack top"};
    const uint32_t expected[] = {threads, events, stack_top};
    for (int i = 0; i < 3; ++i) {
        check(name, expected[i], decoded[i], fields[i]);
        check(name, expected[i], called[i], results[i]);
    }
}

/* SetConf makes the kernel's records anew: GetConf, decoded or called, and the table of
   tables follow it, running pads keep polling, and events are opened again. */
static void check_set_conf(void) {
    SetConf(12, 3, 0x801FFE00u);
    check_get_conf("GetConf after SetConf(12, 3, 0x801FFE00)", 3, 12, 0x801FFE00u);
    check("TCB after SetConf", 3 * sizeof(Tcb), KERNEL_TABLES[TABLE_TCB].size, " size");
    check("EvCB after SetConf", 12 * sizeof(EvCB), KERNEL_TABLES[TABLE_EVCB].size, " size");
    open_vblank_event();
    check("vertical blanks after SetConf", 2, wait_vblanks(2), NULL);
    check("pads polled after SetConf", 1, (uint32_t)wait_pad_poll(), NULL);
    SetConf(16, 4, USER_STACK_TOP);
    open_vblank_event();
}

static int is_text(uint32_t address) {
    if (address < ROM_START || address >= ROM_END - 64) return 0;
    const char* text = (const char*)address;
    for (int i = 0; i < 64; ++i) {
        if (text[i] == '\0') return i > 0;
        if (text[i] < ' ' || text[i] > '~') return 0;
    }
    return 0;
}

/* SetMem accepts 2 and 8 MiB and GetSystemInfo(5) follows it in KiB. */
static void check_system_info(void) {
    check("GetSystemInfo(0) is the ROM's date", *(volatile uint32_t*)ROM_DATE, GetSystemInfo(0),
          NULL);
    check("GetSystemInfo(1)", 3, GetSystemInfo(1), NULL);
    check("GetSystemInfo(2) points to the version text in ROM", 1, is_text(GetSystemInfo(2)), NULL);
    check("GetSystemInfo(5) at boot", 2048, GetSystemInfo(5), " KiB");
    static const struct {
        const char* name;
        int argument;
        uint32_t megabytes;
    } sizes[] = {{"SetMem(8)", 8, 8}, {"SetMem(2)", 2, 2}, {"SetMem(4) refused", 4, 2}};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        SetMem(sizes[i].argument);
        check(sizes[i].name, sizes[i].megabytes, *low_ram(RAM_SIZE_WORD), " [0x60]");
        check(sizes[i].name, sizes[i].megabytes << 10, GetSystemInfo(5), " GetSystemInfo(5)");
    }
}

/* The hook a game puts at H+0x80 through lui/addiu/jalr: it counts the exception, notes
   its stack, and clobbers every register such a hook may touch, so that only a handler
   that saved them all before its hook slots gets the program back intact. */
volatile uint32_t hook_entries;
volatile uint32_t hook_stack;
void count_exception(void);
/* Gives the registers a hook may clobber known values, spins until *counter changes and
   returns 0 when they all came back, -1 when nothing changed it. */
uint32_t registers_across_exception(volatile uint32_t* counter);
__asm__(".pushsection .text\n"
        ".set push\n"
        ".set noreorder\n"
        ".set noat\n"
        ".globl count_exception\n"
        "count_exception:\n"
        "    lui   $t0, %hi(hook_entries)\n"
        "    lw    $t1, %lo(hook_entries)($t0)\n"
        "    nop\n"
        "    addiu $t1, $t1, 1\n"
        "    sw    $t1, %lo(hook_entries)($t0)\n"
        "    lui   $t0, %hi(hook_stack)\n"
        "    sw    $sp, %lo(hook_stack)($t0)\n"
        "    li    $1, -1\n"
        "    li    $3, -1\n"
        "    li    $4, -1\n"
        "    li    $5, -1\n"
        "    li    $6, -1\n"
        "    li    $7, -1\n"
        "    li    $8, -1\n"
        "    li    $9, -1\n"
        "    li    $10, -1\n"
        "    li    $11, -1\n"
        "    li    $12, -1\n"
        "    li    $13, -1\n"
        "    li    $14, -1\n"
        "    li    $15, -1\n"
        "    li    $24, -1\n"
        "    li    $25, -1\n"
        "    mthi  $zero\n"
        "    mtlo  $zero\n"
        "    jr    $ra\n"
        "    li    $2, -1\n"
        "\n"
        ".globl registers_across_exception\n"
        "registers_across_exception:\n"
        "    addiu $sp, $sp, -16\n"
        "    sw    $s0, 0($sp)\n"
        "    sw    $s1, 4($sp)\n"
        "    sw    $a0, 8($sp)\n"
        "    lw    $s0, 0($a0)\n"
        "    lui   $s1, 0x10\n" /* spin limit: many frames */
        "    li    $2, 0x4848\n"
        "    mthi  $2\n"
        "    li    $2, 0x4949\n"
        "    mtlo  $2\n"
        "    li    $1, 0x0101\n"
        "    li    $3, 0x0303\n"
        "    li    $5, 0x0505\n"
        "    li    $6, 0x0606\n"
        "    li    $7, 0x0707\n"
        "    li    $8, 0x0808\n"
        "    li    $9, 0x0909\n"
        "    li    $10, 0x0A0A\n"
        "    li    $11, 0x0B0B\n"
        "    li    $12, 0x0C0C\n"
        "    li    $13, 0x0D0D\n"
        "    li    $14, 0x0E0E\n"
        "    li    $15, 0x0F0F\n"
        "    li    $24, 0x1818\n"
        "    li    $25, 0x1919\n"
        "1:  lw    $2, 0($4)\n"
        "    addiu $s1, $s1, -1\n"
        "    beq   $s1, $zero, 2f\n"
        "    nop\n"
        "    beq   $2, $s0, 1b\n"
        "    nop\n"
        "    move  $2, $zero\n"
        "    addiu $1, $1, -0x0101\n"
        "    or    $2, $2, $1\n"
        "    addiu $3, $3, -0x0303\n"
        "    or    $2, $2, $3\n"
        "    addiu $5, $5, -0x0505\n"
        "    or    $2, $2, $5\n"
        "    addiu $6, $6, -0x0606\n"
        "    or    $2, $2, $6\n"
        "    addiu $7, $7, -0x0707\n"
        "    or    $2, $2, $7\n"
        "    addiu $8, $8, -0x0808\n"
        "    or    $2, $2, $8\n"
        "    addiu $9, $9, -0x0909\n"
        "    or    $2, $2, $9\n"
        "    addiu $10, $10, -0x0A0A\n"
        "    or    $2, $2, $10\n"
        "    addiu $11, $11, -0x0B0B\n"
        "    or    $2, $2, $11\n"
        "    addiu $12, $12, -0x0C0C\n"
        "    or    $2, $2, $12\n"
        "    addiu $13, $13, -0x0D0D\n"
        "    or    $2, $2, $13\n"
        "    addiu $14, $14, -0x0E0E\n"
        "    or    $2, $2, $14\n"
        "    addiu $15, $15, -0x0F0F\n"
        "    or    $2, $2, $15\n"
        "    addiu $24, $24, -0x1818\n"
        "    or    $2, $2, $24\n"
        "    addiu $25, $25, -0x1919\n"
        "    or    $2, $2, $25\n"
        "    mfhi  $8\n"
        "    mflo  $9\n"
        "    addiu $8, $8, -0x4848\n"
        "    or    $2, $2, $8\n"
        "    addiu $9, $9, -0x4949\n"
        "    or    $2, $2, $9\n"
        "    lw    $8, 8($sp)\n"
        "    nop\n"
        "    subu  $8, $8, $4\n"
        "    b     3f\n"
        "    or    $2, $2, $8\n"
        "2:  li    $2, -1\n"
        "3:  lw    $s0, 0($sp)\n"
        "    lw    $s1, 4($sp)\n"
        "    jr    $ra\n"
        "    addiu $sp, $sp, 16\n"
        ".set pop\n"
        ".popsection\n");

/* What many games write over H+0x00..0x37: k0 = the current TCB's register area, with at,
   v0, v1 and ra saved there, and v0 = CAUSE. */
static const uint32_t handler_patch[H_PATCH_WORDS] = {
    0x00000000, 0x00000000, 0x241A0100, 0x8F5A0008, 0x00000000, 0x8F5A0000, 0x00000000,
    0x235A0008, 0xAF410004, 0xAF420008, 0xAF43000C, 0xAF5F007C, 0x40026800, 0x00000000};
static const uint32_t early_card_patch[EARLY_CARD_PATCH_WORDS] = {BREAK, BREAK, BREAK,
                                                                  BREAK, BREAK, BREAK};
static uint32_t early_card_handler;

static void write_words(uint32_t base, const uint32_t* words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        *code_word(base, 4 * i) = words ? words[i] : NOP;
}

static void set_hook(uint32_t handler, uint32_t function) {
    const uint32_t hook[H_HOOK_WORDS] = {LUI_V0 | (function + 0x8000) >> 16,
                                         ADDIU_V0_V0 | (function & 0xFFFF), JALR_V0, NOP};
    write_words(handler + H_HOOK, hook, H_HOOK_WORDS);
}

/* (low half of H+0x70) << 16 + low half of H+0x74, as games decode it. */
static uint32_t decode_early_card_handler(uint32_t handler) {
    const uint32_t high = *code_word(handler, H_EARLY_CARD_HIGH);
    const uint32_t low = *code_word(handler, H_EARLY_CARD_LOW);
    check("H+0x70 is lui $zero", LUI_ZERO, high >> 16, NULL);
    check("H+0x74 is ori $zero, $zero", ORI_ZERO, low >> 16, NULL);
    const uint32_t address = ((high & 0xFFFF) << 16) + (low & 0xFFFF);
    const int inside = address >= KSEG0 + KERNEL_CODE_START &&
                       address + EARLY_CARD_SIZE <= KSEG0 + GAME_AREA && (address & 3) == 0;
    check("early card handler inside the kernel", 1, inside, NULL);
    return inside ? address : 0;
}

/* The hook runs on every exception, interrupt or SYSCALL, on the kernel's stack, and the
   program gets its registers back. */
static void check_hook(void) {
    wait_vblanks(1);
    const uint32_t first = hook_entries;
    const uint32_t vblanks = wait_vblanks(3);
    const uint32_t entries = hook_entries - first;
    check("vertical blanks with the patched handler", 3, vblanks, NULL);
    check("hook runs on every vertical blank", vblanks, entries, NULL);
    const uint32_t before_syscalls = hook_entries;
    EnterCriticalSection();
    ExitCriticalSection();
    check("hook runs on SYSCALLs", 2, hook_entries - before_syscalls, NULL);
    check("hook runs on a kernel stack", 1,
          hook_stack >= KSEG0 + KERNEL_CODE_START && hook_stack < KSEG0 + GAME_AREA, NULL);
    check("registers survive an exception with the hook", 0,
          registers_across_exception(&hook_entries), NULL);
    check("pads polled with the hook", 1, (uint32_t)wait_pad_poll(), NULL);
}

static void patch_exception_handler(void) {
    const uint32_t handler = GetC0Table()[C_EXCEPTION_HANDLER];
    check_words("H+0x00..0x37 hold the words games write", handler_patch, handler, H_PATCH_WORDS);
    early_card_handler = decode_early_card_handler(handler);

    EnterCriticalSection();
    write_words(handler, handler_patch, H_PATCH_WORDS);
    if (early_card_handler)
        write_words(early_card_handler + EARLY_CARD_PATCH, early_card_patch,
                    EARLY_CARD_PATCH_WORDS);
    write_words(handler + H_NOPS, NULL, H_NOP_WORDS);
    set_hook(handler, (uint32_t)count_exception);
    FlushCache();
    ExitCriticalSection();

    check_hook();

    EnterCriticalSection();
    write_words(handler + H_HOOK, NULL, H_HOOK_WORDS);
    FlushCache();
    ExitCriticalSection();
    const uint32_t removed = hook_entries;
    check("vertical blanks after the hook is removed", 2, wait_vblanks(2), NULL);
    check("removed hook no longer runs", removed, hook_entries, NULL);
}

/* Games write zeros over the pad error path (P+0x594..0x5BF) and the auto-acknowledge
   (P+0x62C..0x64F), swap in delay code that calls their routine at 0xDF80
   (P+0x9C4..0x9E3), and write a NOP at P+0x1988. */
static void patch_pad_block(void) {
    static const struct {
        uint32_t offset, count, value;
    } patches[] = {
        {0x594, 11, NOP},
        {0x62C, 9, NOP},
        {0x9C4, 8, JAL_GAME_AREA},
        {0x1988, 1, NOP},
    };
    const uint32_t block = GetB0Table()[B_CHANGE_CLEAR_PAD];
    EnterCriticalSection();
    for (size_t i = 0; i < sizeof patches / sizeof patches[0]; ++i)
        for (uint32_t word = 0; word < patches[i].count; ++word)
            *code_word(block, patches[i].offset + 4 * word) = patches[i].value;
    FlushCache();
    ExitCriticalSection();

    check("ChangeClearPAD after the patches", 1, (uint32_t)ChangeClearPAD(1), " previous flag");
    static uint8_t output1[2], output2[2];
    ((SetPadOutput)(block + P_SET_PAD_OUTPUT))(output1, 0, output2, 0);
    ((PadEnableFlag)(block + P_CLEAR_PAD_ENABLE))();
    check("P+0x894 stops the polls", STATUS_WAITING, status_after_vblanks(3), " status byte");
    ((PadEnableFlag)(block + P_SET_PAD_ENABLE))();
    check("P+0x884 starts them again", 1, (uint32_t)wait_pad_poll(), NULL);
    check("port 1 after the patches", DIGITAL_PAD_HEADER, port1_word() & 0xFFFF, " status and ID");
    check("vertical blanks after the patches", 3, wait_vblanks(3), NULL);
}

void check_kernel_patches(void) {
    fill_game_area();
    check_low_ram();
    check_table_of_tables();
    check_get_conf("GetConf at boot", 4, 16, USER_STACK_TOP);
    check_system_info();
    start_pads();
    check_set_conf();
    patch_exception_handler();
    patch_pad_block();
    if (early_card_handler)
        check_words("early card handler keeps what games wrote", early_card_patch,
                    early_card_handler + EARLY_CARD_PATCH, EARLY_CARD_PATCH_WORDS);
    check_words("0xDF80-0xDFFF keep what the game wrote", game_area_pattern, KSEG0 | GAME_AREA,
                GAME_AREA_WORDS);
}
