/* The kernel's pad polling and its memory-card answers, used the way game runtimes use
   them, under kernel_pad_script.txt; kernel_patches.c then checks the layouts games read
   and patches the kernel the way games do.

   Frames are told apart by the idiom games use: 0x55 written into the status byte of
   port 1's buffer, which the kernel's poll on the next vertical blank overwrites with 0x00
   or 0xFF. Port 2 is empty. */
#include "guest.h"
#include "kernel.h"

#define PAD_BUFFER_SIZE 0x22
#define STATUS_OK 0x00
#define STATUS_NONE 0xFF
#define STATUS_WAITING 0x55
#define PORT2_EMPTY 0xFFFFu /* status and ID of an empty port */
#define RELEASED 0xFFFFu    /* active-low buttons */
/* A poll comes with every vertical blank; a wait gives up after this many. */
#define POLL_FRAMES 3
/* TestEvent rounds that take far longer than a frame. */
#define SPINS_PER_FRAME 100000u

/* Active-high buttons, one set per frame, as kernel_pad_script.txt presses them from its
   frame 10 on; the last set is then held. */
static const uint16_t scripted[] = {0x0010, 0x0030, 0x4000, 0xC000, 0x0009,
                                    0xF9F9, 0x0400, 0x2100, 0x1008};
#define SCRIPTED_POLLS (sizeof scripted / sizeof scripted[0])
#define HELD_BUTTONS 0x1008u
/* The frames before the script presses anything, with margin. */
#define SCRIPT_START_FRAMES 40

#define PAD_INIT_DIGITAL 0x20000000u
#define PAD_INIT_OK 2
#define UNWRITTEN 0x12345678u

static uint8_t pad1[PAD_BUFFER_SIZE] __attribute__((aligned(4)));
static uint8_t pad2[PAD_BUFFER_SIZE] __attribute__((aligned(4)));
static uint32_t vblank_event;
/* The word PAD_init keeps up to date. */
static volatile uint32_t pad_word;

static uint32_t buffer_word(const uint8_t* buffer) {
    return *(const volatile uint32_t*)buffer;
}

/* Status, ID and the two button bytes of port 1, as a little-endian word. */
uint32_t port1_word(void) {
    return buffer_word(pad1);
}

/* Port 1's word for a digital pad with these active-high buttons: 00 41, then the
   buttons active low. */
static uint32_t digital_pad_word(uint32_t buttons) {
    return 0x4100u | (~buttons & 0xFFFFu) << 16;
}

/* Waits for count new vertical blanks, told by the root-counter event; returns how many
   came before the spin limit. */
uint32_t wait_vblanks(uint32_t count) {
    TestEvent(vblank_event); /* one that came earlier does not count */
    uint32_t seen = 0;
    for (uint32_t spins = 0; seen < count && spins < count * SPINS_PER_FRAME; ++spins)
        seen += TestEvent(vblank_event) == 1;
    return seen;
}

/* The games' frame wait on port 1's status byte. Returns 0 when no poll came within
   POLL_FRAMES vertical blanks. */
int wait_pad_poll(void) {
    volatile uint8_t* status = pad1;
    *status = STATUS_WAITING;
    TestEvent(vblank_event);
    uint32_t frames = 0;
    for (uint32_t spins = 0; spins < POLL_FRAMES * SPINS_PER_FRAME; ++spins) {
        if (*status == STATUS_OK || *status == STATUS_NONE) return 1;
        if (TestEvent(vblank_event) == 1 && ++frames > POLL_FRAMES) break;
    }
    return 0;
}

/* Port 1's status byte, marked, after frames vertical blanks: still 0x55 when nothing
   polled meanwhile. */
uint32_t status_after_vblanks(uint32_t frames) {
    pad1[0] = STATUS_WAITING;
    wait_vblanks(frames);
    return *(volatile uint8_t*)pad1;
}

void open_vblank_event(void) {
    vblank_event = OpenEvent(EV_CLASS_ROOT_COUNTER(3), EV_SPEC_INTERRUPTED, EV_MODE_READY, 0);
    EnableEvent(vblank_event);
}

