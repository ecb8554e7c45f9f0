/* The kernel's memory-card services used the way games use them.

   With a card (--memory-card on a path that did not exist: a freshly formatted card) the
   program finds the new card, lets the kernel know it, moves sectors with _card_read and
   _card_write, then works with files through the bu device: a file created and lost to a
   format, a save file of two blocks written, read back with and without waiting, listed,
   renamed and erased. quillon-kernel-card-image then checks the card it leaves byte for
   byte (kernel_card_image.cpp knows what this program writes).

   Without a card every call must answer as for an empty slot, which is also what slot 2
   answers in both runs. */
#include "guest.h"
#include "kernel.h"

#define CARD_EVENTS 8
/* One bit per event: class (high, low) x 4 + spec index. */
#define HIGH(spec) (1u << (spec))
#define LOW(spec) (1u << (4 + (spec)))
enum { IO_END, ERROR, TIMEOUT, NEW_CARD };

#define STATUS_READY 0x01
#define STATUS_BUSY_READ 0x02
#define STATUS_NO_CARD 0x11
#define STATUS_FAILED 0x21

#define SECTOR 128u
#define BLOCK 0x2000u
#define SAVE_SIZE (2 * BLOCK)
#define SAVE_SEED 7u
#define SAVE_NAME "bu00:BESLES-12345QUILLON"
#define RENAMED_NAME "bu00:BESLES-12345RENAMED"
#define DOOMED_NAME "bu00:BESLES-00000DOOMED"
#define HEADER_CHECKSUM 0x0E
#define BROKEN_LIST_SECTOR 16
/* The save's second frame (block 1, frame 1), which the broken-sector list sends to the
   first replacement frame. */
#define BROKEN_SECTOR (BLOCK / SECTOR + 1)

/* A request takes a sector per frame; the load of the directory 36. */
#define REQUEST_FRAMES 60u
#define SPINS_PER_FRAME 100000u

static uint32_t card_events[CARD_EVENTS];
static uint32_t vblank_event;
static uint8_t sector[SECTOR];
static uint8_t save[SAVE_SIZE];
static uint8_t readback[SAVE_SIZE];

static uint8_t pattern(uint32_t i) {
    return (uint8_t)(i * 13 + (i >> 8) + SAVE_SEED);
}

static void open_events(void) {
    static const uint32_t classes[] = {EV_CLASS_CARD_HIGH, EV_CLASS_CARD};
    static const uint32_t specs[] = {EV_SPEC_IO_END, EV_SPEC_ERROR, EV_SPEC_TIMEOUT,
                                     EV_SPEC_NEW_CARD};
    for (uint32_t i = 0; i < CARD_EVENTS; ++i) {
        card_events[i] = OpenEvent(classes[i / 4], specs[i % 4], EV_MODE_READY, 0);
        EnableEvent(card_events[i]);
    }
    vblank_event = OpenEvent(EV_CLASS_ROOT_COUNTER(3), EV_SPEC_INTERRUPTED, EV_MODE_READY, 0);
    EnableEvent(vblank_event);
}

static uint32_t ready_events(void) {
    uint32_t ready = 0;
    for (uint32_t i = 0; i < CARD_EVENTS; ++i)
        ready |= (uint32_t)(TestEvent(card_events[i]) == 1) << i;
    return ready;
}

/* The events of a request, within REQUEST_FRAMES frames. The kernel delivers them in one
   interrupt, which may come while ready_events goes through them: one more pass after the
   first event sees the rest. */
static uint32_t await_events(void) {
    uint32_t frames = 0;
    for (uint32_t spins = 0; frames < REQUEST_FRAMES && spins < REQUEST_FRAMES * SPINS_PER_FRAME;
         ++spins) {
        const uint32_t ready = ready_events();
        if (ready) return ready | ready_events();
        frames += TestEvent(vblank_event) == 1;
    }
    return 0;
}

/* A request that a card answers later, checked for its result and its events. */
static void check_request(const char* name, int result, uint32_t events) {
    check(name, 1, (uint32_t)result, " accepted");
    check(name, events, await_events(), " events");
}

static uint32_t first_difference(const uint8_t* bytes, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i)
        if (bytes[i - from] != pattern(i)) return i;
    return to;
}

static int is_header(const uint8_t* frame) {
    return frame[0] == 'M' && frame[1] == 'C' && frame[SECTOR - 1] == HEADER_CHECKSUM;
}

