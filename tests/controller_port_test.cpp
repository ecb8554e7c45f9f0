/*
 * Drives the emulated controller port only through its bus registers and checks the replies, the
 * acknowledge interrupt and the register map. Each test starts from resetMachine. exchange writes
 * a byte to the data register and reads the reply at once, while interruptsWithin advances
 * machine.CycleCounter one cycle at a time, calls checkAckTimer and clears IRQ 7 whenever it
 * appears. A full poll is five bytes: 0x01 selects the pad, 0x42 follows, and the replies run
 * 0xFF, 0x41, 0x5A, then the two button bytes, low byte first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cpu/bus.h"
#include "disc/boot.h"
#include "system/controller_port.h"
#include "system/interrupts.h"

namespace {

// Control values as the BIOS writes them: transmit enable, select, interrupt on acknowledge.
constexpr uint32_t SelectPort1 = 0x1003;
// Same value with bit 13 set, which sends the exchange to the second port.
constexpr uint32_t SelectPort2 = 0x3003;

// Set while a reply waits in the data register; a read of the data register clears it (see
// DataReadsOnce).
constexpr uint32_t StatusRxReady = 1u << 1;
// Latches when an acknowledge fires and stays set until the control acknowledge bit or a reset
// clears it.
constexpr uint32_t StatusInterrupt = 1u << 9;
// Cycles from a byte being written to its acknowledge interrupt; tests wait twice this long to
// show that no second interrupt follows.
constexpr uint64_t AckDelay = 170;

class ControllerPortTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }

    static uint32_t exchange(uint8_t byte) {
        busWrite(PadDataAddress, byte, 1);
        return busRead(PadDataAddress, 1) & 0xFF;
    }
    static uint32_t status() { return busRead(PadStatusAddress, 2) & 0xFFFF; }
    static bool padInterruptRaised() {
        return (busRead(IStatAddress, 4) & (1u << irq::ControllerPort)) != 0;
    }
    // Runs the clock `cycles` on, checking the timer at every cycle as the frame loop would;
    // returns the cycle offsets at which IRQ 7 arrived.
    static std::vector<uint64_t> interruptsWithin(uint64_t cycles) {
        std::vector<uint64_t> arrivals;
        for (uint64_t i = 1; i <= cycles; ++i) {
            ++machine.CycleCounter;
            checkAckTimer();
            if (padInterruptRaised()) {
                arrivals.push_back(i);
                // The written zero bit clears IRQ 7 and the one bits leave the other lines alone,
                // so each later arrival is recorded as its own entry.
                busWrite(IStatAddress, ~(1u << irq::ControllerPort), 4);
            }
        }
        return arrivals;
    }
};

TEST_F(ControllerPortTest, FullPollOnEachPort) {
    struct Case {
        const char* name;
        uint32_t control;
        uint32_t port;
        uint16_t buttons;
    } cases[] = {
        {"port 1", SelectPort1, 0, 0xBEEF},
        {"port 2 with a second pad", SelectPort2, 1, 0x9FFF},
    };
    for (const Case& c : cases) {
        resetMachine();
        // The second pad is plugged in for both rows so port 2 can answer; port 1 answers straight
        // after reset.
        machine.pad_port.pads.connected[1] = true;
        machine.pad_port.pads.buttons[c.port] = c.buttons;
        busWrite(PadControlAddress, c.control, 2);
        const uint8_t sent[] = {0x01, 0x42, 0x00, 0x00, 0x00};
        // For buttons 0xBEEF the last two replies are 0xEF and then 0xBE.
        const uint32_t expected[] = {0xFF, 0x41, 0x5A, c.buttons & 0xFFu,
                                     static_cast<uint32_t>(c.buttons >> 8)};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(exchange(sent[i]), expected[i]) << c.name << " byte " << i;
            // Bytes 0 to 3 each get exactly one acknowledge, AckDelay cycles after the write; the
            // fifth byte gets none, which closes the exchange.
            const std::vector<uint64_t> acknowledged =
                i < 4 ? std::vector<uint64_t>{AckDelay} : std::vector<uint64_t>{};
            EXPECT_EQ(interruptsWithin(2 * AckDelay), acknowledged) << c.name << " byte " << i;
        }
        // step back at zero means the port again waits for a select byte.
        EXPECT_EQ(machine.pad_port.step, 0) << c.name;
    }
}

TEST_F(ControllerPortTest, BytesThatGetNoAnswer) {
    struct Case {
        const char* name;
        uint32_t control;
        uint8_t first;
    } cases[] = {
        {"port 2 without a pad", SelectPort2, 0x01},
        {"memory card", SelectPort1, 0x81},
        {"another device address", SelectPort1, 0x02},
    };
    for (const Case& c : cases) {
        resetMachine();
        busWrite(PadControlAddress, c.control, 2);
        EXPECT_EQ(exchange(c.first), 0xFFu) << c.name;
        EXPECT_EQ(machine.pad_port.step, 0) << c.name;
        EXPECT_TRUE(interruptsWithin(2 * AckDelay).empty()) << c.name;
        // Because the first byte was refused, 0x42 is not taken as the second byte of a poll and
        // is also answered with 0xFF.
        EXPECT_EQ(exchange(0x42), 0xFFu) << c.name << ": the exchange never started";
    }
}

TEST_F(ControllerPortTest, AfterSelectTheReplyIgnoresTheByte) {
    busWrite(PadControlAddress, SelectPort1, 2);
    exchange(0x01);
    // Replies depend on the position in the exchange, not on the byte sent: 0x43 still gets 0x41
    // and the following 0x01 gets 0x5A.
    EXPECT_EQ(exchange(0x43), 0x41u);
    EXPECT_EQ(exchange(0x01), 0x5Au);
}

TEST_F(ControllerPortTest, ButtonsAreReadAtTheReply) {
    busWrite(PadControlAddress, SelectPort1, 2);
    for (uint8_t byte : {0x01, 0x42, 0x00})
        exchange(byte);
    // Buttons are sampled when each button byte is exchanged, not when the poll began, so this
    // change shows in the fourth reply and the next one in the fifth.
    machine.pad_port.pads.buttons[0] = 0xFFBF; // the host's input changes mid-exchange
    EXPECT_EQ(exchange(0x00), 0xBFu);
    machine.pad_port.pads.buttons[0] = 0x7FFF;
    EXPECT_EQ(exchange(0x00), 0x7Fu);
}

TEST_F(ControllerPortTest, AcknowledgeTimingAndStatus) {
    busWrite(PadControlAddress, SelectPort1, 2);
    machine.CycleCounter = 1000;
    busWrite(PadDataAddress, 0x01, 1);
    // Writing a byte pulls event_deadline forward to the acknowledge time, so a CPU batch ends no
    // later than the moment the interrupt is due.
    EXPECT_EQ(machine.event_deadline, 1000 + AckDelay) << "the batch stops in time";
    // The idle 0x0005 plus the reply-ready bit.
    EXPECT_EQ(status(), 0x0007u);
    machine.CycleCounter = 1000 + AckDelay - 1;
    // One cycle early nothing fires; the timer only fires once CycleCounter reaches the deadline.
    checkAckTimer();
    EXPECT_FALSE(padInterruptRaised());
    EXPECT_EQ(status(), 0x0007u);
    machine.CycleCounter = 1000 + AckDelay;
    checkAckTimer();
    EXPECT_TRUE(padInterruptRaised());
    EXPECT_EQ(status(), 0x0207u);
    EXPECT_EQ(busRead(PadDataAddress, 1), 0xFFu);
    // Reading the data consumes the reply, clearing bit 1 while bit 9 stays latched.
    EXPECT_EQ(status(), 0x0205u);
    busWrite(PadControlAddress, SelectPort1 | PadControlAcknowledge, 2);
    EXPECT_EQ(status(), 0x0005u);
    // The acknowledge bit clears status bit 9 yet still reads back as written.
    EXPECT_EQ(busRead(PadControlAddress, 2), SelectPort1 | PadControlAcknowledge);
}

TEST_F(ControllerPortTest, ALaterAcknowledgedByteMovesTheTimer) {
    busWrite(PadControlAddress, SelectPort1, 2);
    busWrite(PadDataAddress, 0x01, 1);
    machine.CycleCounter += 100;
    busWrite(PadDataAddress, 0x42, 1);
    // The second write restarts the delay, so the first byte's acknowledge never fires; the single
    // arrival comes AckDelay cycles after the second write, where counting starts.
    EXPECT_EQ(interruptsWithin(400), std::vector<uint64_t>{AckDelay});
}

TEST_F(ControllerPortTest, WithoutControlBit12TheAcknowledgePassesWithoutTrace) {
    busWrite(PadControlAddress, SelectPort1 & ~uint32_t{PadControlAckInterrupt}, 2);
    busWrite(PadDataAddress, 0x01, 1);
    EXPECT_TRUE(interruptsWithin(2 * AckDelay).empty());
    EXPECT_EQ(status() & StatusInterrupt, 0u);
    // Turning bit 12 back on later does not deliver the acknowledge that expired while it was off.
    busWrite(PadControlAddress, SelectPort1, 2); // the fired acknowledge is gone
    EXPECT_TRUE(interruptsWithin(2 * AckDelay).empty());
}

TEST_F(ControllerPortTest, DataReadsOnce) {
    busWrite(PadControlAddress, SelectPort1, 2);
    EXPECT_EQ(status() & StatusRxReady, 0u);
    busWrite(PadDataAddress, 0x01, 1);
    busWrite(PadDataAddress, 0x42, 1);
    EXPECT_EQ(status() & StatusRxReady, StatusRxReady);
    // Two writes without a read leave only the reply to the second byte.
    EXPECT_EQ(busRead(PadDataAddress, 1), 0x41u) << "the latest reply";
    EXPECT_EQ(status() & StatusRxReady, 0u);
    EXPECT_EQ(busRead(PadDataAddress, 1), 0xFFu);
}

TEST_F(ControllerPortTest, ControlBitsEndTheExchange) {
    struct Case {
        const char* name;
        uint32_t control;
        uint32_t reads_back;
    } cases[] = {
        {"select cleared", SelectPort1 & ~uint32_t{PadControlSelect}, 0x1001},
        {"reset", SelectPort1 | PadControlReset, 0},
    };
    for (const Case& c : cases) {
        resetMachine();
        busWrite(PadControlAddress, SelectPort1, 2);
        exchange(0x01);
        exchange(0x42);
        busWrite(PadControlAddress, c.control, 2);
        // Clearing select keeps the other written bits, so 0x1003 reads back as 0x1001, while
        // reset makes the register read zero.
        EXPECT_EQ(busRead(PadControlAddress, 2), c.reads_back) << c.name;
        EXPECT_EQ(machine.pad_port.step, 0) << c.name;
        busWrite(PadControlAddress, SelectPort1, 2);
        // After the restart the first byte gets 0xFF and 0x42 gets 0x41, which is the same pattern
        // as a fresh poll.
        EXPECT_EQ(exchange(0x01), 0xFFu) << c.name;
        EXPECT_EQ(exchange(0x42), 0x41u) << c.name << ": restarted at the select byte";
    }
}

TEST_F(ControllerPortTest, ResetWithAcknowledgeUsesTheValueAsWritten) {
    busWrite(PadControlAddress, SelectPort1, 2);
    busWrite(PadDataAddress, 0x01, 1);
    machine.CycleCounter += AckDelay;
    checkAckTimer();
    ASSERT_EQ(status() & StatusInterrupt, StatusInterrupt);
    busWrite(PadControlAddress, PadControlReset | PadControlAcknowledge | PadControlSelect, 2);
    EXPECT_EQ(busRead(PadControlAddress, 2), 0u);
    // The acknowledge bit still clears status bit 9 when it is written together with reset, even
    // though the register reads zero afterwards.
    EXPECT_EQ(status() & StatusInterrupt, 0u);
}

TEST_F(ControllerPortTest, RegisterMap) {
    EXPECT_EQ(status(), 0x0005u);
    EXPECT_EQ(busRead(PadDataAddress, 1), 0xFFu);
    busWrite(PadModeAddress, 0x1234000D, 4);
    busWrite(PadBaudAddress, 0x0088, 2);
    // A 16-bit read returns only the low halfword of the 32-bit write.
    EXPECT_EQ(busRead(PadModeAddress, 2), 0x000Du);
    EXPECT_EQ(busRead(PadBaudAddress, 2), 0x0088u);
    // Odd byte addresses from 0x1F801041 to 0x1F80104F ignore writes and read zero.
    for (uint32_t address = 0x1F801041; address <= 0x1F80104F; address += 2) {
        busWrite(address, 0xFF, 1);
        EXPECT_EQ(busRead(address, 1), 0u) << std::hex << address;
    }
    for (uint32_t address : {0x1F801042u, 0x1F801046u, 0x1F80104Cu}) {
        busWrite(address, 0xFFFF, 2);
        EXPECT_EQ(busRead(address, 2), 0u) << std::hex << address;
    }
    // None of the writes to unused addresses changed status, control, mode or baud.
    EXPECT_EQ(status(), 0x0005u);
    EXPECT_EQ(busRead(PadControlAddress, 2), 0u);
    EXPECT_EQ(busRead(PadModeAddress, 2), 0x000Du);
    EXPECT_EQ(busRead(PadBaudAddress, 2), 0x0088u);
}

} // namespace
