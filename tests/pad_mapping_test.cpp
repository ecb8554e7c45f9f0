/*
 * Checks the host-input mapping: keyboardPadButtons and controllerPadButtons turn key flags and
 * controller buttons and axes into pad:: bit masks, and writePadState stores them in the machine's
 * pad port. The port holds them active-low, so 0xFFFF means nothing pressed and each pressed
 * button clears its bit. Per these tests the keyboard and the first controller share port 1, and
 * port 2 shows as connected only when writePadState is told so.
 */
#include <gtest/gtest.h>

#include "cpu/machine.h"
#include "disc/boot.h"
#include "host/pad_mapping.h"

namespace {

TEST(PadMapping, KeyboardKeys) {
    uint8_t keys[512] = {};
    // An all-zero key array maps to no buttons.
    EXPECT_EQ(keyboardPadButtons(keys), 0);
    keys[27] = 1;  // X
    keys[229] = 1; // right shift alone is Select
    keys[40] = 1;  // Return
    // Held keys combine by OR into one mask.
    EXPECT_EQ(keyboardPadButtons(keys), pad::Cross | pad::Select | pad::Start);
}

TEST(PadMapping, ControllerButtonsTriggersAndStick) {
    struct Case {
        const char* name;
        int axis;
        int16_t value;
        uint16_t expected;
    } cases[] = {
        {"stick left past the threshold", 0, -16001, pad::Left},
        {"stick left at the threshold", 0, -16000, 0},
        {"stick right", 0, 16001, pad::Right},
        {"stick up", 1, -32768, pad::Up},
        {"stick down", 1, 32767, pad::Down},
        {"left trigger at the threshold", 4, 16000, 0},
        {"left trigger past it", 4, 16001, pad::L2},
        {"right trigger", 5, 20000, pad::R2},
    };
    // The thresholds are exclusive: magnitude 16000 presses nothing and 16001 presses, both for
    // the stick on axes 0 and 1 and for the triggers on axes 4 and 5.
    for (const Case& c : cases) {
        ControllerReading reading;
        reading.axes[c.axis] = c.value;
        EXPECT_EQ(controllerPadButtons(reading), c.expected) << c.name;
    }
    ControllerReading reading;
    reading.buttons[1] = true;  // B
    reading.buttons[11] = true; // d-pad up
    reading.axes[1] = -20000;   // and the stick up as well
    // Up from the d-pad and Up from the stick merge into one bit.
    EXPECT_EQ(controllerPadButtons(reading), pad::Circle | pad::Up);
}

TEST(PadMapping, PortsFromKeyboardAndControllers) {
    resetMachine();
    const PadState& pads = machine.pad_port.pads;
    EXPECT_EQ(pads.buttons[0], 0xFFFF);
    EXPECT_TRUE(pads.connected[0]);
    EXPECT_FALSE(pads.connected[1]);

    writePadState(pad::Cross, pad::Circle, 0, false); // keyboard and controller 1 share port 1
    // Cross and Circle together clear 0x6000, so 0xFFFF becomes 0x9FFF.
    EXPECT_EQ(pads.buttons[0], 0x9FFF);
    EXPECT_EQ(pads.buttons[1], 0xFFFF);
    EXPECT_FALSE(pads.connected[1]);

    // Each call replaces the whole state: port 1 returns to 0xFFFF, and Start (0x0008) clears to
    // 0xFFF7 on the newly connected port 2.
    writePadState(0, 0, pad::Start, true);
    EXPECT_EQ(pads.buttons[0], 0xFFFF);
    EXPECT_EQ(pads.buttons[1], 0xFFF7);
    EXPECT_TRUE(pads.connected[1]);
}

} // namespace
