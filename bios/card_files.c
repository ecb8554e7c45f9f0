/* The bu device of the file functions: the file system of the memory card in slot 1
   ("bu00:") or slot 2 ("bu10:"). Block 0 of a card holds the header frame "MC", one
   directory frame for each of the data blocks 1-15, and the broken-sector list, which
   names sectors whose data lives in a replacement frame instead. A file is a chain of
   blocks whose directory frames link them; its first frame holds its name and size.

   The kernel keeps a copy of the directory frames and of the list for each slot, loaded
   by _card_load or by the first file function that needs it, and loaded again when the
   card answers as a new one. Every change to a directory frame goes to the card at once.
   The file functions wait until their sectors have moved (the transfers run on
   interrupts, card.c); a file opened with bit 15 of the mode reads and writes without
   waiting, and its descriptor's event class tells the end. */
#include "kernel.h"

#define BLOCKS 15
#define BLOCK_SIZE 0x2000u
#define FRAMES_PER_BLOCK 64u
#define BROKEN_ENTRIES 20
#define HEADER_FRAME 0u
#define FIRST_BROKEN_FRAME 16u
#define FIRST_REPLACEMENT_FRAME CARD_DIRECTORY_SECTORS
#define WRITE_TEST_FRAME 63u
#define CHECKSUM_AT 0x7Fu

/* A directory frame. */
#define ENTRY_STATE 0x00
#define ENTRY_SIZE 0x04
#define ENTRY_NEXT 0x08
#define ENTRY_NAME 0x0A
#define ENTRY_NAME_END 0x1F
#define NAME_LENGTH 20u
#define STATE_FIRST 0x51
#define STATE_MIDDLE 0x52
#define STATE_LAST 0x53
#define STATE_FREE 0xA0     /* never used since the format; A1h-A3h: a deleted file's blocks */
#define STATE_DELETED 0x50  /* added to a used block's state */
#define STATE_UNUSABLE 0xFF /* a frame whose checksum failed: neither free nor a file */
#define NO_NEXT 0xFFFFu
#define NO_BROKEN_SECTOR 0xFFFFFFFFu

#define MODE_CREATE 0x0200
#define MODE_ASYNC 0x8000
#define MODE_BLOCKS_SHIFT 16
#define MODE_BITS 0xFFFFu
#define ATTRIBUTES_MASK 0xF0

/* What the functions below answer besides the file error codes: nothing answered in the
   slot. The file functions other than open leave the error code alone then, as for a
   device that is not there. */
#define NO_CARD 1u

typedef struct {
    uint8_t frames[BLOCKS][CARD_SECTOR_SIZE]; /* frame n describes block n + 1 */
    uint32_t broken[BROKEN_ENTRIES];
    uint8_t frame[CARD_SECTOR_SIZE]; /* the header and broken-list frames on their way */
    uint8_t loaded;
    uint8_t generation; /* counts loads: a file opened before the last one is refused */
} CardDirectory;

static CardDirectory directories[CARD_SLOTS];
static uint8_t file_generation[FILES];
/* What card_write_test writes, the same bytes for every slot: a copy of the header. */
static uint8_t write_test_frame[CARD_SECTOR_SIZE];

/* firstfile's search: the slot, the next block to look at and the name pattern. */
static struct {
    uint8_t slot;
    uint8_t block;
    char pattern[NAME_LENGTH + 12];
} search;

static uint8_t* frame_of(CardDirectory* directory, uint32_t block) {
    return directory->frames[block - 1];
}

static uint32_t checksum(const uint8_t* frame) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < CHECKSUM_AT; ++i)
        sum ^= frame[i];
    return sum;
}

static void seal(uint8_t* frame) {
    frame[CHECKSUM_AT] = checksum(frame);
}

static int sealed(const uint8_t* frame) {
    return frame[CHECKSUM_AT] == checksum(frame);
}

static void store16(uint8_t* at, uint32_t value) {
    at[0] = value;
    at[1] = value >> 8;
}

static void store32(uint8_t* at, uint32_t value) {
    store16(at, value);
    store16(at + 2, value >> 16);
}

static int formatted(const uint8_t* header) {
    return header[0] == 'M' && header[1] == 'C' && sealed(header);
}

