/* Memory cards on the controller port: the transfer engine behind every card access, and
   the low-level card functions.

   A request is a job of one slot: one sector or more, each moved by one command of the
   card's serial protocol. The vertical-blank handler starts one sector per frame, after
   the pads have been polled, since the two share the bus; every further byte of the
   command then goes out from the IRQ 7 that acknowledges the byte before it, so the
   program runs on meanwhile. A command still under way at the next vertical blank has
   stalled: it is dropped (the card forgets a command when its select goes high) and the
   sector is tried again, as after a reply that came garbled, up to ATTEMPTS times. A job
   ends with the status _card_status reports and the events its request promises.

   A request first checks, with interrupts off and the bus free, that its slot answers the
   card's address byte at all: an empty slot ends the request at once with a timeout,
   before the call returns. */
#include "kernel.h"

#define CARD_ACCESS 0x81
#define CARD_ID_1 0x5A
#define CARD_ID_2 0x5D
#define CARD_COMMAND_ACK_1 0x5C
#define CARD_COMMAND_ACK_2 0x5D
#define CARD_END_GOOD 0x47
#define CARD_END_BAD_SECTOR 0xFF
#define CARD_FLAG_WRITE_ERROR 0x04

/* Each byte's place in a command, counted from the address byte 81h. */
#define AT_COMMAND 1 /* answered with the FLAG byte */
#define AT_ID_1 2
#define AT_ID_2 3
#define AT_SECTOR_HIGH 4
#define AT_SECTOR_LOW 5
#define READ_AT_ACK_1 6
#define READ_AT_ACK_2 7
#define READ_AT_CONFIRM_HIGH 8
#define READ_AT_CONFIRM_LOW 9
#define READ_AT_DATA 10
#define READ_AT_CHECKSUM (READ_AT_DATA + CARD_SECTOR_SIZE)
#define READ_AT_END (READ_AT_CHECKSUM + 1)
#define WRITE_AT_DATA 6
#define WRITE_AT_CHECKSUM (WRITE_AT_DATA + CARD_SECTOR_SIZE)
#define WRITE_AT_ACK_1 (WRITE_AT_CHECKSUM + 1)
#define WRITE_AT_ACK_2 (WRITE_AT_CHECKSUM + 2)
#define WRITE_AT_END (WRITE_AT_CHECKSUM + 3)

/* _card_status codes; the busy ones are the only ones with a bit among 0x0E. */
#define STATUS_READY 0x01
#define STATUS_BUSY_READ 0x02
#define STATUS_BUSY_WRITE 0x04
#define STATUS_BUSY_INFO 0x08
#define STATUS_BUSY 0x0E
#define STATUS_NO_CARD 0x11
#define STATUS_FAILED 0x21

/* What a reply makes of the command under way, besides the event specs that end it. */
#define GO_ON 0u
#define RETRY 2u

#define ATTEMPTS 3
/* _card_wait and the file functions' waits give up when this many polls of the status
   (some 14 cycles each) see no sector end: about nine frames, where a sector ends within
   three while interrupts are served. */
#define WAIT_LIMIT 400000u

typedef struct {
    CardJob job;
    uint32_t result; /* the event spec the last job ended with */
    volatile uint8_t status;
    volatile uint8_t sectors_ended; /* counts the sectors moved or given up, for the waits */
    uint8_t queued;                 /* a sector of the job waits for a vertical blank */
    uint8_t flag;                   /* the card's FLAG byte in its last command */
    uint8_t attempts;
    uint8_t at; /* the byte of the command last sent */
    uint8_t checksum;
} CardSlot;

static CardSlot slots[CARD_SLOTS] = {{.status = STATUS_NO_CARD}, {.status = STATUS_NO_CARD}};
static CardSlot* transfer; /* the slot whose command holds the bus */
static uint8_t turn;       /* the slot looked at first at the next vertical blank */
static uint8_t serving;    /* StartCARD until StopCARD */
static uint8_t unmasked;   /* IRQ 7 was unmasked for the transfer and is masked after it */
static uint8_t new_card_once;
static uint8_t last_port;

static uint32_t slot_of(const CardSlot* slot) {
    return slot - slots;
}

static uint32_t slot_number(uint32_t port) {
    return (port >> 4) & 1;
}

