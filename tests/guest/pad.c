/* The pad read once per frame through the controller port (pad_port.c), frames counted
   by polling I_STAT bit 0. The test runs this with pad_script.txt; the table below holds
   the same buttons per frame, so each frame's line shows what was read and whether it
   matches. Port 2 has no pad: every byte sent there answers 0xFF and nothing
   acknowledges. */
#include "pad_port.h"

#define FRAMES 16u

/* Active-high buttons per frame, as pad_script.txt sets them. */
static const uint16_t script[FRAMES] = {
    0x0000, 0x0000, 0x0010, 0x0030, 0x0020, 0x0020, 0x4000, 0xC000,
    0xC000, 0x0009, 0xF9F9, 0xF9F9, 0x0000, 0x0400, 0x2100, 0x0000,
};

static char* append(char* out, const char* text) {
    while (*text)
        *out++ = *text++;
    *out = '\0';
    return out;
}

static void check_frame(uint32_t frame, uint32_t buttons) {
    static const char digits[] = "0123456789abcdef";
    char name[64];
    char number[12];
    char* out = append(name, "port 1, frame ");
    out = append(out, decimal_text(number, frame));
    out = append(out, ": buttons read 0x");
    for (int shift = 12; shift >= 0; shift -= 4)
        *out++ = digits[(buttons >> shift) & 0xF];
    *out = '\0';
    check(name, ~(uint32_t)script[frame] & 0xFFFF, buttons, NULL);
}

int main(void) {
    pad_init();
    const PadPoll port2 = pad_poll(1);
    check("port 2: select byte answers 0xFF", 0xFF, port2.select_reply, NULL);
    check("port 2: the next four answer 0xFF", 0xFFFFFFFF, port2.id << 16 | port2.buttons, NULL);
    check("port 2: no acknowledge", 0, port2.acknowledges, NULL);

    uint32_t protocol_errors = 0;
    for (uint32_t frame = 0; frame < FRAMES; ++frame) {
        if (frame > 0) wait_vblank();
        const PadPoll poll = pad_poll(0);
        protocol_errors += poll.select_reply != 0xFF || poll.id != 0x5A41 || poll.acknowledges != 4;
        check_frame(frame, poll.buttons);
    }
    check("port 1: every poll answered FF 41 5A with 4 acknowledges", 0, protocol_errors, NULL);
    return 0;
}