void start_pads(void) {
    InitPAD(pad1, PAD_BUFFER_SIZE, pad2, PAD_BUFFER_SIZE);
    StartPAD();
}

/* InitPAD clears both buffers and polls nothing yet; StartPAD unmasks the vertical blank
   itself. */
static void check_start(void) {
    memset(pad1, 0xAA, sizeof pad1);
    memset(pad2, 0xAA, sizeof pad2);
    InitPAD(pad1, PAD_BUFFER_SIZE, pad2, PAD_BUFFER_SIZE);
    uint32_t nonzero = 0;
    for (uint32_t i = 0; i < PAD_BUFFER_SIZE; ++i)
        nonzero += (pad1[i] != 0) + (pad2[i] != 0);
    check("InitPAD zero-fills both buffers", 0, nonzero, " (bytes left non-zero)");

    open_vblank_event();
    io_write32(I_MASK, IRQ_VBLANK);
    check("vertical blanks come as root-counter events", 2, wait_vblanks(2), NULL);
    check("no poll before StartPAD", STATUS_WAITING, status_after_vblanks(2), " (status byte)");

    io_write32(I_MASK, 0);
    StartPAD();
    check("StartPAD unmasks the vertical blank", IRQ_VBLANK, io_read32(I_MASK) & IRQ_VBLANK, NULL);
}

/* Every vertical blank brings a new poll: each scripted set shows up in the frame the
   script gives it. Everything is recorded first and checked after the last frame, so the
   printing cannot make a poll go by unseen. */
static void check_scripted_frames(void) {
    uint32_t port1[SCRIPTED_POLLS];
    uint32_t port2[SCRIPTED_POLLS];
    uint32_t missed = 0;
    uint32_t frame = 0;
    do {
        missed += !wait_pad_poll();
    } while ((port1_word() >> 16) == RELEASED && ++frame < SCRIPT_START_FRAMES);
    check("released until the script presses buttons", 0, missed, " (missed polls)");
    for (uint32_t poll = 0; poll < SCRIPTED_POLLS; ++poll) {
        if (poll > 0) missed += !wait_pad_poll();
        port1[poll] = port1_word();
        port2[poll] = buffer_word(pad2) & 0xFFFF;
    }
    check("a poll every frame", 0, missed, " (missed polls)");
    char number[12];
    for (uint32_t poll = 0; poll < SCRIPTED_POLLS; ++poll) {
        decimal_text(number, poll);
        check("port 1 is 00 41 + buttons, scripted frame ", digital_pad_word(scripted[poll]),
              port1[poll], number);
        check("port 2 is FF FF, scripted frame ", PORT2_EMPTY, port2[poll], number);
    }
}

static void check_stop(void) {
    StopPAD();
    check("StopPAD stops the polls", STATUS_WAITING, status_after_vblanks(3), " (status byte)");
    StartPAD();
    check("StartPAD starts them again", 1, (uint32_t)wait_pad_poll(), NULL);
    check("port 1 after StartPAD", digital_pad_word(HELD_BUTTONS), port1_word(), NULL);
}

/* The program's own dispatcher behind HookEntryInt, as SDK runtimes install it: with both
   clear flags off the vertical blank reaches it still pending, and it acknowledges. */
static JmpBuf interrupt_exit;
#define EXIT_STACK_WORDS 256
static uint32_t exit_stack[EXIT_STACK_WORDS];
static volatile uint32_t exits;
static volatile uint32_t exits_with_vblank;

static void own_dispatcher(void) {
    ++exits;
    if (io_read32(I_STAT) & IRQ_VBLANK) ++exits_with_vblank;
    io_write32(I_STAT, ~IRQ_VBLANK);
    ReturnFromException();
}

/* The dispatcher goes in first: with both flags off nothing else acknowledges. The flags
   are cleared while the pads are stopped, and StartPAD keeps them. */