/* Frame n of block 0 as a format leaves it. */
static void fresh_frame(uint32_t n, uint8_t* frame) {
    const int erased = n >= FIRST_REPLACEMENT_FRAME && n < WRITE_TEST_FRAME;
    memset(frame, erased ? 0xFF : 0, CARD_SECTOR_SIZE);
    if (erased) return;
    if (n == HEADER_FRAME || n == WRITE_TEST_FRAME) {
        frame[0] = 'M';
        frame[1] = 'C';
    } else if (n < FIRST_BROKEN_FRAME) {
        frame[ENTRY_STATE] = STATE_FREE;
        store16(frame + ENTRY_NEXT, NO_NEXT);
    } else {
        store32(frame, NO_BROKEN_SECTOR);
    }
    seal(frame);
}

void card_directory_lost(uint32_t slot) {
    directories[slot].loaded = 0;
}

/* "bu" and the port in hexadecimal, 00 or 10; *path is set to what follows the colon.
   The slot, or -1 for any other name. */
int card_slot(const char* name, const char** path) {
    const char* colon = index(name, ':');
    *path = colon ? colon + 1 : name;
    if (strncmp(name, "bu", 2) || !colon || colon - name != 4 || name[3] != '0') return -1;
    return name[2] == '0' ? 0 : name[2] == '1' ? 1 : -1;
}

static uint32_t card_error(uint32_t spec) {
    return spec == EV_SPEC_TIMEOUT ? NO_CARD : ERROR_GENERAL;
}

static uint32_t move_frame(uint32_t slot, uint32_t command, uint32_t sector, uint8_t* frame,
                           uint32_t flags) {
    const CardJob job = {.command = command, .sector = sector, .buffer = frame, .flags = flags};
    return card_run(slot, &job);
}

/* Frames 0-35 of block 0, a sector each: the header must be there and sealed; a directory
   frame that is not sealed is kept out of use, a broken-list entry that is not is passed
   over. */
static uint32_t load_next(CardJob* job) {
    CardDirectory* directory = job->context;
    const uint32_t frame = job->sector;
    if (frame == HEADER_FRAME && !formatted(job->buffer)) return EV_SPEC_NEW_CARD;
    if (frame >= FIRST_BROKEN_FRAME)
        directory->broken[frame - FIRST_BROKEN_FRAME] =
            sealed(job->buffer) ? little32(job->buffer) : NO_BROKEN_SECTOR;
    else if (frame != HEADER_FRAME && !sealed(job->buffer))
        job->buffer[ENTRY_STATE] = STATE_UNUSABLE;
    if (++job->sector == FIRST_REPLACEMENT_FRAME) {
        directory->loaded = 1;
        return EV_SPEC_IO_END;
    }
    job->buffer =
        job->sector < FIRST_BROKEN_FRAME ? frame_of(directory, job->sector) : directory->frame;
    return CARD_MORE;
}

/* The copy is being replaced: files opened with the one before are refused from now on. */
static void forget(CardDirectory* directory) {
    directory->loaded = 0;
    ++directory->generation;
}

static CardJob load_job(uint32_t slot, uint32_t flags) {
    CardDirectory* directory = &directories[slot];
    return (CardJob){.next = load_next,
                     .context = directory,
                     .buffer = directory->frame,
                     .sector = HEADER_FRAME,
                     .command = CARD_READ,
                     .flags = flags | CARD_ANY_CARD};
}

/* A(ACh) _card_load: the directory and the broken-sector list, ending with SwCARD and
   HwCARD events (2000h for a card without the header). */
int _card_load(uint32_t port) {
    const uint32_t slot = (port >> 4) & 1;
    const CardJob job = load_job(slot, CARD_EVENT_HIGH | CARD_EVENT_LOW);
    if (!card_submit(slot, &job)) return 0;
    forget(&directories[slot]);
    return 1;
}

/* A(AFh) card_write_test: a write of the unused last frame of block 0, which tells the
   card it is known (its "new card" FLAG bit clears). */
int card_write_test(uint32_t port) {
    fresh_frame(WRITE_TEST_FRAME, write_test_frame);
    const CardJob job = {.command = CARD_WRITE,
                         .sector = WRITE_TEST_FRAME,
                         .buffer = write_test_frame,
                         .flags = CARD_EVENT_HIGH | CARD_EVENT_LOW | CARD_ANY_CARD};
    return card_submit((port >> 4) & 1, &job);
}

/* A(55h) _bu_init: every directory is read again before use. */
void _bu_init(void) {
    for (uint32_t slot = 0; slot < CARD_SLOTS; ++slot)
        card_directory_lost(slot);
}