/* The card answers as new until it has been written; reads wait for _new_card. */
static void check_new_card(void) {
    check("_card_info(0x00) on the new card", HIGH(NEW_CARD) | LOW(NEW_CARD), await_events(),
          " events");
    check("_card_status(0) after a new card", STATUS_FAILED, (uint32_t)_card_status(0), NULL);
    check_request("_card_read(0x00, 0) on the new card", _card_read(0x00, 0, sector),
                  LOW(NEW_CARD));
    _new_card();
    memset(sector, 0, SECTOR);
    check_request("_card_read(0x00, 0) after _new_card", _card_read(0x00, 0, sector), LOW(IO_END));
    check("sector 0 is the header", 1, (uint32_t)is_header(sector), NULL);
    check_request("_card_load(0x00)", _card_load(0x00), HIGH(IO_END) | LOW(IO_END));
    check_request("card_write_test(0x00)", card_write_test(0x00), HIGH(IO_END) | LOW(IO_END));
    check_request("_card_info(0x00) once known", _card_info(0x00), HIGH(IO_END) | LOW(IO_END));
    check("_card_chan", 0x00, (uint32_t)_card_chan(), NULL);
}

/* _card_read and _card_write return before the sector moves; the slot refuses a second
   request meanwhile. */
static void check_sectors(void) {
    memset(sector, 0, SECTOR);
    check("_card_read(0x00, 0x3F)", 1, (uint32_t)_card_read(0x00, 0x3F, sector), NULL);
    check("_card_status(0) meanwhile", STATUS_BUSY_READ, (uint32_t)_card_status(0), NULL);
    check("a second request meanwhile", 0, (uint32_t)_card_read(0x00, 0, sector), NULL);
    check("_card_wait(0)", STATUS_READY, (uint32_t)_card_wait(0), NULL);
    check("_card_read(0x00, 0x3F) events", LOW(IO_END), ready_events(), NULL);
    check("the write-test sector is the header", 1, (uint32_t)is_header(sector), NULL);
    check_request("_card_write(0x00, 0x3F)", _card_write(0x00, 0x3F, sector), LOW(IO_END));
    check_request("_card_read(0x00, 0x400)", _card_read(0x00, 0x400, sector), LOW(ERROR));
    check("_card_status(0) after a sector the card lacks", STATUS_FAILED, (uint32_t)_card_status(0),
          NULL);
    check("_card_write(0x00, 0x401)", 0, (uint32_t)_card_write(0x00, 0x401, sector), NULL);
}

/* What open makes of a name, with the error code of a failure. */
static int check_open(const char* name, int mode, int expected_error) {
    const int fd = open(name, mode);
    if (expected_error) {
        check(name, (uint32_t)-1, (uint32_t)fd, " open");
        check(name, (uint32_t)expected_error, (uint32_t)_get_errno(), " _get_errno");
    } else {
        check(name, 1, fd >= 2, " open");
    }
    return fd;
}

static void check_listing(const char* pattern, const char* expected_name) {
    DirectoryEntry entry;
    memset(&entry, 0xAA, sizeof entry);
    DirectoryEntry* found = firstfile(pattern, &entry);
    if (!expected_name) {
        check(pattern, 0, (uint32_t)found, " firstfile finds nothing");
        return;
    }
    check(pattern, (uint32_t)&entry, (uint32_t)found, " firstfile");
    check(pattern, 0, (uint32_t)strcmp(entry.name, expected_name), " name");
    check(pattern, 0x50, entry.attributes, " attributes");
    check(pattern, SAVE_SIZE, entry.size, " size");
    check(pattern, BLOCK / SECTOR, entry.first_sector, " first sector (block 1)");
    check(pattern, 0, (uint32_t)nextfile(&entry), " nextfile");
}

/* A file of three blocks, then the card's header overwritten: the card is unformatted
   until format makes it new. Then the first entry of the broken-sector list, written
   directly, and a file too large for the card. */
