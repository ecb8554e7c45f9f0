// quillon-cd-read-disc: writes the disc of the cd_read guest test, and the lines that the
// program must print when the drive delivers the disc's sectors as they are written.
//
//     quillon-cd-read-disc OUT.cue PROGRAM.EXE
//
// writes OUT.cue, OUT.bin and OUT.expected. The disc holds the program as MAIN_000.01,
// DATA.BIN (40 sectors, the last one short, of a word sequence) and STREAM.STR, a movie
// file of data sectors with CD-XA audio sectors (file 1, channels 0 and 1 taking turns)
// after every third one.

#include <cstdio>
#include <string>
#include <vector>

#include "disc_builder.h"

namespace fs = std::filesystem;

constexpr uint32_t SectorBytes = 2048;

// DATA.BIN: word w holds w x DataStep + DataStart (cd_read.c checks the same).
constexpr uint32_t DataBytes = 80'000;
constexpr uint32_t DataStart = 0x0BAD'F00D;
constexpr uint32_t DataStep = 0x9E37'79B1;

// STREAM.STR: data sector k starts word w with 0x44, k and w.
constexpr uint32_t MovieDataSectors = 12;
constexpr uint32_t MovieAudioSectors = 4;
constexpr uint32_t MovieStamp = 0x44;
constexpr uint8_t XaFile = 1;

static void putLittle32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

static std::vector<uint8_t> dataFile() {
    std::vector<uint8_t> bytes;
    for (uint32_t w = 0; w < DataBytes / 4; ++w)
        putLittle32(bytes, w * DataStep + DataStart);
    return bytes;
}

static DiscFile movieFile() {
    DiscFile movie{"STREAM.STR", {}};
    for (uint32_t k = 0; k < MovieDataSectors; ++k)
        for (uint32_t w = 0; w < SectorBytes / 4; ++w)
            putLittle32(movie.data, MovieStamp << 24 | k << 16 | w);
    for (uint32_t i = 0; i < MovieAudioSectors; ++i) {
        // A square wave whose half period depends on the channel, at a moderate shift.
        const auto channel = static_cast<uint8_t>(i % 2);
        movie.audio.push_back(makeXaSquareSector(XaFile, channel, 7 + 7 * channel, 8, 8));
    }
    movie.data_run = 3;
    movie.audio_run = 1;
    return movie;
}

// 32-bit FNV-1a, as cd_read.c computes it.
static uint32_t checksum(const std::vector<uint8_t>& bytes) {
    uint32_t hash = 2'166'136'261u;
    for (const uint8_t byte : bytes)
        hash = (hash ^ byte) * 16'777'619u;
    return hash;
}

static std::string checksumLine(const std::string& what, const std::vector<uint8_t>& bytes) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", checksum(bytes));
    return "checksum " + what + " " + hex + "\n";
}

// What the program prints when every sector arrives as written: with XA-ADPCM off the
// drive hands over the first 2,048 bytes after the subheader of every sector, audio ones
// included; with it on, those of the data sectors alone.
static std::string expectedLines(const DiscFile& data, const DiscFile& movie) {
    std::vector<uint8_t> as_data;
    std::string kinds;
    size_t data_done = 0, audio_done = 0;
    for (const bool audio : fileSectorKinds(movie)) {
        kinds += audio ? 'A' : 'D';
        const uint8_t* from = audio ? movie.audio[audio_done++].sound_groups.data()
                                    : movie.data.data() + SectorBytes * data_done++;
        as_data.insert(as_data.end(), from, from + SectorBytes);
    }
    return checksumLine("DATA.BIN", data.data) + "sectors STREAM.STR with XA off: " + kinds + "\n" +
           checksumLine("STREAM.STR with XA off", as_data) +
           checksumLine("STREAM.STR with XA on", movie.data);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: quillon-cd-read-disc OUT.cue PROGRAM.EXE\n", stderr);
        return 2;
    }
    const fs::path cue_path = argv[1];
    DiscFile program;
    std::string error;
    DiscContents contents;
    if (readProgramFile(argv[2], "MAIN_000.01", program, error)) {
        contents.files = {program, DiscFile{"DATA.BIN", dataFile()}, movieFile()};
        if (writeDisc(contents, cue_path, error) &&
            writeExpectedLines(cue_path, expectedLines(contents.files[1], contents.files[2]),
                               error))
            return 0;
    }
    std::fprintf(stderr, "quillon-cd-read-disc: %s\n", error.c_str());
    return 1;
}