/* Every file function begins with the header, as the original does: a card that answers
   as a new one may not be the card the kernel knows, so its directory is loaded again and
   the card told it is known. 0, NO_CARD or ERROR_GENERAL. */
uint32_t card_prepare(int slot) {
    if (slot < 0) return NO_CARD;
    CardDirectory* directory = &directories[slot];
    uint32_t spec = move_frame(slot, CARD_READ, HEADER_FRAME, directory->frame, CARD_ANY_CARD);
    if (spec != EV_SPEC_IO_END) return card_error(spec);
    if (!formatted(directory->frame)) {
        forget(directory);
        return ERROR_GENERAL;
    }
    const int new_card = card_flag(slot) & CARD_FLAG_NEW_CARD;
    if (directory->loaded && !new_card) return 0;
    const CardJob job = load_job(slot, 0);
    forget(directory);
    spec = card_run(slot, &job);
    if (spec == EV_SPEC_IO_END && new_card) {
        fresh_frame(WRITE_TEST_FRAME, write_test_frame);
        spec = move_frame(slot, CARD_WRITE, WRITE_TEST_FRAME, write_test_frame, CARD_ANY_CARD);
    }
    return spec == EV_SPEC_IO_END ? 0 : card_error(spec);
}

static uint32_t name_length(const uint8_t* frame) {
    uint32_t length = 0;
    while (length < NAME_LENGTH && frame[ENTRY_NAME + length])
        ++length;
    return length;
}

/* The first block of the first live file whose name matches, or 0. */
static uint32_t find_file(CardDirectory* directory, const char* pattern) {
    for (uint32_t block = 1; block <= BLOCKS; ++block) {
        const uint8_t* frame = frame_of(directory, block);
        if (frame[ENTRY_STATE] == STATE_FIRST &&
            name_matches(pattern, (const char*)frame + ENTRY_NAME, name_length(frame)))
            return block;
    }
    return 0;
}

/* The block after block in its chain, or 0 at the chain's end or a link out of range. */
static uint32_t next_block(CardDirectory* directory, uint32_t block) {
    const uint32_t next = little16(frame_of(directory, block) + ENTRY_NEXT);
    return next < BLOCKS ? next + 1 : 0;
}

/* A file's blocks: the first, then middle ones and a last one, as many as its size says.
   The states make a loop impossible. */
static int chain_intact(CardDirectory* directory, uint32_t first, uint32_t size) {
    const uint32_t blocks = size / BLOCK_SIZE;
    if (size % BLOCK_SIZE || blocks == 0 || blocks > BLOCKS) return 0;
    uint32_t block = first;
    for (uint32_t i = 1; i < blocks; ++i) {
        block = next_block(directory, block);
        if (!block || frame_of(directory, block)[ENTRY_STATE] !=
                          (i + 1 == blocks ? STATE_LAST : STATE_MIDDLE))
            return 0;
    }
    return little16(frame_of(directory, block) + ENTRY_NEXT) == NO_NEXT;
}

static uint32_t write_entry(uint32_t slot, uint32_t block) {
    uint8_t* frame = frame_of(&directories[slot], block);
    seal(frame);
    if (move_frame(slot, CARD_WRITE, block, frame, 0) == EV_SPEC_IO_END) return 0;
    card_directory_lost(slot); /* what the card holds now is not known */
    return ERROR_GENERAL;
}

static void set_name(uint8_t* frame, const char* name) {
    memset(frame + ENTRY_NAME, 0, ENTRY_NAME_END - ENTRY_NAME);
    for (uint32_t i = 0; i < NAME_LENGTH && name[i]; ++i)
        frame[ENTRY_NAME + i] = name[i];
}

/* The lowest free blocks, written from the last to the first, so that the file shows only
   once it is whole. A block count of 0 makes a file of one block. */
static uint32_t create_file(uint32_t slot, const char* name, uint32_t count, uint32_t* first) {
    CardDirectory* directory = &directories[slot];
    uint8_t chain[BLOCKS];
    uint32_t found = 0;
    if (count == 0) count = 1;
    for (uint32_t block = 1; block <= BLOCKS && found < count; ++block)
        if ((frame_of(directory, block)[ENTRY_STATE] & 0xF0) == STATE_FREE) chain[found++] = block;
    if (found < count) return ERROR_NO_SPACE;
    for (uint32_t i = count; i-- > 0;) {
        uint8_t* frame = frame_of(directory, chain[i]);
        memset(frame, 0, CARD_SECTOR_SIZE);
        frame[ENTRY_STATE] = i == 0 ? STATE_FIRST : i + 1 == count ? STATE_LAST : STATE_MIDDLE;
        store16(frame + ENTRY_NEXT, i + 1 < count ? chain[i + 1] - 1u : NO_NEXT);
        if (i == 0) {
            store32(frame + ENTRY_SIZE, count * BLOCK_SIZE);
            set_name(frame, name);
        }
        const uint32_t error = write_entry(slot, chain[i]);
        if (error) return error;
    }
    *first = chain[0];
    return 0;
}

