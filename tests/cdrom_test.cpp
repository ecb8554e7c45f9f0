/*
 * Tests the CD-ROM controller through its byte-wide bus registers. Writes to the status register
 * select the index that changes what the other registers mean. An eight-sector disc built in
 * memory is served by readTestSector instead of an image file. Fixture helpers issue commands,
 * drain the response FIFO, read and acknowledge interrupt flags, and load the data FIFO.
 * batchEndAt stands in for the frame loop by setting the cycle counter, delivering any due second
 * response and stepping the sector stream. Tests check responses, state changes and timing for
 * each command, interrupt line edges, data reads and DMA, and the pacing of the sector stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cdrom/cdrom.h"
#include "cpu/bus.h"
#include "disc/boot.h"
#include "system/dma.h"
#include "system/interrupts.h"

namespace {

// A small disc of data sectors. Sector n carries its own address in the header
// (00:02:00 + n), file 1 and channel n in the subheader, and a byte pattern that differs
// for every offset and sector after that.
constexpr uint32_t DiscSectors = 8;
uint8_t disc[DiscSectors][RawSectorSize];

// Packs a value below 100 into two BCD digits: 45 becomes 0x45.
uint8_t bcd(uint32_t value) {
    return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

void buildDisc() {
    for (uint32_t lba = 0; lba < DiscSectors; ++lba) {
        uint8_t* s = disc[lba];
        for (uint32_t i = 0; i < RawSectorSize; ++i)
            s[i] = static_cast<uint8_t>(i * 3 + (i >> 8) + lba * 101);
        // Sector 0 sits 150 frames in, at 00:02:00 with 75 frames a second and 4500 a minute. LBA
        // 5 gives 155, which is 00:02:05, and GetlocL in CommandTable returns exactly that header.
        const uint32_t address = lba + 150;
        const uint8_t header[8] = {bcd(address / 4500),
                                   bcd(address / 75 % 60),
                                   bcd(address % 75),
                                   0x02,
                                   0x01,
                                   static_cast<uint8_t>(lba),
                                   0x08,
                                   0x00};
        // The header goes at byte 12, after the sync area; every other byte keeps the pattern.
        std::memcpy(s + 12, header, 8);
    }
}

// Sectors past the end of the small disc fail and leave the buffer as it was.
bool readTestSector(uint32_t lba, uint8_t* buffer) {
    if (lba >= DiscSectors) return false;
    std::memcpy(buffer, disc[lba], RawSectorSize);
    return true;
}

constexpr uint8_t StatusParametersNotFull = 1u << 4;
constexpr uint8_t StatusResponseWaiting = 1u << 5;
constexpr uint8_t StatusDataWaiting = 1u << 6;
constexpr uint8_t AckAll = 0x07;
constexpr uint8_t RequestLoad = 0x80;

class CdRomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        buildDisc();
        resetMachine();
        // Installed after resetMachine so the reset does not replace it.
        machine.cdrom.sector_reader = readTestSector;
        write(CdParameterRegister, 1, 0x1F); // every source enabled, as programs do
        // Leaves index 0 selected, which command and the other helpers expect.
        busWrite(CdStatusRegister, 0, 1);
    }

    static uint32_t status() { return busRead(CdStatusRegister, 1) & 0xFF; }
    // Selects the index first, then writes; the index stays selected afterwards.
    static void write(uint32_t address, uint32_t index, uint32_t value) {
        busWrite(CdStatusRegister, index, 1);
        busWrite(address, value, 1);
    }
    static uint32_t read(uint32_t address, uint32_t index) {
        busWrite(CdStatusRegister, index, 1);
        return busRead(address, 1) & 0xFF;
    }
    // Selects index 0 itself, so the parameters and the command always reach the index-0
    // registers. The first response is ready as soon as the command is written.
    static void command(uint8_t code, const std::vector<uint8_t>& params = {}) {
        busWrite(CdStatusRegister, 0, 1);
        for (uint8_t p : params)
            busWrite(CdParameterRegister, p, 1);
        busWrite(CdCommandRegister, code, 1);
    }
    // Every byte the response FIFO holds, as a program reads them.
    static std::vector<uint8_t> response() {
        std::vector<uint8_t> bytes;
        while (status() & StatusResponseWaiting)
            bytes.push_back(static_cast<uint8_t>(busRead(CdCommandRegister, 1)));
        return bytes;
    }
    // Index-1 read of the flags, masked down to the interrupt type.
    static uint32_t interruptType() { return read(CdInterruptRegister, 1) & IrqTypeMask; }
    // Writing 0x07 at index 1 clears all three type bits; each set bit clears its own flag.
    static void acknowledge() { write(CdInterruptRegister, 1, AckAll); }
    static void request(uint8_t value) { write(CdInterruptRegister, 0, value); }
    // Reads one data FIFO byte; 0 once the FIFO is empty.
    static uint32_t dataByte() { return busRead(CdParameterRegister, 1) & 0xFF; }
    static bool cdInterruptRaised() { return (busRead(IStatAddress, 4) & (1u << irq::CdRom)) != 0; }
    static void clearIStat() { busWrite(IStatAddress, 0, 4); }
    // The frame loop's work at the end of a batch that finished at `cycle`.
    static void batchEndAt(uint64_t cycle) {
        machine.CycleCounter = cycle;
        deliverSecondResponse();
        stepSectorStream();
    }
    // Setloc to lba, ReadN, and the first sector delivered and acknowledged.
    static void readFirstSector(uint32_t lba) {
        const uint32_t address = lba + 150;
        command(0x02, {bcd(address / 4500), bcd(address / 75 % 60), bcd(address % 75)});
        command(0x06);
        acknowledge();
        // Waits exactly until the scheduled sector time, so the first sector and its INT1 arrive
        // in a single batch end.
        batchEndAt(machine.cdrom.next_sector_time);
        ASSERT_EQ(interruptType(), Int1);
        acknowledge();
    }
};

TEST_F(CdRomTest, StatusRegister) {
    // 0x18 is bits 3 and 4 with index 0; the low two bits show the selected index, so index 3
    // reads 0x1B.
    EXPECT_EQ(status(), 0x18u) << "after reset";
    busWrite(CdStatusRegister, 0xFF, 1);
    EXPECT_EQ(status(), 0x1Bu) << "index 3";
    busWrite(CdStatusRegister, 0x00, 1);

    command(0x01);
    EXPECT_EQ(status(), 0x38u) << "response waiting";
    response();
    EXPECT_EQ(status(), 0x18u) << "response drained";
    EXPECT_EQ(busRead(CdCommandRegister, 1), 0u) << "reading past the response";

    // 17 pushes: the FIFO keeps 16, and slot 0 still holds 0, so the 17th does not wrap.
    for (uint8_t i = 0; i < 17; ++i)
        busWrite(CdParameterRegister, i, 1);
    EXPECT_EQ(status() & StatusParametersNotFull, 0u) << "16 parameters fill the FIFO";
    EXPECT_EQ(machine.cdrom.param_count, 16) << "the 17th is dropped";
    EXPECT_EQ(machine.cdrom.params[0], 0) << "the 17th is dropped";
    command(0x01);
    EXPECT_EQ(status() & StatusParametersNotFull, StatusParametersNotFull)
        << "a command empties the parameter FIFO";
}

TEST_F(CdRomTest, InterruptEnableFlagsAndAcknowledge) {
    write(CdParameterRegister, 1, 0xFF);
    // The enable stores 5 bits and reads back with the top three bits set: 0x03 reads as 0xE3.
    EXPECT_EQ(read(CdInterruptRegister, 0), 0xFFu) << "enable keeps 5 bits, reads with E0";
    EXPECT_EQ(read(CdInterruptRegister, 2), 0xFFu) << "index 2 reads the enable too";
    write(CdParameterRegister, 1, 0x03);
    EXPECT_EQ(read(CdInterruptRegister, 0), 0xE3u);

    command(0x01);
    EXPECT_EQ(read(CdInterruptRegister, 1), 0xE3u) << "INT3 after a command";
    EXPECT_EQ(read(CdInterruptRegister, 3), 0xE3u) << "index 3 reads the flags too";

    write(CdParameterRegister, 0, 0x55);
    ASSERT_EQ(machine.cdrom.param_count, 1);
    write(CdInterruptRegister, 1, 0x40);
    EXPECT_EQ(machine.cdrom.param_count, 0) << "bit 6 empties the parameter FIFO";
    EXPECT_EQ(read(CdInterruptRegister, 1), 0xE3u) << "bit 6 alone leaves the flags";

    write(CdInterruptRegister, 1, 0x01);
    EXPECT_EQ(read(CdInterruptRegister, 1), 0xE2u) << "each set bit clears its flag";
    write(CdInterruptRegister, 1, 0x07);
    EXPECT_EQ(read(CdInterruptRegister, 1), 0xE0u);

    // At indexes 1 to 3 the command, acknowledge and enable addresses reach other registers. No
    // response is queued, the parameter FIFO stays empty, the INT3 flag stays set and the enable
    // stays 0x03.
    for (uint32_t index : {1u, 2u, 3u}) {
        command(0x01);
        response();
        write(CdCommandRegister, index, 0x03); // would be rejected with INT5 at index 0
        if (index != 1) {
            write(CdInterruptRegister, index, 0x07);
            write(CdParameterRegister, index, 0x1F);
        }
        EXPECT_EQ(status() & StatusResponseWaiting, 0u) << "index " << index;
        EXPECT_EQ(machine.cdrom.param_count, 0) << "index " << index;
        EXPECT_EQ(read(CdInterruptRegister, 1), 0xE3u) << "index " << index;
        EXPECT_EQ(read(CdInterruptRegister, 0), 0xE3u) << "index " << index << ": enable kept";
        write(CdInterruptRegister, 1, 0x07);
    }
}

// The interrupt line is (flags AND enable) != 0, and I_STAT bit 2 follows its rising edge
// only: with the enable at 0 a program polls the flags and its handler never sees them.
TEST_F(CdRomTest, InterruptLineRisesOnlyForEnabledFlags) {
    write(CdParameterRegister, 1, 0x00);
    clearIStat();
    command(0x01);
    EXPECT_EQ(interruptType(), Int3) << "the flag is set with the enable at 0";
    EXPECT_FALSE(cdInterruptRaised()) << "but the line stays low";

    write(CdParameterRegister, 1, 0x04);
    // INT3 is 011b, so an enable of 0x04 does not cover it and the line stays low.
    EXPECT_FALSE(cdInterruptRaised()) << "INT3 is 011b: bit 2 does not cover it";
    write(CdParameterRegister, 1, 0x01);
    EXPECT_TRUE(cdInterruptRaised()) << "enabling a pending flag raises the line";

    clearIStat();
    command(0x01);
    // The INT3 flag from the earlier command is still set, so the line is already high and no edge
    // reaches I_STAT.
    EXPECT_FALSE(cdInterruptRaised()) << "a response while the line is high is no new edge";
    acknowledge();
    command(0x01);
    EXPECT_TRUE(cdInterruptRaised()) << "after the acknowledge the next response rises again";

    clearIStat();
    acknowledge();
    write(CdParameterRegister, 1, 0x02);
    command(0x09); // Pause: INT3 now, INT2 later
    EXPECT_TRUE(cdInterruptRaised()) << "INT3 shares bit 1 with the enable 0x02";
    clearIStat();
    acknowledge();
    write(CdParameterRegister, 1, 0x1C);
    // Pause's INT2 falls due 100,000 cycles after the command.
    batchEndAt(machine.CycleCounter + 100'000);
    EXPECT_EQ(interruptType(), Int2);
    EXPECT_FALSE(cdInterruptRaised()) << "INT2 (010b) is masked by an enable of 0x1C";
}

// Each command from the same starting point: reading at double speed with whole-sector
// loads, sector 5 just delivered and acknowledged, so stat is 0x22 before the command.
TEST_F(CdRomTest, CommandTable) {
    // Each case gives the first response, the reading flag, drive status and mode after it, then
    // the second response and its delay. An empty second means none is scheduled.
    struct Case {
        const char* name;
        uint8_t code;
        std::vector<uint8_t> params;
        std::vector<uint8_t> first;
        bool reading;
        uint8_t drive_status;
        uint8_t mode;
        std::vector<uint8_t> second;
        uint64_t delay;
    } cases[] = {
        {"Getstat", 0x01, {}, {0x22}, true, 0x22, 0xA0, {}, 0},
        {"Setloc", 0x02, {0x00, 0x02, 0x10}, {0x22}, true, 0x22, 0xA0, {}, 0},
        {"ReadN", 0x06, {}, {0x22}, true, 0x22, 0xA0, {}, 0},
        {"Stop", 0x08, {}, {0x02}, false, 0x00, 0xA0, {0x00}, 500'000},
        {"Pause", 0x09, {}, {0x22}, false, 0x02, 0xA0, {0x02}, 100'000},
        {"Init", 0x0A, {}, {0x22}, false, 0x02, 0x00, {0x02}, 200'000},
        {"Mute", 0x0B, {}, {0x22}, true, 0x22, 0xA0, {}, 0},
        {"Demute", 0x0C, {}, {0x22}, true, 0x22, 0xA0, {}, 0},
        {"Setfilter", 0x0D, {0x01, 0x02}, {0x22}, true, 0x22, 0xA0, {}, 0},
        {"Setmode", 0x0E, {0x48}, {0x22}, true, 0x22, 0x48, {}, 0},
        {"GetlocL",
         0x10,
         {},
         {0x00, 0x02, 0x05, 0x02, 0x01, 0x05, 0x08, 0x00},
         true,
         0x22,
         0xA0,
         {},
         0},
        {"GetlocP",
         0x11,
         {},
         {0x01, 0x01, 0x00, 0x00, 0x06, 0x00, 0x02, 0x06},
         true,
         0x22,
         0xA0,
         {},
         0},
        {"GetTN", 0x13, {}, {0x22, 0x01, 0x01}, true, 0x22, 0xA0, {}, 0},
        {"GetTD end of disc", 0x14, {0x00}, {0x22, 0x66, 0x57}, true, 0x22, 0xA0, {}, 0},
        {"GetTD any track", 0x14, {0x07}, {0x22, 0x00, 0x02}, true, 0x22, 0xA0, {}, 0},
        {"SeekL", 0x15, {}, {0x42}, false, 0x02, 0xA0, {0x02}, 100'000},
        {"SeekP", 0x16, {}, {0x42}, false, 0x02, 0xA0, {0x02}, 100'000},
        {"Test 20h", 0x19, {0x20}, {0x94, 0x09, 0x19, 0xC0}, true, 0x22, 0xA0, {}, 0},
        {"Test other", 0x19, {0x04}, {0x22}, true, 0x22, 0xA0, {}, 0},
        {"GetID",
         0x1A,
         {},
         {0x22},
         true,
         0x22,
         0xA0,
         {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'},
         100'000},
        {"ReadS", 0x1B, {}, {0x22}, true, 0x22, 0xA0, {}, 0},
        {"ReadTOC", 0x1E, {}, {0x22}, true, 0x22, 0xA0, {0x22}, 400'000},
    };
    for (const Case& c : cases) {
        SetUp();
        // Mode 0xA0 gives double speed and whole-sector loads, as the comment above describes.
        command(0x0E, {0xA0});
        acknowledge();
        readFirstSector(5);
        clearIStat();
        // Moves the issue time 1000 cycles past the sector delivery, so any delay is measured from
        // the command.
        machine.CycleCounter += 1000;
        const uint64_t issued = machine.CycleCounter;

        command(c.code, c.params);
        EXPECT_EQ(interruptType(), Int3) << c.name;
        EXPECT_TRUE(cdInterruptRaised()) << c.name;
        EXPECT_EQ(response(), c.first) << c.name;
        EXPECT_EQ(machine.cdrom.param_count, 0) << c.name;
        EXPECT_EQ(machine.cdrom.reading, c.reading) << c.name;
        EXPECT_EQ(machine.cdrom.drive_status, c.drive_status) << c.name;
        EXPECT_EQ(machine.cdrom.mode, c.mode) << c.name;

        acknowledge();
        if (c.second.empty()) {
            EXPECT_EQ(machine.cdrom.second_irq, 0) << c.name;
            continue;
        }
        // Nothing one cycle before the due time; INT2 with the expected bytes exactly at it.
        machine.CycleCounter = issued + c.delay - 1;
        deliverSecondResponse();
        EXPECT_EQ(interruptType(), 0u) << c.name << ": one cycle early";
        clearIStat();
        machine.CycleCounter = issued + c.delay;
        deliverSecondResponse();
        EXPECT_EQ(interruptType(), Int2) << c.name;
        EXPECT_TRUE(cdInterruptRaised()) << c.name;
        EXPECT_EQ(response(), c.second) << c.name;
    }
}

TEST_F(CdRomTest, RejectedCommandsAnswerInt5AndChangeNothing) {
    const uint8_t accepted[] = {0x01, 0x02, 0x06, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                0x10, 0x11, 0x13, 0x14, 0x15, 0x16, 0x19, 0x1A, 0x1B, 0x1E};
    for (uint32_t code = 0; code <= 0xFF; ++code) {
        if (std::memchr(accepted, static_cast<int>(code), sizeof accepted)) continue;
        SetUp();
        readFirstSector(2);
        command(0x1A); // GetID leaves a second response pending
        acknowledge();
        const CdRom before = machine.cdrom;

        // Every code outside the accepted list must answer INT5 with 0x23, 0x40 and leave reading,
        // status, mode and position as they were. GetID's pending INT2 and its due time must also
        // survive.
        command(static_cast<uint8_t>(code), {0x20, 0x01});
        EXPECT_EQ(interruptType(), Int5) << "code " << code;
        EXPECT_EQ(response(), (std::vector<uint8_t>{0x23, 0x40})) << "code " << code;
        EXPECT_EQ(machine.cdrom.param_count, 0) << "code " << code;
        EXPECT_EQ(machine.cdrom.reading, before.reading) << "code " << code;
        EXPECT_EQ(machine.cdrom.drive_status, before.drive_status) << "code " << code;
        EXPECT_EQ(machine.cdrom.mode, before.mode) << "code " << code;
        EXPECT_EQ(machine.cdrom.position, before.position) << "code " << code;
        EXPECT_EQ(machine.cdrom.second_irq, Int2) << "code " << code;
        EXPECT_EQ(machine.cdrom.second_time, before.second_time) << "code " << code;
    }
}

TEST_F(CdRomTest, SetlocConvertsBcdAndGetlocPReportsIt) {
    struct Case {
        const char* name;
        uint8_t m, s, f;
        std::vector<uint8_t> getloc_p;
    } cases[] = {
        {"00:02:00 is LBA 0", 0x00, 0x02, 0x00, {1, 1, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}},
        {"00:00:00 clamps to 0", 0x00, 0x00, 0x00, {1, 1, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}},
        {"00:01:74 clamps to 0", 0x00, 0x01, 0x74, {1, 1, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}},
        {"12:34:56", 0x12, 0x34, 0x56, {1, 1, 0x12, 0x32, 0x56, 0x12, 0x34, 0x56}},
        {"74:59:74", 0x74, 0x59, 0x74, {1, 1, 0x74, 0x57, 0x74, 0x74, 0x59, 0x74}},
        {"a nibble above 9 counts as its value",
         0x00,
         0x02,
         0x0F,
         {1, 1, 0x00, 0x00, 0x15, 0x00, 0x02, 0x15}},
    };
    for (const Case& c : cases) {
        SetUp();
        command(0x02, {c.m, c.s, c.f});
        command(0x11);
        EXPECT_EQ(response(), c.getloc_p) << c.name;
    }
}

// A parameter that was not pushed reads as whatever its FIFO slot last held.
TEST_F(CdRomTest, MissingParametersReuseTheirSlot) {
    command(0x19, {0x20});
    EXPECT_EQ(response(), (std::vector<uint8_t>{0x94, 0x09, 0x19, 0xC0}));
    // With no parameter pushed, Test reads slot 0, which still holds 0x20.
    command(0x19);
    EXPECT_EQ(response(), (std::vector<uint8_t>{0x94, 0x09, 0x19, 0xC0}));
}

TEST_F(CdRomTest, SecondResponseWaitsForTheAcknowledgement) {
    command(0x09); // Pause: second response 0x02 after 100,000 cycles
    const uint64_t due = machine.CycleCounter + 100'000;

    // Long past due, but INT3 was never acknowledged, so the second response stays pending.
    batchEndAt(due + 50'000'000);
    EXPECT_EQ(interruptType(), Int3) << "not delivered over an unacknowledged INT3";
    command(0x01);
    EXPECT_EQ(response(), (std::vector<uint8_t>{0x02})) << "Getstat overwrites the INT3";
    batchEndAt(due + 60'000'000);
    EXPECT_EQ(interruptType(), Int3) << "Getstat left the pending response in place";

    // Pushes one parameter to show that delivering the second response does not touch the FIFO.
    write(CdParameterRegister, 0, 0x77);
    acknowledge();
    clearIStat();
    batchEndAt(machine.CycleCounter);
    EXPECT_EQ(interruptType(), Int2) << "delivered at the first batch end after the ack";
    EXPECT_TRUE(cdInterruptRaised());
    EXPECT_EQ(response(), (std::vector<uint8_t>{0x02}));
    EXPECT_EQ(machine.cdrom.param_count, 1) << "delivery leaves the parameter FIFO alone";

    acknowledge();
    batchEndAt(machine.CycleCounter + 10'000'000);
    EXPECT_EQ(interruptType(), 0u) << "delivered once";
}

TEST_F(CdRomTest, ALaterSecondResponseReplacesThePendingOne) {
    command(0x08); // Stop: 0x00 after 500,000
    acknowledge();
    machine.CycleCounter += 1000;
    command(0x1A); // GetID: 8 bytes after 100,000
    acknowledge();
    // GetID's 8 bytes arrive at GetID's own due time, and Stop's response never arrives later.
    batchEndAt(machine.CycleCounter + 100'000);
    EXPECT_EQ(response(), (std::vector<uint8_t>{0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'}));
    acknowledge();
    batchEndAt(machine.CycleCounter + 1'000'000);
    EXPECT_EQ(interruptType(), 0u) << "Stop's second response is gone";
}

TEST_F(CdRomTest, RequestRegisterLoadsAndReloads) {
    const uint8_t* sector2 = disc[2] + 24;
    const uint8_t* sector3 = disc[3] + 24;

    request(RequestLoad);
    // Before any sector is delivered there is nothing to load, and data reads give 0.
    EXPECT_EQ(status() & StatusDataWaiting, 0u) << "no valid sector yet";
    EXPECT_EQ(dataByte(), 0u);

    readFirstSector(2);
    request(RequestLoad);
    EXPECT_EQ(status() & StatusDataWaiting, StatusDataWaiting);
    std::vector<uint8_t> bytes;
    while (status() & StatusDataWaiting)
        bytes.push_back(static_cast<uint8_t>(dataByte()));
    EXPECT_EQ(bytes, std::vector<uint8_t>(sector2, sector2 + 2048)) << "user data from byte 24";
    EXPECT_EQ(dataByte(), 0u) << "past the end";

    // Once the FIFO is drained, a load fills it again from the same sector.
    request(RequestLoad);
    EXPECT_EQ(dataByte(), sector2[0]) << "a drained FIFO reloads the same sector";
    for (int i = 1; i < 10; ++i)
        dataByte();
    request(RequestLoad);
    EXPECT_EQ(dataByte(), sector2[10]) << "no reload while bytes remain of the same sector";

    // Sector 3 is now the newest, so the next load drops sector 2's remaining bytes.
    batchEndAt(machine.cdrom.next_sector_time);
    acknowledge();
    request(RequestLoad);
    EXPECT_EQ(dataByte(), sector3[0]) << "a newer sector replaces the remaining bytes";

    request(0x00);
    EXPECT_EQ(status() & StatusDataWaiting, 0u) << "bit 7 clear empties the FIFO";

    // Mode 0x20 switches to whole-sector loads: 2340 bytes from byte 12 of the raw sector.
    command(0x0E, {0x20});
    acknowledge();
    request(RequestLoad);
    EXPECT_EQ(machine.cdrom.data_length, 2340u);
    EXPECT_EQ(dataByte(), disc[3][12]) << "whole-sector loads start at the header";
}

TEST_F(CdRomTest, HalfwordAndWordReadsTakeTwoDataBytes) {
    readFirstSector(0);
    request(RequestLoad);
    const uint8_t* data = disc[0] + 24;
    // A halfword read takes two data bytes, low byte first; a word read also takes only two.
    EXPECT_EQ(busRead(CdParameterRegister, 2), data[0] | data[1] << 8u);
    EXPECT_EQ(busRead(CdParameterRegister, 4), data[2] | data[3] << 8u) << "a word read too";
    // Four bytes are already used, and this loop uses 2043 more, so one byte is left.
    for (int i = 4; i < 2047; ++i)
        dataByte();
    EXPECT_EQ(busRead(CdParameterRegister, 2), data[2047]) << "one byte left";
    EXPECT_EQ(busRead(CdParameterRegister, 2), 0u) << "empty";
    EXPECT_EQ(machine.cdrom.data_pos, 2048u);
}

TEST_F(CdRomTest, DmaChannel3PullsTheSectorIntoRam) {
    readFirstSector(4);
    request(RequestLoad);
    constexpr uint32_t Destination = 0x00010000;
    busWrite(madrAddress(3), Destination, 4);
    // 513 words are 2052 bytes: the 2048 from the FIFO, then one word of zeros.
    busWrite(bcrAddress(3), 513, 4); // one word more than the FIFO holds
    busWrite(chcrAddress(3), ChcrBusy | ChcrTrigger, 4);
    EXPECT_EQ(std::memcmp(machine.ram + Destination, disc[4] + 24, 2048), 0);
    EXPECT_EQ(busRead(Destination + 2048, 4), 0u) << "bytes past the end are 0";
    EXPECT_EQ(status() & StatusDataWaiting, 0u);
}

// The stream's period runs from the tick that took the sector, not from when it was due.
TEST_F(CdRomTest, SectorPeriodCountsFromTheTick) {
    machine.CycleCounter = 1000;
    command(0x06);
    acknowledge();
    // ReadN at cycle 1000 makes the first sector due one period later, so one cycle before that
    // nothing arrives.
    batchEndAt(1000 + SectorPeriod - 1);
    EXPECT_EQ(interruptType(), 0u) << "one cycle early";
    EXPECT_EQ(machine.cdrom.position, 0u);

    clearIStat();
    const uint64_t late = 1000 + SectorPeriod + 37;
    batchEndAt(late);
    EXPECT_EQ(interruptType(), Int1);
    EXPECT_TRUE(cdInterruptRaised());
    EXPECT_EQ(response(), (std::vector<uint8_t>{0x22}));
    EXPECT_EQ(machine.cdrom.position, 1u);
    acknowledge();

    // Taken 37 cycles late, the next sector is due a period after late, not a period after the
    // original due time.
    batchEndAt(1000 + 2 * SectorPeriod);
    EXPECT_EQ(interruptType(), 0u) << "a period after the due time is too early";
    batchEndAt(late + SectorPeriod);
    EXPECT_EQ(interruptType(), Int1) << "a period after the tick";
}

TEST_F(CdRomTest, DoubleSpeedToggledMidStreamTakesEffectFromTheNextTick) {
    command(0x06);
    acknowledge();
    command(0x0E, {0x80});
    acknowledge();
    uint64_t now = SectorPeriod;
    batchEndAt(now - 1);
    // The sector already scheduled keeps its single-speed time; only later sectors use the
    // double-speed period.
    EXPECT_EQ(interruptType(), 0u) << "the tick already scheduled keeps its time";
    batchEndAt(now);
    EXPECT_EQ(interruptType(), Int1);
    acknowledge();
    batchEndAt(now + DoubleSpeedSectorPeriod - 1);
    EXPECT_EQ(interruptType(), 0u);
    now += DoubleSpeedSectorPeriod;
    batchEndAt(now);
    EXPECT_EQ(interruptType(), Int1) << "double speed";
    acknowledge();

    command(0x0E, {0x00});
    acknowledge();
    now += DoubleSpeedSectorPeriod;
    batchEndAt(now);
    // Switching back to single speed takes effect the same way: the sector already scheduled
    // arrives at its double-speed time.
    EXPECT_EQ(interruptType(), Int1) << "the tick scheduled at double speed";
    acknowledge();
    batchEndAt(now + SectorPeriod - 1);
    EXPECT_EQ(interruptType(), 0u) << "single speed again";
    batchEndAt(now + SectorPeriod);
    EXPECT_EQ(interruptType(), Int1);
}

TEST_F(CdRomTest, ReadWhileReadingRestartsTheTimerAndSetlocMovesAtOnce) {
    command(0x06);
    acknowledge();
    machine.CycleCounter = SectorPeriod / 2;
    // A second read restarts the timer, so the first sector now falls due at 1.5 periods. The
    // Setloc sent during the stream moves the position at once to LBA 6.
    command(0x1B); // ReadS
    command(0x02, {0x00, 0x02, 0x06});
    acknowledge();
    batchEndAt(SectorPeriod);
    EXPECT_EQ(interruptType(), 0u);
    batchEndAt(SectorPeriod / 2 + SectorPeriod);
    EXPECT_EQ(interruptType(), Int1);
    command(0x10); // GetlocL
    EXPECT_EQ(response()[5], 0x06) << "channel byte: sector 6 came next";
    EXPECT_EQ(machine.cdrom.position, 7u);
}

// While an interrupt waits for its acknowledgement the drive holds its place.
TEST_F(CdRomTest, StreamWaitsForTheAcknowledgementWithoutLosingSectors) {
    command(0x06);
    acknowledge();
    batchEndAt(SectorPeriod);
    ASSERT_EQ(interruptType(), Int1);
    // Ten periods pass, but with INT1 unacknowledged the position and sequence stay at 1.
    batchEndAt(10 * SectorPeriod);
    EXPECT_EQ(machine.cdrom.position, 1u) << "no sector read while INT1 is unacknowledged";
    EXPECT_EQ(machine.cdrom.sector_sequence, 1u);

    acknowledge();
    batchEndAt(10 * SectorPeriod + 3);
    EXPECT_EQ(interruptType(), Int1) << "next sector at the next batch end";
    EXPECT_EQ(machine.cdrom.position, 2u);
    command(0x10);
    EXPECT_EQ(response()[5], 1) << "sector 1, none skipped";
    acknowledge();
    // The next period counts from the tick at 10 periods + 3, so the sector arrives at 11 periods
    // + 3.
    batchEndAt(11 * SectorPeriod + 2);
    EXPECT_EQ(interruptType(), 0u);
    batchEndAt(11 * SectorPeriod + 3);
    EXPECT_EQ(interruptType(), Int1) << "then a full period later";
}

TEST_F(CdRomTest, FailedReadsGiveInt1ThatLoadsNothing) {
    struct Case {
        const char* name;
        SectorReader reader;
        uint32_t lba;
    } cases[] = {
        {"reader fails", readTestSector, DiscSectors},
        {"no reader installed", nullptr, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        readFirstSector(DiscSectors - 1);
        machine.cdrom.sector_reader = c.reader;
        command(0x02, {0x00, 0x02, bcd(c.lba)});
        acknowledge();
        batchEndAt(machine.cdrom.next_sector_time);
        EXPECT_EQ(interruptType(), Int1) << c.name;
        EXPECT_EQ(response(), (std::vector<uint8_t>{0x22})) << c.name;
        EXPECT_EQ(machine.cdrom.position, c.lba + 1) << c.name << ": position still advances";
        request(RequestLoad);
        EXPECT_EQ(status() & StatusDataWaiting, 0u) << c.name << ": nothing to load";
    }
}

TEST_F(CdRomTest, CommandsThatEndTheStream) {
    // Stop, Pause, Init, SeekL and SeekP each end a ReadN at once. Over four periods of batch ends
    // no sector is read, and each pending second response is acknowledged as it comes.
    for (uint8_t code : {0x08, 0x09, 0x0A, 0x15, 0x16}) {
        SetUp();
        command(0x06);
        command(code);
        acknowledge();
        for (uint64_t cycle = 0; cycle <= 4 * SectorPeriod; cycle += SectorPeriod / 4) {
            batchEndAt(cycle);
            acknowledge(); // the second response
        }
        EXPECT_EQ(machine.cdrom.position, 0u) << "command " << int{code};
        EXPECT_EQ(machine.cdrom.sector_sequence, 0u) << "command " << int{code};
    }
}

} // namespace
