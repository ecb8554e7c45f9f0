#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "disc/boot.h"
#include "disc/disc_image.h"
#include "scratch_directory.h"
#include "support/mips_encoding.h"
#include "support/place_program.h"
#include "system/save_state.h"

namespace {

using namespace mips;

constexpr uint32_t CodeBase = 0x80010000;

bool readNoSector(uint32_t, uint8_t*) {
    return false;
}

// A copy of the whole record, to compare the machine with later.
std::unique_ptr<uint8_t[]> recordCopy() {
    auto copy = std::make_unique<uint8_t[]>(sizeof(Machine));
    std::memcpy(copy.get(), &machine, sizeof(Machine));
    return copy;
}

bool machineEquals(const std::unique_ptr<uint8_t[]>& copy) {
    return std::memcmp(copy.get(), &machine, sizeof(Machine)) == 0;
}

// A little of every memory and of the devices' registers, so that a state is not mostly
// the reset image.
void makeMachineBusy(uint8_t seed) {
    machine.cpu.pc = 0x80012340 + seed;
    machine.cpu.gpr[7] = 0x01020304u * seed;
    machine.ram[0x1234] = seed;
    machine.gpu.vram[0x4321] = static_cast<uint16_t>(0x7C00 | seed);
    machine.spu.sound_ram[0x777] = seed;
    machine.cdrom.position = 1000u + seed;
    machine.CycleCounter = 5'000'000u + seed;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class SaveStateTest : public ::testing::Test {
  protected:
    void SetUp() override { resetMachine(); }
};

TEST_F(SaveStateTest, RestoreBringsBackTheRecordButKeepsTheHostsLinks) {
    makeMachineBusy(1);
    const std::vector<uint8_t> state = captureState();
    const auto saved = recordCopy();

    makeMachineBusy(2);
    // What the host links in when the state is taken back: another reader, other buttons.
    machine.cdrom.sector_reader = readNoSector;
    machine.pad_port.pads.buttons[0] = 0x1234;
    machine.pad_port.pads.connected[1] = true;
    const PadState pads = machine.pad_port.pads;

    ASSERT_EQ(restoreState(state.data(), state.size()), FailureKind::None);
    EXPECT_EQ(machine.cdrom.sector_reader, readNoSector);
    EXPECT_EQ(machine.pad_port.pads.buttons[0], pads.buttons[0]);
    EXPECT_TRUE(machine.pad_port.pads.connected[1]);
    // Everything else is the saved record, byte for byte.
    machine.cdrom.sector_reader = readDiscSector;
    machine.pad_port.pads = PadState{};
    EXPECT_TRUE(machineEquals(saved));
}

// Code that ran, was replaced and ran again is decoded in its new form; the state holds
// the old code in RAM, and that is what must run after the restore.
TEST_F(SaveStateTest, CodeDecodedBeforeARestoreIsForgotten) {
    const auto runFromCodeBase = [] {
        machine.cpu.pc = CodeBase;
        machine.cpu.next_pc = CodeBase + 4;
        machine.event_deadline = machine.CycleCounter + 1000;
        runInstructions(2);
        return machine.cpu.gpr[2];
    };
    placeProgram(CodeBase, {addiu(2, 0, 1), Nop});
    ASSERT_EQ(runFromCodeBase(), 1u);
    const std::vector<uint8_t> state = captureState();
    placeProgram(CodeBase, {addiu(2, 0, 2), Nop});
    ASSERT_EQ(runFromCodeBase(), 2u);

    ASSERT_EQ(restoreState(state.data(), state.size()), FailureKind::None);
    EXPECT_EQ(runFromCodeBase(), 1u);
}

// Each damage is judged in the order the header is read: what it is, its version, the
// record's size and the build, then the length and the checksum. None touches the machine.
TEST_F(SaveStateTest, RefusedStatesLeaveTheMachineUntouched) {
    makeMachineBusy(3);
    const std::vector<uint8_t> good = captureState();
    const auto header = [&] {
        SaveStateHeader h;
        std::memcpy(&h, good.data(), sizeof h);
        return h;
    }();
    const auto withHeader = [&](SaveStateHeader h, std::vector<uint8_t> bytes) {
        std::memcpy(bytes.data(), &h, sizeof h);
        return bytes;
    };
    const auto cut = [&](size_t length) {
        return std::vector<uint8_t>(good.begin(), good.begin() + length);
    };
    SaveStateHeader other_version = header, other_size = header, other_build = header;
    other_version.version += 1;
    other_size.machine_size += 4;
    other_build.build ^= 1;
    std::vector<uint8_t> flipped = good, longer = good, not_state = good;
    flipped[sizeof header + offsetof(Machine, ram) + 0x1234] ^= 0x80;
    longer.push_back(0);
    not_state[0] = 'X';

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        FailureKind expected;
    } cases[] = {
        {"empty", {}, FailureKind::NotASaveState},
        {"magic cut short", cut(5), FailureKind::NotASaveState},
        {"another magic", not_state, FailureKind::NotASaveState},
        {"header cut short", cut(sizeof header - 1), FailureKind::TruncatedState},
        {"another version", withHeader(other_version, good), FailureKind::OtherVersion},
        {"another version, cut short", withHeader(other_version, cut(sizeof header)),
         FailureKind::OtherVersion},
        {"another record size", withHeader(other_size, good), FailureKind::OtherMachineSize},
        {"another build", withHeader(other_build, good), FailureKind::OtherBuild},
        {"record cut short", cut(good.size() - 1), FailureKind::TruncatedState},
        {"a byte too many", longer, FailureKind::StreamTooLong},
        {"a bit flipped in RAM", flipped, FailureKind::DamagedState},
    };
    resetMachine();
    const auto before = recordCopy();
    for (const auto& c : cases) {
        EXPECT_EQ(failureKindName(restoreState(c.bytes.data(), c.bytes.size())),
                  failureKindName(c.expected))
            << c.name;
        EXPECT_TRUE(machineEquals(before)) << c.name;
    }
}

TEST_F(SaveStateTest, SavingReplacesTheOldStateWholeOrNotAtAll) {
    ScratchDirectory scratch;
    const std::string path = scratch / "Jogo.state";
    std::ofstream(path, std::ios::binary) << "an older state";

    makeMachineBusy(4);
    ASSERT_EQ(saveStateFile(path), FailureKind::None);
    const std::vector<uint8_t> state = captureState();
    EXPECT_EQ(readFile(path), std::string(state.begin(), state.end()));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    makeMachineBusy(5);
    ASSERT_EQ(loadStateFile(path), FailureKind::None);
    EXPECT_EQ(machine.ram[0x1234], 4);

    // The temporary file cannot be made: the old state stays as it was.
    std::filesystem::create_directory(path + ".tmp");
    EXPECT_EQ(failureKindName(saveStateFile(path)), "IsDir");
    EXPECT_EQ(readFile(path), std::string(state.begin(), state.end()));
}

TEST(StateFileName, IsTheDiscsNameMadeSafe) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/home/ana/jogos/Quillon.cue", "Quillon.state"},
        {"C:\\Jogos\\Corrida (Disco 1).bin", "Corrida (Disco 1).state"},
        {"relative/dir\\mixed/Jogo", "Jogo.state"},
        {"Jogo.v1.1.CUE", "Jogo.v1.1.state"},
        {"Ação 日本.cue", "Ação 日本.state"},
        {"a/Parte 2: \"Fim\" <*?|>.cue", "Parte 2_ _Fim_ _____.state"},
        {"tab\there.bin", "tab_here.state"},
        {"trailing. .cue", "trailing.state"}, // Windows would drop the dot and space
        {".cue", ".cue.state"},               // a name that is all extension is kept
        {"con.cue", "con_.state"},            // Windows keeps CON for the console
        {"LPT1.bin", "LPT1_.state"},
        {"folder/", "disco.state"},
        {"", "disco.state"},
    };
    for (const auto& [disc, name] : cases)
        EXPECT_EQ(stateFileName(disc), name) << disc;
}

} // namespace
