/* The memory card in port 1 driven through the controller port as a card driver does it:
   Get ID, a write of frame 3Fh (the write-test frame), and a read of it back, each byte
   followed by its acknowledge interrupt but the last. Run with --memory-card on a card
   file that does not exist yet; check_memory_card.cmake then finds the frame in the file. */
#include "pad_port.h"

#define FRAME_SIZE 128u
#define SECTOR 0x3Fu
#define NEW_CARD_FLAG 0x08u

typedef struct {
    uint8_t replies[140];
    uint32_t acknowledges;
} Command;

static uint32_t control;

/* Sends count bytes, keeping each reply. */
static void send(const uint8_t* bytes, uint32_t count, Command* command) {
    command->acknowledges = 0;
    io_write16(0x1F80104Au, control);
    for (uint32_t i = 0; i < count; ++i)
        command->replies[i] = (uint8_t)port_exchange(control, bytes[i], &command->acknowledges);
    io_write16(0x1F80104Au, 0);
}

/* Byte i of the frame written: each byte tells its place. */
static uint8_t data_byte(uint32_t i) {
    return (uint8_t)(i * 3 + 0x21);
}

int main(void) {
    pad_init();
    control = port_select_control(0);
    Command command;

    static const uint8_t get_id[10] = {0x81, 0x53};
    send(get_id, 10, &command);
    check("get ID: a new card", NEW_CARD_FLAG, command.replies[1], NULL);
    check("get ID: 04 00 00 80", 0x04000080,
          (uint32_t)command.replies[6] << 24 | command.replies[7] << 16 | command.replies[8] << 8 |
              command.replies[9],
          NULL);
    check("get ID: all bytes but the last acknowledged", 9, command.acknowledges, NULL);

    uint8_t write[138] = {0x81, 0x57, 0, 0, 0, SECTOR};
    uint8_t checksum = SECTOR;
    for (uint32_t i = 0; i < FRAME_SIZE; ++i) {
        write[6 + i] = data_byte(i);
        checksum ^= data_byte(i);
    }
    write[134] = checksum;
    send(write, sizeof write, &command);
    check("write: end status 47h", 0x47, command.replies[137], NULL);
    check("write: all bytes but the last acknowledged", 137, command.acknowledges, NULL);

    uint8_t read[140] = {0x81, 0x52, 0, 0, 0, SECTOR};
    send(read, sizeof read, &command);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < FRAME_SIZE; ++i)
        wrong += command.replies[10 + i] != data_byte(i);
    check("read: no longer a new card", 0, command.replies[1], NULL);
    check("read: the bytes written", 0, wrong, NULL);
    check("read: checksum", checksum, command.replies[138], NULL);
    check("read: end status 47h", 0x47, command.replies[139], NULL);
    check("read: all bytes but the last acknowledged", 139, command.acknowledges, NULL);
    return 0;
}
