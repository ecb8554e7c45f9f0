/*
 * Tests the search for MAIN_000.01 in a disc image's root directory and the loading of its bytes
 * into exe_image. Each case builds an image with buildDiscImage and writes it to a scratch file.
 * It then either opens and loads it in this process and compares exe_image with the expected
 * bytes, or runs both steps in a death test that must exit with code 1 and print an exact message.
 * Cases cover name matching, how directory records are walked, the buffer limit and truncated
 * images.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "disc/boot.h"
#include "disc/boot_executable.h"
#include "disc/disc_image.h"
#include "disc_builder.h"
#include "scratch_directory.h"

namespace {

using testing::ExitedWithCode;

// Printed when no root-directory record matches, including when the volume descriptor or directory
// cannot be used; expectFailure appends the newline.
constexpr const char* NotFound =
    "MAIN_000.01 não encontrado: confira o dump (Quillon USA, Redump).";
// Printed when a matching record was found but its data could not be read into exe_image, either
// because a data sector lies past the end of the image or because the file is larger than
// ExeImageCapacity.
constexpr const char* ReadError = "Falha ao ler MAIN_000.01 do disco.";

// Each raw sector holds 2048 bytes of user data starting 24 bytes in; rootDirectory and the
// malformed-record test use both.
constexpr uint32_t UserDataSize = 2048;
constexpr uint32_t UserDataOffset = 24;

// Byte i is i*7 + seed + i/2048, truncated to 8 bits. The i>>11 term shifts each 2048-byte block
// by one more, so a sector placed at the wrong offset mismatches: with seed 1, byte 0 is 1 and
// byte 2048 is (14336 + 1 + 1) mod 256 = 2.
std::vector<uint8_t> executableBytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 11));
    return bytes;
}

// Defaults to 100 bytes with seed 1; every other DiscFile field keeps its default.
DiscFile file(std::string name, std::vector<uint8_t> data = executableBytes(100, 1)) {
    DiscFile file;
    file.name = std::move(name);
    file.data = std::move(data);
    return file;
}

DiscContents disc(std::vector<DiscFile> files) {
    DiscContents contents;
    contents.files = std::move(files);
    return contents;
}

class BootExecutable : public testing::Test {
  protected:
    ScratchDirectory scratch;

    // Runs after every test, so an image opened by load does not stay open into the next test.
    void TearDown() override { closeDiscImage(); }

    // Every call writes to the same path, so a second image in one test replaces the first on
    // disk.
    std::string writeImage(const std::vector<uint8_t>& image) {
        const std::string path = scratch / "Quillon.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), image.size());
        return path;
    }
    std::string writeImage(const DiscContents& contents) {
        return writeImage(buildDiscImage(contents));
    }

    // Runs in the test process itself, so only cases that must succeed use it; failing cases go
    // through expectFailure.
    void load(const DiscContents& contents) {
        openDiscImage(writeImage(contents));
        loadBootExecutable();
    }
    // The size is asserted first, so std::equal compares only when both lengths agree.
    void expectLoaded(const std::vector<uint8_t>& data) {
        ASSERT_EQ(exe_image.size, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), exe_image.bytes));
        // The byte just past the file must be 0. In the empty-file test an earlier 5000-byte load
        // had filled the buffer, so this catches bytes left over from it.
        if (data.size() < ExeImageCapacity) {
            EXPECT_EQ(exe_image.bytes[data.size()], 0);
        }
    }
    // Opens and loads inside an EXPECT_EXIT child. It requires exit code 1 and stderr equal to the
    // message plus a newline, with nothing more.
    void expectFailure(const std::string& path, const char* message) {
        EXPECT_EXIT(
            {
                openDiscImage(path);
                loadBootExecutable();
            },
            ExitedWithCode(1), testing::Eq(std::string(message) + "\n"));
    }
};

TEST_F(BootExecutable, NameMatchesWithOrWithoutVersionInAnyCase) {
    struct Case {
        const char* name;
        bool version_suffix;
    };
    // Both upper and mixed or lower case, each with and without the version suffix, must all load
    // the same data.
    const Case cases[] = {
        {"MAIN_000.01", true},
        {"MAIN_000.01", false},
        {"main_000.01", true},
        {"Main_000.01", false},
    };
    for (const Case& c : cases) {
        // Spans three sectors, the last one partly: every sector's bytes land in order.
        const std::vector<uint8_t> data = executableBytes(5000, 3);
        DiscFile wanted = file(c.name, data);
        wanted.version_suffix = c.version_suffix;
        // SYSTEM.CNF comes first, so the match has to be found past an unrelated record.
        load(disc({file("SYSTEM.CNF"), wanted}));
        SCOPED_TRACE(c.name);
        expectLoaded(data);
    }
}

// Both names match without regard to case; the data of the record earlier in the directory must be
// the one loaded.
TEST_F(BootExecutable, FirstMatchingRecordWins) {
    const std::vector<uint8_t> first = executableBytes(3000, 5);
    load(disc({file("main_000.01", first), file("MAIN_000.01", executableBytes(3000, 9))}));
    expectLoaded(first);
}

TEST_F(BootExecutable, OnlyTheExactNameBeforeTheVersionMatches) {
    // 0x7F and 0x10 are '_' and '0' with bit 5 flipped: only A-Z fold.
    for (const char* name : {"MAIN_000.011", "XMAIN_000.01", "MAIN_000.0", "MAIN_000.01 ",
                             "MAIN\x7F"
                             "000.01",
                             "MAIN_\x10"
                             "00.01",
                             "MAIN_000.01.BAK"}) {
        // With version_suffix false the stored name is exactly the listed string, so every variant
        // must end in NotFound.
        DiscFile other = file(name);
        other.version_suffix = false;
        expectFailure(writeImage(disc({file("SYSTEM.CNF"), other})), NotFound);
    }
}

// The directory spans as many sectors as its recorded length needs: 2049 bytes take two sectors,
// 2048 take one.
TEST_F(BootExecutable, RootDirectoryIsScannedForItsRecordedLength) {
    DiscFile wanted = file("MAIN_000.01");
    wanted.directory_sector = 1; // the first sector's records end early, with a zero length
    DiscContents contents = disc({file("SYSTEM.CNF"), wanted});

    // With the record in sector 1, it is found only when the length covers that second sector.
    contents.root_directory_length = 2049;
    load(contents);
    expectLoaded(wanted.data);

    contents.root_directory_length = 2048;
    // At 2048 bytes the scan stops after the first sector, so the same record is never reached.
    expectFailure(writeImage(contents), NotFound);
}

TEST_F(BootExecutable, UnusableVolumeOrDirectoryIsNotFound) {
    const DiscContents plain = disc({file("MAIN_000.01")});
    DiscContents not_iso = plain;
    not_iso.standard_identifier = "CDROM";
    DiscContents empty_root = plain;
    empty_root.root_directory_length = 0;
    DiscContents short_descriptor = plain;
    // Cuts the image 100 bytes into sector 16, where the volume descriptor sits.
    short_descriptor.bin_length = 16 * RawSectorSize + 100;
    // A directory sector that cannot be read counts as not found, not as a read error.
    DiscContents unreadable_directory = disc({file("SYSTEM.CNF"), file("MAIN_000.01")});
    unreadable_directory.files[1].directory_sector = 1;
    // The image ends right after the root directory's first sector, so the sector holding
    // MAIN_000.01's record cannot be read.
    unreadable_directory.bin_length = (DiscRootDirectoryLba + 1) * RawSectorSize;

    const std::pair<const char*, DiscContents> cases[] = {
        {"no MAIN_000.01", disc({file("SYSTEM.CNF"), file("MAIN_000.02")})},
        {"descriptor is not CD001", not_iso},
        {"root directory of length 0", empty_root},
        {"sector 16 cut short", short_descriptor},
        {"second directory sector beyond the end", unreadable_directory},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        expectFailure(writeImage(contents), NotFound);
    }
}

// The user data of the root directory's first sector, for records the builder never writes.
uint8_t* rootDirectory(std::vector<uint8_t>& image) {
    // Points at byte 0 of the user data of the root directory's first sector (LBA
    // DiscRootDirectoryLba).
    return image.data() + DiscRootDirectoryLba * RawSectorSize + UserDataOffset;
}
constexpr uint32_t FirstFileRecord = 68; // after "." and ".."

TEST_F(BootExecutable, ZeroLengthByteEndsTheSectorsRecords) {
    std::vector<uint8_t> image = buildDiscImage(disc({file("SYSTEM.CNF"), file("MAIN_000.01")}));
    // SYSTEM.CNF's record is the first after the two dot entries; its first byte is its length,
    // used by the fill that follows.
    uint8_t* system_cnf = rootDirectory(image) + FirstFileRecord;
    std::fill_n(system_cnf, system_cnf[0], 0); // MAIN_000.01's record follows the gap
    // The scan stops at the zero length byte, so MAIN_000.01 in the same sector is never seen.
    expectFailure(writeImage(image), NotFound);
}

TEST_F(BootExecutable, RecordRunningPastTheSectorIsSkipped) {
    // Records without identifiers lead to one whose fixed fields (at 2,030) or identifier
    // (at 2,010) would run past the 2,048 bytes of user data, where the name is spelled
    // out. It is skipped; the real record follows in the next sector.
    DiscFile wanted = file("MAIN_000.01");
    wanted.directory_sector = 1;
    const std::string name = "MAIN_000.01";
    for (const uint32_t malformed : {2030u, 2010u}) {
        std::vector<uint8_t> image = buildDiscImage(disc({wanted}));
        uint8_t* directory = rootDirectory(image);
        // Chains identifier-less records of at most 250 bytes so that the last one ends exactly at
        // malformed. For 2030: from 68, seven records of 250 reach 1818, and one of 212 reaches
        // 2030.
        for (uint32_t offset = FirstFileRecord; offset < malformed; offset += directory[offset])
            directory[offset] = static_cast<uint8_t>(std::min(250u, malformed - offset));
        // Its length byte claims the rest of the sector: 18 bytes at 2030, 38 at 2010.
        directory[malformed] = static_cast<uint8_t>(UserDataSize - malformed);
        // Identifier length sits at byte 32 and the name at byte 33. At 2030 the 33 fixed bytes
        // already end at 2063; at 2010 the 11-byte name ends at 2054, and both are past 2048.
        directory[malformed + 32] = static_cast<uint8_t>(name.size());
        std::copy(name.begin(), name.end(), directory + malformed + 33);

        openDiscImage(writeImage(image));
        loadBootExecutable();
        SCOPED_TRACE(malformed);
        expectLoaded(wanted.data);
    }
}

TEST_F(BootExecutable, EmptyFileIsFoundAndLeftEmpty) {
    load(disc({file("MAIN_000.01", executableBytes(5000, 1))}));
    // The second image replaces the first; the empty file must give size 0 with byte 0 cleared.
    load(disc({file("MAIN_000.01", {})}));
    expectLoaded({});
}

TEST_F(BootExecutable, FileFillsTheBufferExactlyButNoMore) {
    const std::vector<uint8_t> largest = executableBytes(ExeImageCapacity, 7);
    load(disc({file("MAIN_000.01", largest)}));
    expectLoaded(largest);

    // One byte over the capacity is a read error, not a not-found error.
    expectFailure(writeImage(disc({file("MAIN_000.01", executableBytes(ExeImageCapacity + 1, 7))})),
                  ReadError);
}

TEST_F(BootExecutable, FileSectorBeyondTheEndIsAReadError) {
    const DiscContents contents = disc({file("MAIN_000.01", executableBytes(5000, 1))});
    const uint64_t whole = buildDiscImage(contents).size();
    // Removing the whole last sector, or only its last byte, both fail, so a data sector must be
    // present in full to be read.
    for (const uint64_t cut : {whole - RawSectorSize, whole - 1}) {
        DiscContents truncated = contents;
        truncated.bin_length = cut;
        expectFailure(writeImage(truncated), ReadError);
    }
}

} // namespace