static int busy(const CardSlot* slot) {
    return slot->status & STATUS_BUSY;
}

/* Deselecting makes the card drop whatever command it was in. An acknowledge that the
   dropped command left pending is no interrupt of anybody else's. */
static void release_bus(void) {
    IO16(JOY_CTRL) = 0;
    IO(I_STAT) = ~(1u << IRQ_PAD);
    if (unmasked) IO(I_MASK) &= ~(1u << IRQ_PAD);
    unmasked = 0;
    transfer = NULL;
}

static void end_job(CardSlot* slot, uint32_t spec) {
    const CardJob* job = &slot->job;
    slot->queued = 0;
    slot->result = spec;
    slot->status = spec == EV_SPEC_IO_END    ? STATUS_READY
                   : spec == EV_SPEC_TIMEOUT ? STATUS_NO_CARD
                                             : STATUS_FAILED;
    last_port = slot_of(slot) << 4;
    if (spec == EV_SPEC_TIMEOUT || spec == EV_SPEC_NEW_CARD) card_directory_lost(slot_of(slot));
    if (job->flags & CARD_EVENT_HIGH) DeliverEvent(EV_CLASS_CARD_HIGH, spec);
    if (job->flags & CARD_EVENT_LOW) DeliverEvent(EV_CLASS_CARD, spec);
    if (job->file_event)
        DeliverEvent(job->file_event, spec == EV_SPEC_IO_END ? EV_SPEC_IO_END : EV_SPEC_ERROR);
}

static void end_sector(CardSlot* slot, uint32_t outcome) {
    release_bus();
    ++slot->sectors_ended;
    if (outcome == RETRY) {
        if (++slot->attempts < ATTEMPTS) {
            slot->queued = 1;
            return;
        }
        outcome = EV_SPEC_ERROR;
    }
    if (outcome == EV_SPEC_IO_END && slot->job.next) outcome = slot->job.next(&slot->job);
    if (outcome == CARD_MORE) {
        slot->attempts = 0;
        slot->queued = 1;
        return;
    }
    end_job(slot, outcome);
}

static uint32_t byte_at(const CardSlot* slot, uint32_t at) {
    const CardJob* job = &slot->job;
    switch (at) {
    case AT_COMMAND: return job->command == CARD_WRITE ? CARD_WRITE : CARD_READ;
    case AT_SECTOR_HIGH: return job->sector >> 8;
    case AT_SECTOR_LOW: return job->sector & 0xFF;
    default: break;
    }
    if (job->command != CARD_WRITE || at < WRITE_AT_DATA || at > WRITE_AT_CHECKSUM) return 0;
    return at == WRITE_AT_CHECKSUM ? slot->checksum : job->buffer[at - WRITE_AT_DATA];
}

static uint32_t last_at(const CardSlot* slot) {
    return slot->job.command == CARD_WRITE ? WRITE_AT_END : READ_AT_END;
}

/* A sector number the card does not have comes back as FFFFh, and the card stops. */
static uint32_t take_read_reply(CardSlot* slot, uint32_t at, uint32_t reply) {
    if (at >= READ_AT_DATA && at < READ_AT_CHECKSUM) {
        slot->job.buffer[at - READ_AT_DATA] = reply;
        slot->checksum ^= reply;
        return GO_ON;
    }
    switch (at) {
    case READ_AT_ACK_1: return reply == CARD_COMMAND_ACK_1 ? GO_ON : RETRY;
    case READ_AT_ACK_2: return reply == CARD_COMMAND_ACK_2 ? GO_ON : RETRY;
    case READ_AT_CONFIRM_HIGH:
        return reply == byte_at(slot, AT_SECTOR_HIGH) ? GO_ON : EV_SPEC_ERROR;
    case READ_AT_CONFIRM_LOW: return reply == byte_at(slot, AT_SECTOR_LOW) ? GO_ON : RETRY;
    case READ_AT_CHECKSUM: return reply == slot->checksum ? GO_ON : RETRY;
    default: return reply == CARD_END_GOOD ? EV_SPEC_IO_END : RETRY;
    }
}

/* The end status tells a checksum that went wrong on the way (tried again) from a sector
   the card does not have. */