static void check_own_dispatcher(void) {
    setjmp(&interrupt_exit);
    interrupt_exit.ra = (uint32_t)own_dispatcher;
    interrupt_exit.sp = (uint32_t)&exit_stack[EXIT_STACK_WORDS - 4];
    interrupt_exit.fp = interrupt_exit.sp;
    HookEntryInt(&interrupt_exit);
    StopPAD();
    const uint32_t previous_pad_flag = (uint32_t)ChangeClearPAD(0);
    const uint32_t previous_vblank_flag = (uint32_t)ChangeClearRCnt(3, 0);
    StartPAD();
    check("ChangeClearPAD(0) returns the previous flag", 1, previous_pad_flag, NULL);
    check("ChangeClearRCnt(3, 0) returns the previous flag", 1, previous_vblank_flag, NULL);

    const uint32_t first = exits;
    const uint32_t vblanks = wait_vblanks(4);
    const uint32_t entered = exits - first;
    check("vertical blank events with both clear flags off", 4, vblanks, NULL);
    check("own dispatcher entered once per vertical blank", vblanks, entered, NULL);
    check("own dispatcher finds the vertical blank pending", exits, exits_with_vblank, NULL);
    check("pads polled with both clear flags off", 1, (uint32_t)wait_pad_poll(), NULL);
    check("port 1 with both clear flags off", digital_pad_word(HELD_BUTTONS), port1_word(), NULL);

    EnterCriticalSection();
    check("ChangeClearPAD(1) returns the previous flag", 0, (uint32_t)ChangeClearPAD(1), NULL);
    ChangeClearRCnt(3, 1);
    ResetEntryInt();
    ExitCriticalSection();
    const uint32_t left = exits;
    wait_vblanks(2);
    check("ResetEntryInt: own dispatcher no longer entered", left, exits, NULL);
}

/* PAD_init's word: both halves byte-swapped, port 1 in the low one; port 2 gives FFFF. */
static void check_pad_init(void) {
    const uint32_t swapped = (~HELD_BUTTONS & 0xFF) << 8 | (~HELD_BUTTONS >> 8 & 0xFF);
    const uint32_t expected = 0xFFFF0000u | swapped;
    check("PAD_init(0x10000000) is refused", 0,
          (uint32_t)PAD_init(0x10000000u, (uint32_t*)&pad_word, 0, 0), NULL);
    static const uint32_t types[] = {PAD_INIT_DIGITAL, PAD_INIT_DIGITAL | 1};
    for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i) {
        pad_word = UNWRITTEN;
        const char* name = i == 0 ? "PAD_init(0x20000000)" : "PAD_init(0x20000001)";
        check(name, PAD_INIT_OK, (uint32_t)PAD_init(types[i], (uint32_t*)&pad_word, 0, 0), NULL);
        wait_vblanks(2);
        check(name, expected, pad_word, " word after two frames");
    }
    check("PAD_dr", expected, PAD_dr(), NULL);

    start_pads();
    pad_word = UNWRITTEN;
    wait_vblanks(2);
    check("InitPAD ends PAD_init's word", UNWRITTEN, pad_word, NULL);
}

/* Memory cards: every slot is empty. Requests end at once with a timeout, delivered as
   events that a program flushes with TestEvent before the request and polls after it. */
enum { CARD_INFO, CARD_LOAD, CARD_WRITE_TEST, CARD_READ, CARD_WRITE };
#define CARD_EVENTS 8
#define HIGH_TIMEOUT (1u << 2) /* bit per event: class (high, low) x 4 + spec index */
#define LOW_TIMEOUT (1u << 6)
#define CARD_NO_CARD 0x11

static uint32_t card_events[CARD_EVENTS];