static void check_create_and_format(void) {
    check_listing("bu00:*", NULL);
    check_open(SAVE_NAME, FILE_READ, ERROR_NOT_FOUND);
    const int fd = check_open(DOOMED_NAME, FILE_CREATE | FILE_WRITE | FILE_BLOCKS(3), 0);
    close(fd);
    check_open(DOOMED_NAME, FILE_CREATE | FILE_WRITE | FILE_BLOCKS(1), ERROR_EXISTS);
    memset(sector, 0, SECTOR);
    check_request("_card_write(0x00, 0) of zeros", _card_write(0x00, 0, sector), LOW(IO_END));
    check_request("_card_load(0x00) without a header", _card_load(0x00),
                  HIGH(NEW_CARD) | LOW(NEW_CARD));
    check_open(DOOMED_NAME, FILE_READ, ERROR_GENERAL);
    check("format(\"bu00:\")", 1, (uint32_t)format("bu00:"), NULL);
    check_listing("bu00:*", NULL);

    sector[0] = BROKEN_SECTOR;
    sector[SECTOR - 1] = BROKEN_SECTOR; /* the XOR of the other bytes */
    check_request("_card_write(0x00, 16) of a broken-sector entry",
                  _card_write(0x00, BROKEN_LIST_SECTOR, sector), LOW(IO_END));
    check_open("bu00:BIG", FILE_CREATE | FILE_WRITE | FILE_BLOCKS(16), ERROR_NO_SPACE);
}

/* The save file: written whole, then read back whole and past its end. Its second frame
   goes to the replacement frame both ways. */
static void check_save(void) {
    for (uint32_t i = 0; i < SAVE_SIZE; ++i)
        save[i] = pattern(i);
    const int fd = check_open(SAVE_NAME, FILE_CREATE | FILE_WRITE | FILE_BLOCKS(2), 0);
    check("write of 100 bytes", (uint32_t)-1, (uint32_t)write(fd, save, 100), NULL);
    check("write of 100 bytes: _get_error", ERROR_BAD_POSITION, (uint32_t)_get_error(fd), NULL);
    check("write of the whole save", SAVE_SIZE, (uint32_t)write(fd, save, SAVE_SIZE), NULL);
    check("write at the end", (uint32_t)-1, (uint32_t)write(fd, save, SECTOR), NULL);
    check("lseek to the start", 0, (uint32_t)lseek(fd, 0, SEEK_SET), NULL);
    check("read of the whole save", SAVE_SIZE, (uint32_t)read(fd, readback, SAVE_SIZE), NULL);
    check("the save's bytes", SAVE_SIZE, first_difference(readback, 0, SAVE_SIZE), NULL);
    lseek(fd, SAVE_SIZE - SECTOR, SEEK_SET);
    check("read past the end stops there", SECTOR, (uint32_t)read(fd, readback, 2 * SECTOR), NULL);
    check("close", (uint32_t)fd, (uint32_t)close(fd), NULL);
    check("read after close", (uint32_t)-1, (uint32_t)read(fd, readback, SECTOR), NULL);
    check("read after close: _get_errno", ERROR_BAD_FD, (uint32_t)_get_errno(), NULL);
}

/* A file opened without waiting: read returns at once, the descriptor's event tells the
   end. The two sectors straddle the blocks. */
static void check_read_without_waiting(void) {
    const int fd = check_open(SAVE_NAME, FILE_READ | FILE_ASYNC, 0);
    const uint32_t done = OpenEvent((uint32_t)fd, EV_SPEC_IO_END, EV_MODE_READY, 0);
    EnableEvent(done);
    memset(readback, 0, 2 * SECTOR);
    lseek(fd, BLOCK - SECTOR, SEEK_SET);
    check("read without waiting", 2 * SECTOR, (uint32_t)read(fd, readback, 2 * SECTOR), NULL);
    check("its bytes are not there yet", 0, readback[SECTOR], NULL);
    uint32_t frames = 0;
    while (TestEvent(done) != 1 && frames < REQUEST_FRAMES)
        frames += TestEvent(vblank_event) == 1;
    check("the descriptor's event within a few frames", 1, frames < REQUEST_FRAMES, NULL);
    check("the bytes across the blocks", BLOCK + SECTOR,
          first_difference(readback, BLOCK - SECTOR, BLOCK + SECTOR), NULL);
    CloseEvent(done);
    close(fd);
}