/* open on a card whose directory card_prepare has just made ready: the file is created
   (bit 9 of the mode, with its size in blocks in bits 16-31) or looked up. */
uint32_t card_open(Fcb* file, uint32_t slot, const char* path, int mode) {
    CardDirectory* directory = &directories[slot];
    uint32_t first = find_file(directory, path);
    if (mode & MODE_CREATE) {
        if (first) return ERROR_EXISTS;
        const uint32_t error = create_file(slot, path, (uint32_t)mode >> MODE_BLOCKS_SHIFT, &first);
        if (error) return error;
    } else if (!first) {
        return ERROR_NOT_FOUND;
    }
    const uint32_t size = little32(frame_of(directory, first) + ENTRY_SIZE);
    if (!chain_intact(directory, first, size)) return ERROR_GENERAL;
    file->mode = mode & MODE_BITS ? mode & MODE_BITS : FILE_READ;
    file->device_id = slot << 4;
    file->size = size;
    file->first_sector = first;
    file_generation[file->number] = directory->generation;
    return 0;
}

/* The card sector that holds the file's position, through the broken-sector list; 0 (a
   sector of block 0, never a file's) when the chain ends early. */
static uint32_t file_sector(CardDirectory* directory, const Fcb* file) {
    uint32_t block = file->first_sector;
    for (uint32_t i = file->position / BLOCK_SIZE; i && block; --i)
        block = next_block(directory, block);
    if (!block) return 0;
    const uint32_t sector =
        block * FRAMES_PER_BLOCK + file->position % BLOCK_SIZE / CARD_SECTOR_SIZE;
    for (uint32_t n = 0; n < BROKEN_ENTRIES; ++n)
        if (directory->broken[n] == sector) return FIRST_REPLACEMENT_FRAME + n;
    return sector;
}

/* The transfer's buffer and the bytes still to move live in the file's record. */
static uint32_t transfer_next(CardJob* job) {
    Fcb* file = job->context;
    file->position += CARD_SECTOR_SIZE;
    file->transfer_address += CARD_SECTOR_SIZE;
    file->transfer_length -= CARD_SECTOR_SIZE;
    if (!file->transfer_length) return EV_SPEC_IO_END;
    job->buffer = (uint8_t*)file->transfer_address;
    job->sector = file_sector(&directories[file->device_id >> 4], file);
    return job->sector ? CARD_MORE : EV_SPEC_ERROR;
}

/* read and write: whole frames from a frame boundary inside the file, up to its end. The
   bytes moved, or -1; a file opened without waiting answers with the bytes it accepted. */
int card_transfer(Fcb* file, uint8_t* buffer, int length, uint32_t command) {
    const uint32_t slot = file->device_id >> 4;
    CardDirectory* directory = &directories[slot];
    if (length < 0 || ((uint32_t)length | file->position) % CARD_SECTOR_SIZE ||
        file->position >= file->size)
        return file_error(file, ERROR_BAD_POSITION);
    if (!directory->loaded || file_generation[file->number] != directory->generation)
        return file_error(file, ERROR_GENERAL);
    uint32_t count = (uint32_t)length;
    if (count > file->size - file->position) count = file->size - file->position;
    if (!count) return 0;
    file->transfer_address = (uint32_t)buffer;
    file->transfer_length = count;
    const CardJob job = {.next = transfer_next,
                         .context = file,
                         .buffer = buffer,
                         .sector = file_sector(directory, file),
                         .command = command,
                         .file_event = file->mode & MODE_ASYNC ? file->number : 0};
    if (!job.sector) return file_error(file, ERROR_GENERAL);
    if (job.file_event)
        return card_submit(slot, &job) ? (int)count : file_error(file, ERROR_GENERAL);
    return card_run(slot, &job) == EV_SPEC_IO_END ? (int)count : file_error(file, ERROR_GENERAL);
}

/* A transfer still under way for the file ends first: it uses the file's record. */
void card_close(Fcb* file) {
    if (file->transfer_length) card_wait_idle(file->device_id >> 4);
}

