/*
 * Tests the memory card emulation on the controller port. Each MemoryCardTest inserts a card
 * backed by a file in a scratch directory and ejects it afterwards. send() acts as a driver would:
 * it writes each byte, reads the reply, and steps the cycle counter until the acknowledge
 * interrupt or a timeout, recording the replies and delays. The tests cover blank image creation,
 * the ID, read and write commands with their byte-exact replies, refused writes, exchanges that
 * end early, the new-card flag, port sharing with the pad, state restore mid-transfer, and refused
 * image files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/bus.h"
#include "cpu/machine.h"
#include "disc/boot.h"
#include "disc/memory_card_image.h"
#include "scratch_directory.h"
#include "system/controller_port.h"
#include "system/interrupts.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t SelectPort1 = 0x1003; // transmit enable, select, interrupt on acknowledge
// Differs from SelectPort1 only in bit 13, which picks port 2, where no card is inserted.
constexpr uint32_t SelectPort2 = 0x3003;
// Cycles expected from a byte to its acknowledge interrupt. send() waits up to twice this long
// before recording NoAck.
constexpr uint64_t AckDelay = 170;
constexpr int NoAck = -1;

// A missing file reads as an empty vector.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes frameOf(const Bytes& image, uint32_t frame) {
    const auto start = image.begin() + frame * MemoryCardFrameSize;
    return Bytes(start, start + MemoryCardFrameSize);
}

// A blank card as the card's data format describes it, byte by byte.
Bytes blankCardImage() {
    Bytes image(MemoryCardSize, 0x00);
    auto frame = [&](uint32_t n) { return image.begin() + n * MemoryCardFrameSize; };
    for (uint32_t n : {0u, 63u}) {
        frame(n)[0] = 0x4D;
        frame(n)[1] = 0x43;
        frame(n)[0x7F] = 0x0E;
    }
    for (uint32_t n = 1; n <= 15; ++n) {
        frame(n)[0] = 0xA0;
        frame(n)[8] = 0xFF;
        frame(n)[9] = 0xFF;
        frame(n)[0x7F] = 0xA0;
    }
    for (uint32_t n = 16; n <= 35; ++n)
        std::fill(frame(n), frame(n) + 4, 0xFF);
    std::fill(frame(36), frame(63), 0xFF);
    return image;
}

// What the program saw of one command: the reply to every byte and, for each, the cycles
// until IRQ 7 came (NoAck when none came).
struct Transfer {
    Bytes replies;
    std::vector<int> ack_delays;
};

class MemoryCardTest : public ::testing::Test {
  protected:
    ScratchDirectory scratch;
    // Each test gets a fresh scratch path, so SetUp's insert starts from a missing file.
    std::string card_path = scratch / "card.mcd";

    void SetUp() override {
        resetMachine();
        ASSERT_EQ(insertMemoryCard(card_path), FailureKind::None);
    }
    void TearDown() override { ejectMemoryCard(); }

    // One command from a fresh selection of the port.
    static Transfer run(const Bytes& bytes, uint32_t control = SelectPort1) {
        // Writing 0 to the control deselects the port, which ends any exchange still in progress.
        busWrite(PadControlAddress, 0, 2);
        return send(bytes, control);
    }
    // Sends the bytes as a driver does: per byte write, read the reply and wait for the
    // acknowledge, clearing I_STAT.7 and then SR.9 after each.
    static Transfer send(const Bytes& bytes, uint32_t control = SelectPort1) {
        busWrite(PadControlAddress, control, 2);
        Transfer transfer;
        for (uint8_t byte : bytes) {
            busWrite(PadDataAddress, byte, 1);
            transfer.replies.push_back(static_cast<uint8_t>(busRead(PadDataAddress, 1)));
            int delay = NoAck;
            // The cycle counter is advanced one cycle at a time and the timer checked each step,
            // so the recorded delay is the exact cycle count.
            for (uint64_t cycle = 1; cycle <= 2 * AckDelay && delay == NoAck; ++cycle) {
                ++machine.CycleCounter;
                checkAckTimer();
                if (busRead(IStatAddress, 4) & (1u << irq::ControllerPort)) delay = int(cycle);
            }
            if (delay != NoAck) {
                // I_STAT is cleared by writing 0 to a bit, so writing the complement clears only
                // the controller bit.
                busWrite(IStatAddress, ~(1u << irq::ControllerPort), 4);
                busWrite(PadControlAddress, control | PadControlAcknowledge, 2);
            }
            transfer.ack_delays.push_back(delay);
        }
        return transfer;
    }

    // Select byte, command, two zeros, sector number; zeros for the rest of its length.
    static Bytes command(uint8_t code, uint16_t sector, size_t length) {
        Bytes bytes(length, 0x00);
        bytes[0] = 0x81;
        bytes[1] = code;
        bytes[4] = uint8_t(sector >> 8);
        bytes[5] = uint8_t(sector);
        return bytes;
    }
    // 140 bytes: 10 of header, 128 of data, the checksum at 138 and the end status at 139.
    static Bytes readCommand(uint16_t sector) { return command(0x52, sector, 140); }
    // 138 bytes: data at 6-133 and the checksum at 134. The last three bytes clock out the closing
    // replies.
    static Bytes writeCommand(uint16_t sector, const Bytes& data, uint8_t checksum) {
        Bytes bytes = command(0x57, sector, 138);
        std::copy(data.begin(), data.end(), bytes.begin() + 6);
        bytes[134] = checksum;
        return bytes;
    }
    // XOR of both sector bytes and every data byte. A read's checksum follows the same rule.
    static uint8_t checksumOf(uint16_t sector, const Bytes& data) {
        uint8_t checksum = uint8_t(sector >> 8) ^ uint8_t(sector);
        for (uint8_t byte : data)
            checksum ^= byte;
        return checksum;
    }
    // The card's reply to the command byte is its flag byte: 0x08 on a new card.
    static uint8_t flag() { return run({0x81, 0x53}).replies[1]; }
    // The 128 data bytes of a read of the frame.
    static Bytes readData(uint16_t sector) {
        const Bytes replies = run(readCommand(sector)).replies;
        return Bytes(replies.begin() + 10, replies.begin() + 138);
    }
};

// Every byte of a command but its last raises IRQ 7 after the pad's delay.
std::vector<int> acknowledgedAllButLast(size_t count) {
    std::vector<int> delays(count, int(AckDelay));
    delays.back() = NoAck;
    return delays;
}

Bytes pattern(uint8_t seed) {
    Bytes data(MemoryCardFrameSize);
    // Since 37 is odd, i x 37 mod 256 differs for every i below 256, so all 128 bytes of the frame
    // differ.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(seed + i * 37);
    return data;
}

TEST_F(MemoryCardTest, AMissingFileBecomesABlankCard) {
    const Bytes file = readFile(card_path);
    ASSERT_EQ(file.size(), MemoryCardSize);
    const Bytes blank = blankCardImage();
    for (uint32_t frame = 0; frame < MemoryCardFrames; ++frame)
        ASSERT_EQ(frameOf(file, frame), frameOf(blank, frame)) << "frame " << frame;
}

TEST_F(MemoryCardTest, GetId) {
    const Transfer transfer = run({0x81, 0x53, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(transfer.replies,
              (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x5C, 0x5D, 0x04, 0x00, 0x00, 0x80, 0xFF}));
    std::vector<int> delays = acknowledgedAllButLast(10);
    delays.push_back(NoAck); // after the command the card is silent until selected again
    EXPECT_EQ(transfer.ack_delays, delays);
}

TEST_F(MemoryCardTest, ReadsFramesOfABlankCard) {
    struct Case {
        uint16_t sector;
        uint8_t first_data_byte;
        uint8_t checksum;
    } cases[] = {
        {0x000, 0x4D, 0x00}, // header: 4Dh ^ 43h ^ 0Eh
        {0x001, 0xA0, 0x01}, // first directory frame
        {0x03F, 0x4D, 0x3F}, // write-test frame, a copy of the header
        {0x3FF, 0x00, 0xFC}, // last frame of block 15
    };
    const Bytes blank = blankCardImage();
    for (const Case& c : cases) {
        const Transfer transfer = run(readCommand(c.sector));
        const Bytes header(transfer.replies.begin(), transfer.replies.begin() + 10);
        const uint8_t high = uint8_t(c.sector >> 8), low = uint8_t(c.sector);
        // Replies 4 and 5 repeat the previous byte sent (the zero, then the high sector byte), and
        // replies 8 and 9 confirm the sector.
        EXPECT_EQ(header, (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x00, high, 0x5C, 0x5D, high, low}))
            << "sector " << c.sector;
        const Bytes data(transfer.replies.begin() + 10, transfer.replies.begin() + 138);
        EXPECT_EQ(data, frameOf(blank, c.sector)) << "sector " << c.sector;
        EXPECT_EQ(data[0], c.first_data_byte) << "sector " << c.sector;
        EXPECT_EQ(transfer.replies[138], c.checksum) << "sector " << c.sector;
        EXPECT_EQ(transfer.replies[139], 0x47) << "sector " << c.sector;
        EXPECT_EQ(transfer.ack_delays, acknowledgedAllButLast(140)) << "sector " << c.sector;
    }
}

TEST_F(MemoryCardTest, AWrittenFrameReachesTheFileAtOnceAndReadsBack) {
    // A card that holds data already: it is read as it is, and only the frame written changes.
    ejectMemoryCard();
    Bytes image(MemoryCardSize);
    // 251 does not divide the frame size, so each frame holds a different byte pattern.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i % 251);
    writeFile(card_path, image);
    ASSERT_EQ(insertMemoryCard(card_path), FailureKind::None);
    const uint16_t sector = 0x155;
    EXPECT_EQ(readData(sector), frameOf(image, sector));

    const Bytes data = pattern(0x11);
    const Transfer write = run(writeCommand(sector, data, checksumOf(sector, data)));
    // Each byte up to the checksum comes back one byte late.
    EXPECT_EQ(Bytes(write.replies.begin(), write.replies.begin() + 7),
              (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x01, 0x55}));
    EXPECT_EQ(Bytes(write.replies.begin() + 7, write.replies.begin() + 135), data);
    EXPECT_EQ(Bytes(write.replies.begin() + 135, write.replies.end()), (Bytes{0x5C, 0x5D, 0x47}));
    EXPECT_EQ(write.ack_delays, acknowledgedAllButLast(138));

    std::copy(data.begin(), data.end(), image.begin() + sector * MemoryCardFrameSize);
    // The file is compared while the card is still inserted, so the write must already be on disk.
    EXPECT_EQ(readFile(card_path), image) << "the file holds the frame before the card is closed";

    const Transfer read = run(readCommand(sector));
    EXPECT_EQ(Bytes(read.replies.begin() + 10, read.replies.begin() + 138), data);
    EXPECT_EQ(read.replies[138], checksumOf(sector, data));
    EXPECT_EQ(read.replies[139], 0x47);
}

TEST_F(MemoryCardTest, RefusedWritesLeaveCardAndFileAlone) {
    const Bytes data = pattern(0x5A);
    struct Case {
        const char* name;
        uint16_t sector;
        int checksum_error;
        uint8_t end_status;
    } cases[] = {
        {"bad checksum", 0x040, 0x01, 0x4E},
        {"sector past the card", 0x400, 0, 0xFF},
        {"sector past the card, bad checksum too", 0xFFFF, 0x80, 0xFF},
    };
    for (const Case& c : cases) {
        // The checksum error value is XORed into the checksum. For the sectors past the card the
        // write is refused whatever the checksum.
        const uint8_t checksum = checksumOf(c.sector, data) ^ uint8_t(c.checksum_error);
        const Transfer transfer = run(writeCommand(c.sector, data, checksum));
        EXPECT_EQ(transfer.replies.back(), c.end_status) << c.name;
        EXPECT_EQ(transfer.ack_delays, acknowledgedAllButLast(138)) << c.name;
        EXPECT_EQ(readFile(card_path), blankCardImage()) << c.name;
        // Masking to 0x3FF checks that an out-of-range sector was not wrapped onto a frame of the
        // card.
        EXPECT_EQ(readData(c.sector & 0x3FF), frameOf(blankCardImage(), c.sector & 0x3FF))
            << c.name << ": no frame took it in the card's memory either";
        // A refused write must not clear the new-card flag either.
        EXPECT_EQ(flag(), 0x08) << c.name << ": still a new card";
    }
}

TEST_F(MemoryCardTest, ExchangesThatEndEarly) {
    struct Case {
        const char* name;
        Bytes sent;
        Bytes replies;
        size_t acknowledged; // bytes acknowledged before the card stops
    } cases[] = {
        {"unknown command", {0x81, 0x45, 0x00}, {0xFF, 0x08, 0xFF}, 1},
        {"read past the card",
         {0x81, 0x52, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x04, 0x5C, 0x5D, 0xFF, 0xFF, 0xFF},
         9},
    };
    for (const Case& c : cases) {
        const Transfer transfer = run(c.sent);
        EXPECT_EQ(transfer.replies, c.replies) << c.name;
        // The byte at which the card stops answering has no acknowledge, and every later byte gets
        // none either.
        std::vector<int> delays(c.sent.size(), NoAck);
        std::fill(delays.begin(), delays.begin() + c.acknowledged, int(AckDelay));
        EXPECT_EQ(transfer.ack_delays, delays) << c.name;
    }
}

TEST_F(MemoryCardTest, NewCardFlagClearsOnTheFirstWriteOnly) {
    EXPECT_EQ(flag(), 0x08);
    run(readCommand(0));
    EXPECT_EQ(flag(), 0x08) << "reading leaves it";
    const Bytes data = pattern(0x33);
    // Frame 0x3F is written with its own matching checksum, so the write is accepted.
    run(writeCommand(0x3F, data, checksumOf(0x3F, data)));
    EXPECT_EQ(flag(), 0x00);
    EXPECT_EQ(run(readCommand(0x3F)).replies[1], 0x00) << "the flag leads a read as well";

    // resetMachine keeps the inserted card's contents but sets the flag again.
    resetMachine(); // power-on: a new card again, with the contents it had
    EXPECT_EQ(flag(), 0x08);
    EXPECT_EQ(readData(0x3F), data);
}

TEST_F(MemoryCardTest, SharesThePortWithThePad) {
    machine.pad_port.pads.buttons[0] = 0xBEEF;
    machine.pad_port.pads.connected[1] = true;
    // Select byte 0x01 addresses the pad, which answers with the button halfword low byte first.
    const Transfer pad = run({0x01, 0x42, 0x00, 0x00, 0x00});
    EXPECT_EQ(pad.replies, (Bytes{0xFF, 0x41, 0x5A, 0xEF, 0xBE}));
    EXPECT_EQ(pad.ack_delays, acknowledgedAllButLast(5));

    const Transfer port2 = run({0x81, 0x53, 0x00}, SelectPort2);
    EXPECT_EQ(port2.replies, (Bytes{0xFF, 0xFF, 0xFF})) << "port 2 has no card";
    EXPECT_EQ(port2.ack_delays, (std::vector<int>{NoAck, NoAck, NoAck}));

    // A write cut off by the select line stores nothing; the next command starts afresh.
    Bytes cut = writeCommand(0x002, pattern(1), checksumOf(0x002, pattern(1)));
    // Cut after 100 of its 138 bytes, before the checksum, so the write cannot complete.
    cut.resize(100);
    run(cut);
    busWrite(PadControlAddress, 0, 2);
    EXPECT_EQ(readFile(card_path), blankCardImage());
    EXPECT_EQ(run({0x81, 0x53, 0x00}).replies, (Bytes{0xFF, 0x08, 0x5A}));
}

TEST_F(MemoryCardTest, ARestoredMachineContinuesTheTransferAndKeepsTheCard) {
    static Machine saved;
    const Bytes data = pattern(0x77);
    const Bytes command = writeCommand(0x081, data, checksumOf(0x081, data));
    const Bytes first(command.begin(), command.begin() + 70),
        rest(command.begin() + 70, command.end());
    run(first);
    saved = machine;
    const Transfer before = send(rest);
    machine = saved;
    const Transfer after = send(rest);
    // Replaying the second half from the saved state must give the same replies, so the card's
    // transfer position is part of the machine state.
    EXPECT_EQ(after.replies, before.replies);
    EXPECT_EQ(after.replies.back(), 0x47);

    // The file and the card's frame memory both keep the written frame after restoring a state
    // taken before the write ended.
    machine = saved; // a state from before the write does not take the frame back
    EXPECT_EQ(frameOf(readFile(card_path), 0x081), data);
    EXPECT_EQ(Bytes(memoryCardFrame(0x081), memoryCardFrame(0x081) + MemoryCardFrameSize), data);
}

testing::Matcher<const std::string&> fatalLine(const std::string& message) {
    // Matches the entire output with its trailing newline, not just a part of it.
    return testing::Eq(message + "\n");
}

TEST(MemoryCardFile, RefusedFilesAreLeftAsTheyWere) {
    ScratchDirectory scratch;
    const std::string dir = scratch.path.string();
    struct Case {
        const char* name;
        size_t size; // of the file made first; 0 makes none
        FailureKind failure;
    } cases[] = {
        {"short.mcd", MemoryCardSize - 1, FailureKind::WrongCardSize},
        {"long.mcd", MemoryCardSize + 1, FailureKind::WrongCardSize},
        {"empty.mcd", 0, FailureKind::WrongCardSize},
        {"folder.mcd", 0, FailureKind::IsDir},
        {"no-folder/card.mcd", 0, FailureKind::FileNotFound},
    };
    std::filesystem::create_directory(scratch.path / "folder.mcd");
    for (const Case& c : cases) {
        const std::string path = scratch / c.name;
        Bytes contents(c.size, 0xA5);
        // Only the size cases create a file, and empty.mcd creates a zero-length one. The other
        // paths either name a directory or lie in a directory that does not exist.
        if (c.failure == FailureKind::WrongCardSize) writeFile(path, contents);
        EXPECT_EQ(insertMemoryCard(path), c.failure) << c.name;
        EXPECT_FALSE(memoryCardInserted()) << c.name;
        if (c.failure == FailureKind::WrongCardSize) {
            // A refused file must keep its bytes: it is neither resized nor replaced with a blank
            // card.
            EXPECT_EQ(readFile(path), contents) << c.name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "no-folder"));
    // EXPECT_EXIT runs openMemoryCard in a child process, which must exit with code 1 and print
    // the fixed message followed by the path and the failure kind's name.
    EXPECT_EXIT(
        openMemoryCard(dir + "/short.mcd"), testing::ExitedWithCode(1),
        fatalLine("Não consegui abrir o cartão de memória " + dir + "/short.mcd: WrongCardSize"));
}

} // namespace