static void check_rename_and_erase(void) {
    check_listing("bu00:BESLES-*", "BESLES-12345QUILLON");
    check_listing("bu00:BESLES-?????QUILLON", "BESLES-12345QUILLON");
    check("rename", 1, (uint32_t)rename(SAVE_NAME, RENAMED_NAME), NULL);
    static const struct {
        const char *from, *to;
        uint32_t error;
    } refused[] = {
        {RENAMED_NAME, RENAMED_NAME, ERROR_EXISTS},
        {RENAMED_NAME, "bu10:BESLES-12345RENAMED", ERROR_CROSS_DEVICE},
        {SAVE_NAME, "bu00:BESLES-12345OTHER", ERROR_NOT_FOUND},
    };
    for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        check(refused[i].to, 0, (uint32_t)rename(refused[i].from, refused[i].to), " rename");
        check(refused[i].to, refused[i].error, (uint32_t)_get_errno(), " rename: _get_errno");
    }
    check_open(SAVE_NAME, FILE_READ, ERROR_NOT_FOUND);
    const int fd = check_open(RENAMED_NAME, FILE_READ, 0);
    check("read under the new name", SECTOR, (uint32_t)read(fd, readback, SECTOR), NULL);
    check("its bytes", SECTOR, first_difference(readback, 0, SECTOR), NULL);
    close(fd);
    check("erase", 1, (uint32_t)erase(RENAMED_NAME), NULL);
    check_listing("bu00:*", NULL);
    check("erase again", 0, (uint32_t)erase(RENAMED_NAME), NULL);
    check("erase again: _get_errno", ERROR_NOT_FOUND, (uint32_t)_get_errno(), NULL);
}

/* An empty slot: the requests end at once with a timeout; the file functions fail, and
   only open sets an error code. */
static void check_empty_slot(uint32_t port, const char* device, const char* file) {
    const char* slot = port ? " (slot 2)" : " (slot 1)";
    static const struct {
        const char* name;
        uint32_t events;
    } requests[] = {{"_card_info", HIGH(TIMEOUT) | LOW(TIMEOUT)},
                    {"_card_load", HIGH(TIMEOUT) | LOW(TIMEOUT)},
                    {"card_write_test", HIGH(TIMEOUT) | LOW(TIMEOUT)},
                    {"_card_read", LOW(TIMEOUT)},
                    {"_card_write", LOW(TIMEOUT)}};
    for (uint32_t i = 0; i < sizeof requests / sizeof requests[0]; ++i) {
        ready_events();
        int result;
        switch (i) {
        case 0: result = _card_info(port); break;
        case 1: result = _card_load(port); break;
        case 2: result = card_write_test(port); break;
        case 3: result = _card_read(port, 0, sector); break;
        default: result = _card_write(port, 1, sector); break;
        }
        check(requests[i].name, 1, (uint32_t)result, slot);
        check(requests[i].name, requests[i].events, ready_events(), slot);
        check("_card_chan", port, (uint32_t)_card_chan(), slot);
    }
    check("_card_status", STATUS_NO_CARD, (uint32_t)_card_status(port >> 4), slot);
    check("_card_wait", STATUS_NO_CARD, (uint32_t)_card_wait(port >> 4), slot);
    check_open(file, FILE_READ, ERROR_GENERAL);
    check_open(file, FILE_CREATE | FILE_WRITE | FILE_BLOCKS(1), ERROR_GENERAL);
    check_open("nodevice:FILE", FILE_READ, ERROR_UNKNOWN_DEVICE);
    DirectoryEntry entry;
    check("firstfile", 0, (uint32_t)firstfile(file, &entry), slot);
    check("format", 0, (uint32_t)format(device), slot);
    check("erase", 0, (uint32_t)erase(file), slot);
    check("rename", 0, (uint32_t)rename(file, file), slot);
    check("the error code stays", ERROR_UNKNOWN_DEVICE, (uint32_t)_get_errno(), slot);
}

int main(void) {
    InitCARD(1);
    StartCARD();
    _bu_init();
    open_events();
    const int accepted = _card_info(0x00);
    const int card = ready_events() == 0;
    print_text(card ? "a card in slot 1\n" : "no card in slot 1\n");
    check("_card_info(0x00)", 1, (uint32_t)accepted, NULL);
    if (card) {
        check_new_card();
        check_sectors();
        check_create_and_format();
        check_save();
        check_read_without_waiting();
        check_rename_and_erase();
    } else {
        check_empty_slot(0x00, "bu00:", "bu00:BESLES-12345QUILLON");
    }
    check_empty_slot(0x10, "bu10:", "bu10:BESLES-12345QUILLON");
    return 0;
}