static uint32_t take_write_reply(uint32_t at, uint32_t reply) {
    switch (at) {
    case WRITE_AT_ACK_1: return reply == CARD_COMMAND_ACK_1 ? GO_ON : RETRY;
    case WRITE_AT_ACK_2: return reply == CARD_COMMAND_ACK_2 ? GO_ON : RETRY;
    case WRITE_AT_END:
        if (reply == CARD_END_GOOD) return EV_SPEC_IO_END;
        return reply == CARD_END_BAD_SECTOR ? EV_SPEC_ERROR : RETRY;
    default: return GO_ON; /* echoes of the bytes sent */
    }
}

/* A card that is new to the kernel (FLAG bit 3, set until its first write) refuses reads
   and writes, unless _new_card or the job says otherwise; the info command reports it. */
static uint32_t take_reply(CardSlot* slot, uint32_t reply) {
    const CardJob* job = &slot->job;
    switch (slot->at) {
    case AT_COMMAND:
        slot->flag = reply;
        if (job->command == CARD_INFO || (job->flags & CARD_ANY_CARD)) return GO_ON;
        return reply & CARD_FLAG_NEW_CARD ? EV_SPEC_NEW_CARD : GO_ON;
    case AT_ID_1: return reply == CARD_ID_1 ? GO_ON : RETRY;
    case AT_ID_2:
        if (reply != CARD_ID_2) return RETRY;
        if (job->command != CARD_INFO) return GO_ON;
        if (slot->flag & CARD_FLAG_NEW_CARD) return EV_SPEC_NEW_CARD;
        return slot->flag & CARD_FLAG_WRITE_ERROR ? EV_SPEC_ERROR : EV_SPEC_IO_END;
    case AT_SECTOR_HIGH:
    case AT_SECTOR_LOW: return GO_ON;
    default:
        if (job->command == CARD_WRITE) return take_write_reply(slot->at, reply);
        return take_read_reply(slot, slot->at, reply);
    }
}

/* From the vertical-blank handler: the address byte with its acknowledge waited for here,
   then the command byte, whose acknowledge comes as an interrupt. */
static void begin_sector(CardSlot* slot) {
    slot->queued = 0;
    if (!select_device(slot_of(slot), CARD_ACCESS)) {
        release_bus();
        end_job(slot, EV_SPEC_TIMEOUT);
        return;
    }
    const CardJob* job = &slot->job;
    transfer = slot;
    slot->at = AT_COMMAND;
    slot->checksum = byte_at(slot, AT_SECTOR_HIGH) ^ byte_at(slot, AT_SECTOR_LOW);
    if (job->command == CARD_WRITE)
        for (uint32_t i = 0; i < CARD_SECTOR_SIZE; ++i)
            slot->checksum ^= job->buffer[i];
    unmasked = !(IO(I_MASK) & (1u << IRQ_PAD));
    IO(I_MASK) |= 1u << IRQ_PAD;
    IO8(JOY_DATA) = byte_at(slot, AT_COMMAND);
}

/* IRQ 7 of the command under way: the reply to the byte it acknowledges, then the next
   byte. The last byte of a command is never acknowledged: its reply is waited for here. */
void card_interrupt(void) {
    CardSlot* slot = transfer;
    if (!slot) return;
    acknowledge_port(port_control(slot_of(slot)));
    const uint32_t outcome = take_reply(slot, receive_byte());
    if (outcome != GO_ON) {
        end_sector(slot, outcome);
        return;
    }
    IO8(JOY_DATA) = byte_at(slot, ++slot->at);
    if (slot->at == last_at(slot)) end_sector(slot, take_reply(slot, receive_byte()));
}

/* Before the pads' poll at a vertical blank, and before the handler stops: IRQ 7 stays
   unmasked until the command under way is dropped. */
void card_free_bus(void) {
    const uint32_t sr = interrupts_off();
    if (transfer) end_sector(transfer, RETRY);
    interrupts_restore(sr);
}

/* After the pads' poll: one sector, from each slot in turn. */
void card_start_next(void) {
    if (!serving || transfer) return;
    for (uint32_t i = 0; i < CARD_SLOTS; ++i) {
        CardSlot* slot = &slots[turn];
        turn ^= 1;
        if (slot->queued) {
            begin_sector(slot);
            return;
        }
    }
}

static int card_answers(uint32_t slot) {
    const int present = select_device(slot, CARD_ACCESS);
    IO16(JOY_CTRL) = 0;
    return present;
}