/* A pattern longer than a name can be matches none. */
int card_search(int slot, const char* pattern) {
    if (card_prepare(slot)) return 0;
    const int fits = strlen(pattern) < sizeof search.pattern;
    if (fits) strcpy(search.pattern, pattern);
    search.slot = slot;
    search.block = fits ? 1 : BLOCKS + 1;
    return 1;
}

/* Live files only; attributes 50h, the first sector of the first block. */
DirectoryEntry* card_next_file(DirectoryEntry* entry) {
    CardDirectory* directory = &directories[search.slot];
    while (search.block >= 1 && search.block <= BLOCKS) {
        const uint32_t block = search.block++;
        const uint8_t* frame = frame_of(directory, block);
        const uint32_t length = name_length(frame);
        if (frame[ENTRY_STATE] != STATE_FIRST ||
            !name_matches(search.pattern, (const char*)frame + ENTRY_NAME, length))
            continue;
        memset(entry->name, 0, sizeof entry->name);
        memcpy(entry->name, frame + ENTRY_NAME, length);
        entry->attributes = STATE_FIRST & ATTRIBUTES_MASK;
        entry->size = little32(frame + ENTRY_SIZE);
        entry->next = NULL;
        entry->first_sector = block * FRAMES_PER_BLOCK;
        entry->reserved = 0;
        return entry;
    }
    return NULL;
}

/* What erase, rename and format return: 1, or 0 with the error code set. */
static int outcome(uint32_t error) {
    if (error && error != NO_CARD) file_error(NULL, error);
    return !error;
}

/* B(45h) erase(name): each block of the file marked deleted, the first one first; the
   chain and the name stay, as on the original. */
int erase(const char* name) {
    const char* path;
    const int slot = card_slot(name, &path);
    if (slot < 0) return 0;
    uint32_t error = card_prepare(slot);
    CardDirectory* directory = &directories[slot];
    const uint32_t first = error ? 0 : find_file(directory, path);
    if (!error && !first) error = ERROR_NOT_FOUND;
    for (uint32_t block = first, i = 0; !error && block && i < BLOCKS; ++i) {
        uint8_t* frame = frame_of(directory, block);
        const uint32_t state = frame[ENTRY_STATE];
        if (i == 0 ? state != STATE_FIRST : state != STATE_MIDDLE && state != STATE_LAST) break;
        frame[ENTRY_STATE] = state + STATE_DELETED;
        error = write_entry(slot, block);
        block = next_block(directory, block);
    }
    return outcome(error);
}

/* B(44h) rename(old, new): on one card, to a name no live file has. */
int rename(const char* old_name, const char* new_name) {
    const char *old_path, *new_path;
    const int slot = card_slot(old_name, &old_path);
    if (slot < 0) return 0;
    uint32_t error = card_prepare(slot);
    if (!error && card_slot(new_name, &new_path) != slot) error = ERROR_CROSS_DEVICE;
    CardDirectory* directory = &directories[slot];
    const uint32_t block = error ? 0 : find_file(directory, old_path);
    if (!error && !block) error = ERROR_NOT_FOUND;
    if (!error && find_file(directory, new_path)) error = ERROR_EXISTS;
    if (!error) {
        set_name(frame_of(directory, block), new_path);
        error = write_entry(slot, block);
    }
    return outcome(error);
}

/* B(41h) format(device): every frame of block 0 as new, which also clears the broken-
   sector list; the files' data stays where it was. Files open on the card are closed to
   further reads and writes. */
int format(const char* name) {
    const char* path;
    const int slot = card_slot(name, &path);
    if (slot < 0) return 0;
    /* The copy is rewritten here: a job of the slot's must not be filling it. */
    if (!card_wait_idle(slot)) return 0;
    CardDirectory* directory = &directories[slot];
    forget(directory);
    for (uint32_t n = 0; n < FRAMES_PER_BLOCK; ++n) {
        const int entry = n != HEADER_FRAME && n < FIRST_BROKEN_FRAME;
        uint8_t* frame = entry ? frame_of(directory, n) : directory->frame;
        fresh_frame(n, frame);
        const uint32_t spec = move_frame(slot, CARD_WRITE, n, frame, CARD_ANY_CARD);
        if (spec != EV_SPEC_IO_END) return outcome(card_error(spec));
    }
    memset(directory->broken, 0xFF, sizeof directory->broken);
    directory->loaded = 1;
    return 1;
}
