/*
 * Tests how the program finds and reads a disc image. This covers parsing a cue sheet for its data
 * file name, telling sheet paths apart, splitting and joining paths with either separator, and
 * reading whole raw sectors from the image that openDiscImage has opened. The open image is shared
 * global state: reads work only between openDiscImage and closeDiscImage, and the fixture pairs
 * the two around each test. Any failure while opening ends the process with exit code 1 and one
 * line on stderr, so those cases run as death tests. The host file layer below is checked too:
 * mapping Windows error codes, opening UTF-8 names and positional reads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "disc/disc_image.h"
#include "disc/host_file.h"
#include "scratch_directory.h"

namespace {

using testing::ExitedWithCode;

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next step reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every byte tells its own file offset apart from those of nearby sectors.
uint8_t patternByte(uint64_t offset) {
    // 251 is prime, so the pattern does not line up with power-of-two spacings and a misplaced
    // read shows up as wrong bytes.
    return static_cast<uint8_t>(offset % 251);
}

std::string patternFile(uint64_t size) {
    std::string bytes(size, '\0');
    for (uint64_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(patternByte(i));
    return bytes;
}

// The death-test child reports through fatalError: the exact line on stderr.
testing::Matcher<const std::string&> fatalLine(const std::string& message) {
    // The whole of stderr must match, so the child may print nothing but this line.
    return testing::Eq(message + "\n");
}

TEST(CueSheet, FirstUsableFileLineGivesTheName) {
    struct Case {
        const char* name;
        std::string sheet;
        std::optional<std::string> file;
    };
    // The rules in these cases are that lines end at CR, LF or CRLF; only spaces and tabs are
    // trimmed; the keyword is matched case-insensitively as a prefix; the name runs from the first
    // quote to the last; and a line with an empty or unclosed name is skipped. The first usable
    // line wins, and if no line qualifies the result is nullopt.
    const Case cases[] = {
        {"CRLF ends, leading tab, lower-case keyword",
         "REM DISC\r\n\tfile \"Quillon (USA).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n",
         "Quillon (USA).bin"},
        {"CR alone ends a line; the last line needs no terminator", "REM\rFILE \"a.bin\"", "a.bin"},
        {"spaces and tabs trimmed at both ends", " \t FILE \"a.bin\" BINARY \t", "a.bin"},
        {"no word boundary after the keyword", "FILENAME \"a.bin\" BINARY", "a.bin"},
        {"keyword letters in any case", "fIlE \"a.bin\"", "a.bin"},
        {"two FILE lines: the first wins", "FILE \"a.bin\" BINARY\nFILE \"b.bin\" BINARY", "a.bin"},
        {"adjacent quotes skip the line", "FILE \"\" BINARY\nFILE \"b.bin\" BINARY", "b.bin"},
        {"a single quote skips the line", "FILE \"a.bin BINARY\nFILE \"b.bin\"", "b.bin"},
        {"first to last quote, inner quotes kept", "FILE \"a\"b\".bin\" BINARY", "a\"b\".bin"},
        {"name taken as is, spaces included", "FILE \" a.bin \" BINARY", " a.bin "},
        {"only adjacent quotes", "FILE \"\" BINARY\r\nFILE \"\"", std::nullopt},
        {"keyword not first on the line", "REM FILE \"a.bin\"", std::nullopt},
        {"other white space is not trimmed", "\vFILE \"a.bin\"", std::nullopt},
        {"line shorter than the keyword", "FIL\n\"a.bin\"", std::nullopt},
        {"no quotes", "FILE a.bin BINARY", std::nullopt},
        {"empty sheet", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The result is a view into c.sheet. It is copied to a string while the sheet is still
        // alive.
        const std::optional<std::string_view> name = cueDataFileName(c.sheet);
        const std::optional<std::string> got =
            name ? std::optional<std::string>(*name) : std::nullopt;
        EXPECT_EQ(got, c.file) << c.name;
    }
}

TEST(CueSheet, PathIsASheetByItsLastFourBytes) {
    // The last four bytes are compared with ".cue" regardless of case, and a path shorter than
    // four bytes is never a sheet.
    const std::pair<const char*, bool> cases[] = {
        {"Quillon.cue", true},  {"Quillon.CUE", true},  {"a.Cue", true},
        {".cue", true},         {"cue", false},         {"Quillon.cue2", false},
        {"Quillon.bin", false}, {"Quillon_cue", false}, {"", false},
    };
    for (const auto& [path, sheet] : cases)
        EXPECT_EQ(isCueSheetPath(path), sheet) << path;
}

TEST(DiscPaths, DirectoryOfTheSheet) {
    // Both separators count, and repeated or trailing separators are dropped. A root keeps its
    // separator, as does a drive root such as "C:\\". A name with no separator, including the
    // drive-relative "C:Quillon.cue", gives ".".
    const std::pair<const char*, const char*> cases[] = {
        {"Quillon.cue", "."},
        {"games/Quillon.cue", "games"},
        {"games\\Quillon.cue", "games"},
        {"a/b\\Quillon.cue", "a/b"},
        {"games//Quillon.cue", "games"},
        {"games/Quillon.cue/", "games"},
        {"Quillon.cue/", "."},
        {"/Quillon.cue", "/"},
        {"\\Quillon.cue", "\\"},
        {"//Quillon.cue", "/"},
        {"/games/Quillon.cue", "/games"},
        {"C:\\Quillon.cue", "C:\\"},
        {"c:/Quillon.cue", "c:/"},
        {"C:\\games\\\\Quillon.cue", "C:\\games"},
        {"C:Quillon.cue", "."},
    };
    for (const auto& [path, directory] : cases)
        EXPECT_EQ(pathDirectory(path), directory) << path;
}

TEST(DiscPaths, JoinPutsOneSeparatorAtTheSeam) {
    struct Case {
        const char* directory;
        const char* name;
        char native;
        const char* joined;
    };
    // The seam gets the directory's trailing separator if it has one, otherwise the name's leading
    // one, otherwise the native separator. Separators inside the name stay as they are.
    const Case cases[] = {
        {".", "Quillon.bin", '/', "./Quillon.bin"},
        {".", "Quillon.bin", '\\', ".\\Quillon.bin"},
        {"/", "Quillon.bin", '/', "/Quillon.bin"},
        {"C:\\", "Quillon.bin", '\\', "C:\\Quillon.bin"},
        {"games/", "/Quillon.bin", '/', "games/Quillon.bin"},
        {"games\\", "\\Quillon.bin", '\\', "games\\Quillon.bin"},
        {"games/", "\\Quillon.bin", '/', "games/Quillon.bin"},
        {"games", "/Quillon.bin", '\\', "games/Quillon.bin"},
        {"games", "bin/Quillon.bin", '/', "games/bin/Quillon.bin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinPath(c.directory, c.name, c.native), c.joined)
            << c.directory << " + " << c.name;
}

class DiscSectors : public testing::Test {
  protected:
    // 17 whole sectors and a last one cut short at 1,000 bytes.
    static constexpr uint64_t FileSize = 17 * RawSectorSize + 1000;
    ScratchDirectory scratch;
    // This is declared after scratch, so it is built from an already existing scratch directory.
    std::string bin_path = scratch / "Quillon.bin";

    void SetUp() override {
        writeFile(bin_path, patternFile(FileSize));
        openDiscImage(bin_path);
    }
    void TearDown() override { closeDiscImage(); }
};

TEST_F(DiscSectors, WholeSectorsReadFromLbaTimesSectorSize) {
    // LBA 16 is read twice, and out of order, to show that a read does not depend on where the
    // last one left off.
    for (const uint32_t lba : {16u, 0u, 1u, 16u}) { // any order: reads are positional
        uint8_t buffer[RawSectorSize];
        ASSERT_TRUE(readDiscSector(lba, buffer)) << "LBA " << lba;
        const uint64_t start = uint64_t{lba} * RawSectorSize;
        for (uint32_t i = 0; i < RawSectorSize; ++i)
            ASSERT_EQ(buffer[i], patternByte(start + i)) << "LBA " << lba << " byte " << i;
    }
}

TEST_F(DiscSectors, ShortOrMissingSectorsFailAndKeepTheBufferTail) {
    struct Case {
        const char* name;
        uint32_t lba;
        uint32_t bytes_in_file;
    };
    // A failed read still leaves the bytes it did get in the buffer and leaves the rest untouched,
    // which is why each case lists how many bytes the file holds.
    const Case cases[] = {
        {"final sector cut short", 17, 1000},
        {"first LBA past the end", 18, 0},
        // A 32-bit product would wrap to file offset 1,088.
        {"offset beyond 32 bits", 1'826'092, 0},
        {"largest LBA", 0xFFFF'FFFF, 0},
    };
    for (const Case& c : cases) {
        uint8_t buffer[RawSectorSize];
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_FALSE(readDiscSector(c.lba, buffer)) << c.name;
        const uint64_t start = uint64_t{c.lba} * RawSectorSize;
        for (uint32_t i = 0; i < RawSectorSize; ++i) {
            const uint8_t expected = i < c.bytes_in_file ? patternByte(start + i) : 0xEE;
            ASSERT_EQ(buffer[i], expected) << c.name << ", byte " << i;
        }
    }
}

TEST_F(DiscSectors, NothingReadsWithoutAnOpenImage) {
    // TearDown closes the image again after this, so a second closeDiscImage has to be accepted.
    closeDiscImage();
    uint8_t buffer[RawSectorSize];
    EXPECT_FALSE(readDiscSector(0, buffer));
}

// A sheet naming "Quillon.bin", padded with comment lines to the given size.
std::string sheetOfSize(size_t size) {
    // This line is 27 bytes.
    std::string sheet = "FILE \"Quillon.bin\" BINARY\r\n";
    // "REM ", the padding and CRLF add up to exactly size bytes. This needs size to be at least
    // 33.
    sheet += "REM " + std::string(size - sheet.size() - 6, 'x') + "\r\n";
    return sheet;
}

TEST(OpenDiscImage, SheetFindsTheBinInItsOwnDirectory) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.path / "game");
    // The image lies next to the sheet in a subdirectory, so the name in the sheet has to be
    // resolved against the sheet's directory and not the working directory.
    writeFile(scratch / "game/Quillon.bin", patternFile(RawSectorSize));
    // The largest usable sheet: one byte less than the limit.
    const std::string sheet = sheetOfSize(65'535);
    ASSERT_EQ(sheet.size(), 65'535u);
    writeFile(scratch / "game/Quillon.CUE", sheet);

    openDiscImage(scratch / "game/Quillon.CUE");
    uint8_t buffer[RawSectorSize];
    EXPECT_TRUE(readDiscSector(0, buffer));
    // The last byte of sector 0 matching shows that the whole sector was read from the file the
    // sheet names.
    EXPECT_EQ(buffer[RawSectorSize - 1], patternByte(RawSectorSize - 1));
    closeDiscImage();
}

TEST(OpenDiscImage, FailuresEndWithTheirMessage) {
    ScratchDirectory scratch;
    const std::string dir = scratch.path.string();
    writeFile(scratch / "no-file.cue", "REM only comments\r\nTRACK 01 MODE2/2352\r\n");
    writeFile(scratch / "long.cue", sheetOfSize(65'536));
    writeFile(scratch / "absent.cue", "FILE \"absent.bin\" BINARY\n");
    // "plain" is a regular file, and it is used below as a directory in the middle of a path.
    writeFile(scratch / "plain", "");
    std::filesystem::create_directory(scratch.path / "folder.cue");
    std::filesystem::create_directory(scratch.path / "folder.bin");

    // A failure to read the sheet uses the first verb and the sheet's path. A failure to open the
    // image uses the second verb and the image's path; for absent.cue that is the name joined to
    // the sheet's directory. A path without a .cue ending is opened directly as the image.
    const std::pair<std::string, std::string> cases[] = {
        {dir + "/missing.cue", "Não consegui ler " + dir + "/missing.cue: FileNotFound"},
        {dir + "/folder.cue", "Não consegui ler " + dir + "/folder.cue: IsDir"},
        {dir + "/no-file.cue", "Não consegui ler " + dir + "/no-file.cue: CueWithoutFile"},
        {dir + "/long.cue", "Não consegui ler " + dir + "/long.cue: StreamTooLong"},
#ifdef _WIN32
        // Windows does not tell a file in the middle of a path from a missing directory.
        {dir + "/plain/x.cue", "Não consegui ler " + dir + "/plain/x.cue: FileNotFound"},
#else
        {dir + "/plain/x.cue", "Não consegui ler " + dir + "/plain/x.cue: NotDir"},
#endif
        {dir + "/absent.cue", "Não consegui abrir " + dir + "/absent.bin: FileNotFound"},
        {dir + "/missing.bin", "Não consegui abrir " + dir + "/missing.bin: FileNotFound"},
        {dir + "/folder.bin", "Não consegui abrir " + dir + "/folder.bin: IsDir"},
#ifndef _WIN32
        // Windows answers by its long-path setting (and Wine otherwise again).
        {dir + "/" + std::string(256, 'n') + ".bin",
         "Não consegui abrir " + dir + "/" + std::string(256, 'n') + ".bin: NameTooLong"},
#endif
    };
    for (const auto& [path, message] : cases)
        EXPECT_EXIT(openDiscImage(path), ExitedWithCode(1), fatalLine(message)) << path;
}

TEST(HostFile, WindowsErrorCodesMapToTheirKinds) {
    // failureKindFromWindowsError is a pure mapping, so these cases run on every platform. Codes
    // not listed map to Unexpected.
    const std::pair<uint32_t, std::string_view> cases[] = {
        {2, "FileNotFound"},           // ERROR_FILE_NOT_FOUND
        {3, "FileNotFound"},           // ERROR_PATH_NOT_FOUND
        {15, "FileNotFound"},          // ERROR_INVALID_DRIVE
        {53, "FileNotFound"},          // ERROR_BAD_NETPATH
        {67, "FileNotFound"},          // ERROR_BAD_NET_NAME
        {5, "AccessDenied"},           // ERROR_ACCESS_DENIED
        {123, "BadPathName"},          // ERROR_INVALID_NAME
        {161, "BadPathName"},          // ERROR_BAD_PATHNAME
        {267, "BadPathName"},          // ERROR_DIRECTORY
        {206, "NameTooLong"},          // ERROR_FILENAME_EXCED_RANGE
        {1921, "SymLinkLoop"},         // ERROR_CANT_RESOLVE_FILENAME
        {4, "ProcessFdQuotaExceeded"}, // ERROR_TOO_MANY_OPEN_FILES
        {21, "NoDevice"},              // ERROR_NOT_READY
        {55, "NoDevice"},              // ERROR_DEV_NOT_EXIST
        {20, "NoDevice"},              // ERROR_BAD_UNIT
        {223, "FileTooBig"},           // ERROR_FILE_TOO_LARGE
        {32, "DeviceBusy"},            // ERROR_SHARING_VIOLATION
        {33, "DeviceBusy"},            // ERROR_LOCK_VIOLATION
        {170, "DeviceBusy"},           // ERROR_BUSY
        {23, "InputOutput"},           // ERROR_CRC
        {1117, "InputOutput"},         // ERROR_IO_DEVICE
        {30, "InputOutput"},           // ERROR_READ_FAULT
        {31, "InputOutput"},           // ERROR_GEN_FAILURE
        {8, "SystemResources"},        // ERROR_NOT_ENOUGH_MEMORY
        {14, "SystemResources"},       // ERROR_OUTOFMEMORY
        {1450, "SystemResources"},     // ERROR_NO_SYSTEM_RESOURCES
        {1453, "SystemResources"},     // ERROR_WORKING_SET_QUOTA
        {0, "Unexpected"},             // ERROR_SUCCESS
        {38, "Unexpected"},            // ERROR_HANDLE_EOF: the reader's end of file
        {87, "Unexpected"},            // ERROR_INVALID_PARAMETER
        {112, "Unexpected"},           // ERROR_DISK_FULL: nothing read-only fills a disk
        {0xFFFF'FFFF, "Unexpected"},
    };
    for (const auto& [error, kind] : cases)
        EXPECT_EQ(failureKindName(failureKindFromWindowsError(error)), kind) << "error " << error;
}

TEST(HostFile, Utf8NamesReachTheFileSystemAsThemselves) {
    ScratchDirectory scratch;
    const std::u8string directory = scratch.path.u8string();
    const std::u8string name = u8"Jogo ção 日本 🎮.bin";
    // The UTF-8 bytes are copied one for one into a std::string, the form the host file functions
    // take.
    const std::string path = std::string(directory.begin(), directory.end()) + "/" +
                             std::string(name.begin(), name.end());

    std::FILE* out = openOutputFile(path);
    ASSERT_NE(out, nullptr);
    const std::string bytes = patternFile(3000);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    ASSERT_EQ(std::fclose(out), 0);
    // The standard library's own UTF-8 path finds the same name.
    EXPECT_EQ(std::filesystem::file_size(scratch.path / name), 3000u);

    const HostFileOpen opened = openHostFile(path);
    // The name of a success is the empty string.
    ASSERT_EQ(failureKindName(opened.failure), "");
    uint8_t buffer[2000];
    // Asking for 2,000 bytes at offset 2,000 of a 3,000-byte file returns the 1,000 that exist.
    const HostFileRead tail = readHostFileAt(opened.file, 2000, buffer, sizeof buffer);
    EXPECT_EQ(tail.bytes, 1000u);
    EXPECT_EQ(buffer[0], patternByte(2000));
    EXPECT_EQ(buffer[999], patternByte(2999));
    const HostFileRead end = readHostFileAt(opened.file, 3000, buffer, sizeof buffer);
    // Reading at the very end gives zero bytes with no failure, so end of file is not an error.
    EXPECT_EQ(end.bytes, 0u);
    EXPECT_EQ(end.failure, FailureKind::None);
    closeHostFile(opened.file);

    // The OS would stop at the NUL and use a shorter name.
    const std::string cut = path + std::string(1, '\0') + ".bin";
    // A path with an embedded NUL is refused as BadPathName by the reader, and with a null FILE
    // pointer by the writer, rather than opening the shorter name.
    EXPECT_EQ(openHostFile(cut).failure, FailureKind::BadPathName);
    EXPECT_EQ(openOutputFile(cut), nullptr);
}

} // namespace