static void open_card_events(void) {
    static const uint32_t classes[] = {EV_CLASS_CARD_HIGH, EV_CLASS_CARD};
    static const uint32_t specs[] = {EV_SPEC_IO_END, EV_SPEC_ERROR, EV_SPEC_TIMEOUT,
                                     EV_SPEC_NEW_CARD};
    uint32_t failed = 0;
    for (uint32_t i = 0; i < CARD_EVENTS; ++i) {
        card_events[i] = OpenEvent(classes[i / 4], specs[i % 4], EV_MODE_READY, 0);
        failed += (card_events[i] >> 24) != 0xF1 || EnableEvent(card_events[i]) != 1;
    }
    check("card events open", 0, failed, " (failed)");
}

static uint32_t ready_card_events(void) {
    uint32_t ready = 0;
    for (uint32_t i = 0; i < CARD_EVENTS; ++i)
        ready |= (uint32_t)(TestEvent(card_events[i]) == 1) << i;
    return ready;
}

static int card_request(int call, int port, int sector) {
    static uint8_t sector_buffer[128];
    switch (call) {
    case CARD_INFO: return _card_info(port);
    case CARD_LOAD: return _card_load(port);
    case CARD_WRITE_TEST: return card_write_test(port);
    case CARD_READ: return _card_read(port, sector, sector_buffer);
    default: return _card_write(port, sector, sector_buffer);
    }
}

static void check_card_requests(void) {
    static const struct {
        const char* name;
        int call, port, sector;
        uint32_t result, events;
    } cases[] = {
        {"_card_info(0x00)", CARD_INFO, 0x00, 0, 1, HIGH_TIMEOUT | LOW_TIMEOUT},
        {"_card_load(0x10)", CARD_LOAD, 0x10, 0, 1, HIGH_TIMEOUT | LOW_TIMEOUT},
        {"card_write_test(0x00)", CARD_WRITE_TEST, 0x00, 0, 1, HIGH_TIMEOUT | LOW_TIMEOUT},
        {"_card_read(0x10, 0x400)", CARD_READ, 0x10, 0x400, 1, LOW_TIMEOUT},
        {"_card_write(0x00, 0)", CARD_WRITE, 0x00, 0, 1, LOW_TIMEOUT},
        {"_card_write(0x10, 0x3FF)", CARD_WRITE, 0x10, 0x3FF, 1, LOW_TIMEOUT},
        {"_card_read(0x00, 0x401)", CARD_READ, 0x00, 0x401, 0, 0},
        {"_card_write(0x10, 0x401)", CARD_WRITE, 0x10, 0x401, 0, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        ready_card_events(); /* flushed, as games do before a request */
        const int result = card_request(cases[i].call, cases[i].port, cases[i].sector);
        check(cases[i].name, cases[i].result, (uint32_t)result, " result");
        check(cases[i].name, cases[i].events, ready_card_events(), " ready events");
        if (cases[i].result)
            check(cases[i].name, (uint32_t)cases[i].port, (uint32_t)_card_chan(), " _card_chan");
    }
}

static void check_cards(void) {
    InitCARD(1);
    StartCARD();
    _bu_init();
    check("pads polled after InitCARD(1), StartCARD, _bu_init", 1, (uint32_t)wait_pad_poll(), NULL);

    open_card_events();
    check_card_requests();
    check("_card_status(0)", CARD_NO_CARD, (uint32_t)_card_status(0), NULL);
    check("_card_wait(1)", CARD_NO_CARD, (uint32_t)_card_wait(1), NULL);
    static const struct {
        const char* name;
        int mode;
    } files[] = {{"bu00:FILE", FILE_READ}, {"bu10:SAVE", FILE_CREATE | FILE_BLOCKS(1)}};
    for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
        check(files[i].name, (uint32_t)-1, (uint32_t)open(files[i].name, files[i].mode), " open");
        check(files[i].name, ERROR_GENERAL, (uint32_t)_get_errno(), " _get_errno");
    }
    for (uint32_t i = 0; i < CARD_EVENTS; ++i)
        CloseEvent(card_events[i]);
}

void check_kernel_patches(void);

int main(void) {
    check_start();
    check_scripted_frames();
    check_stop();
    check_own_dispatcher();
    check_pad_init();
    check_cards();
    check_kernel_patches();
    return 0;
}