/* 0 while the slot is busy with an earlier job. */
int card_submit(uint32_t slot_number, const CardJob* job) {
    CardSlot* slot = &slots[slot_number];
    const uint32_t sr = interrupts_off();
    const int accepted = !busy(slot);
    if (accepted) {
        slot->job = *job;
        slot->attempts = 0;
        slot->status = job->command == CARD_WRITE  ? STATUS_BUSY_WRITE
                       : job->command == CARD_INFO ? STATUS_BUSY_INFO
                                                   : STATUS_BUSY_READ;
        if (transfer || card_answers(slot_number))
            slot->queued = 1;
        else
            end_job(slot, EV_SPEC_TIMEOUT);
    }
    interrupts_restore(sr);
    return accepted;
}

int card_wait_idle(uint32_t slot_number) {
    const CardSlot* slot = &slots[slot_number];
    uint32_t seen = slot->sectors_ended;
    for (uint32_t poll = 0; poll < WAIT_LIMIT; ++poll) {
        if (!busy(slot)) return 1;
        if (slot->sectors_ended != seen) {
            seen = slot->sectors_ended;
            poll = 0;
        }
    }
    return 0;
}

/* A job that cannot go on (interrupts off, or the card handler not running) is called
   off, so that it never writes into a buffer its caller has given up. */
static void call_off(CardSlot* slot) {
    const uint32_t sr = interrupts_off();
    if (transfer == slot) release_bus();
    if (busy(slot)) {
        slot->job.flags = 0;
        slot->job.file_event = 0;
        end_job(slot, EV_SPEC_TIMEOUT);
    }
    interrupts_restore(sr);
}

/* A job run to its end for a function that blocks: the event spec it ended with. */
uint32_t card_run(uint32_t slot_number, const CardJob* job) {
    CardSlot* slot = &slots[slot_number];
    if (!card_wait_idle(slot_number) || !card_submit(slot_number, job)) return EV_SPEC_TIMEOUT;
    if (!card_wait_idle(slot_number)) call_off(slot);
    return slot->result;
}

uint32_t card_flag(uint32_t slot) {
    return slots[slot].flag;
}

/* B(4Ah) InitCARD: whether the vertical-blank handler polls the pads along with the
   cards. */
void InitCARD(int enable_pads) {
    set_pad_enable(enable_pads);
}

void StartCARD(void) {
    serving = 1;
    StartPAD();
}

void StopCARD(void) {
    serving = 0;
    card_free_bus();
}

/* _card_read and _card_write: one sector, ended by a HwCARD event. Sector 400h is
   accepted as on the original; the card answers it as a sector it does not have. A
   program that writes block 0's system frames itself makes the bu device read them again. */
static int request(uint32_t port, uint32_t command, uint32_t sector, uint8_t* buffer) {
    if (sector > CARD_SECTORS) return 0;
    if (command == CARD_WRITE && sector < CARD_DIRECTORY_SECTORS)
        card_directory_lost(slot_number(port));
    const CardJob job = {.command = command,
                         .sector = sector,
                         .buffer = buffer,
                         .flags = CARD_EVENT_LOW | (new_card_once ? CARD_ANY_CARD : 0)};
    if (!card_submit(slot_number(port), &job)) return 0;
    new_card_once = 0;
    return 1;
}

int _card_read(uint32_t port, uint32_t sector, uint8_t* buffer) {
    return request(port, CARD_READ, sector, buffer);
}

int _card_write(uint32_t port, uint32_t sector, uint8_t* buffer) {
    return request(port, CARD_WRITE, sector, buffer);
}

/* A(ABh) _card_info: whether a card answers, and whether it is new or its last write
   failed, as SwCARD and HwCARD events. */
int _card_info(uint32_t port) {
    const CardJob job = {.command = CARD_INFO, .flags = CARD_EVENT_HIGH | CARD_EVENT_LOW};
    return card_submit(slot_number(port), &job);
}

/* B(50h): the next _card_read or _card_write goes ahead on a new card. */
void _new_card(void) {
    new_card_once = 1;
}

int _card_status(uint32_t slot) {
    return slots[slot & 1].status;
}

int _card_wait(uint32_t slot) {
    card_wait_idle(slot & 1);
    return slots[slot & 1].status;
}

int _card_chan(void) {
    return last_port;
}
