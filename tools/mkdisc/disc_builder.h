#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Builds disc images the way the game's disc is laid out: raw 2,352-byte Mode 2 Form 1
// sectors holding an ISO9660 file system with files in its root directory and in
// directories below it, and CD-XA audio in Mode 2 Form 2 sectors interleaved with a file's
// data. Tests and demos make their discs with it; a few knobs build the malformed discs
// tests need.

// Where the root directory's first sector goes: after the system area, the volume
// descriptors (16, 17) and the two path tables (18, 19).
constexpr uint32_t DiscRootDirectoryLba = 20;

// CD-XA ADPCM audio: a Form 2 sector carries 18 sound groups of 128 bytes from byte 24;
// a 4-bit group holds 8 sound units of 28 samples.
constexpr uint32_t XaSoundGroupSize = 128;
constexpr uint32_t XaSoundGroupsPerSector = 18;
constexpr uint32_t XaSoundUnitsPerGroup = 8;
constexpr uint32_t XaSamplesPerUnit = 28;

// One 4-bit sound unit: its shift (0-12), its prediction filter (0-3) and its 28 sample
// nibbles (only the low four bits of each are used).
struct XaSoundUnit {
    uint8_t shift = 0;
    uint8_t filter = 0;
    std::array<uint8_t, XaSamplesPerUnit> nibbles{};
};

using XaSoundGroup = std::array<uint8_t, XaSoundGroupSize>;

// The bytes of a 4-bit sound group: 16 header bytes (the units' parameter bytes, filter in
// bits 4-5 and shift in bits 0-3, at 4 + unit, with units 0-3 repeated before them and units
// 4-7 after them), then 112 data bytes in which sample j of unit u is the low (even u) or
// high (odd u) nibble of byte 4j + u/2. In stereo even units are left, odd units right.
XaSoundGroup makeXaSoundGroup(const std::array<XaSoundUnit, XaSoundUnitsPerGroup>& units);

// One Mode 2 Form 2 sector of CD-XA audio.
struct XaAudioSector {
    uint8_t file_number = 1;
    uint8_t channel_number = 0;
    bool stereo = true;
    bool half_rate = false; // 18,900 Hz rather than 37,800 Hz
    bool eight_bit = false; // 8-bit samples rather than 4-bit
    // The raw sound groups, up to 18 x 128 bytes; whatever is not given is zero.
    std::vector<uint8_t> sound_groups;
};

// A stereo 37,800 Hz sector of a square wave in every sound group: nibbles +7 and -7
// alternating every half_period samples, left units at left_shift, right at right_shift.
XaAudioSector makeXaSquareSector(uint8_t file_number, uint8_t channel_number, uint32_t half_period,
                                 uint8_t left_shift, uint8_t right_shift);

// Writes the raw 2,352-byte sector at lba: sync, header, the subheader (file, channel,
// submode real-time + Form 2 + audio, coding information) twice, the sound groups, then
// zeros. The last sector of a file also carries the end-of-record and end-of-file bits.
void putXaAudioSector(uint8_t* raw, uint32_t lba, const XaAudioSector& sector,
                      bool last_of_file = false);

struct DiscFile {
    std::string name; // written into the directory record exactly as given
    std::vector<uint8_t> data;
    bool version_suffix = true;    // ";1" after the name
    uint32_t directory_sector = 0; // the root-directory sector its record goes to, at least
    // Audio sectors interleaved with the data sectors, as in a movie or music file: runs of
    // `data_run` data sectors and `audio_run` audio sectors take turns, data first (a run of
    // 0 counts as 1); when one kind runs out the rest of the other follows. A file with
    // audio is recorded in the directory as all its sectors x 2,048 bytes.
    std::vector<XaAudioSector> audio = {};
    uint32_t data_run = 1;
    uint32_t audio_run = 1;
};

// A directory one level below the root, recorded in the root after its files. Its own
// records (".", "..", then its files) take whole sectors after the root directory's.
struct DiscDirectory {
    std::string name;
    std::vector<DiscFile> files;
};

struct DiscContents {
    std::vector<DiscFile> files; // in directory order, after "." and ".."
    std::vector<DiscDirectory> directories;
    // The standard identifier of the volume descriptors (5 bytes; "CD001" on a real disc).
    std::string standard_identifier = "CD001";
    // The root directory's recorded data length; by default the sectors its records take.
    std::optional<uint32_t> root_directory_length;
    // The BIN's length in bytes, when it is to be cut short (or padded with zeros).
    std::optional<uint64_t> bin_length;
};

// The sectors of the whole disc, ready to be written as the BIN file.
std::vector<uint8_t> buildDiscImage(const DiscContents& contents);

// The file's sectors in disc order: true for an audio sector, false for a data sector.
std::vector<bool> fileSectorKinds(const DiscFile& file);

// A CUE sheet naming one BIN file as track 1.
std::string cueSheetFor(std::string_view bin_file_name);

// The whole file at path; false when it cannot be opened or read.
bool readWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

// A test disc's program: the executable at path as MAIN_000.01 (or another name); false
// with a description when it cannot be read or is empty.
bool readProgramFile(const std::filesystem::path& path, const std::string& name, DiscFile& file,
                     std::string& error);

// Writes the lines a test program must print from its disc next to the disc, as cue_path
// with the extension ".expected"; false with a description when it cannot be written.
bool writeExpectedLines(const std::filesystem::path& cue_path, const std::string& lines,
                        std::string& error);

// Writes the BIN next to cue_path (same name, extension ".bin") and the CUE sheet naming
// it. False with a description of the problem when a file cannot be written.
bool writeDisc(const DiscContents& contents, const std::filesystem::path& cue_path,
               std::string& error);
