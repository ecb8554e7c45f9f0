#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Builds disc images the way the game's disc is laid out: raw 2,352-byte Mode 2 Form 1
// sectors holding an ISO9660 file system with the files in its root directory. Tests and
// demos make their discs with it; a few knobs build the malformed discs tests need.

// Where the root directory's first sector goes: after the system area, the volume
// descriptors (16, 17) and the two path tables (18, 19).
constexpr uint32_t DiscRootDirectoryLba = 20;

struct DiscFile {
    std::string name; // written into the directory record exactly as given
    std::vector<uint8_t> data;
    bool version_suffix = true;    // ";1" after the name
    uint32_t directory_sector = 0; // the root-directory sector its record goes to, at least
};

struct DiscContents {
    std::vector<DiscFile> files; // in directory order, after "." and ".."
    // The standard identifier of the volume descriptors (5 bytes; "CD001" on a real disc).
    std::string standard_identifier = "CD001";
    // The root directory's recorded data length; by default the sectors its records take.
    std::optional<uint32_t> root_directory_length;
    // The BIN's length in bytes, when it is to be cut short (or padded with zeros).
    std::optional<uint64_t> bin_length;
};

// The sectors of the whole disc, ready to be written as the BIN file.
std::vector<uint8_t> buildDiscImage(const DiscContents& contents);

// A CUE sheet naming one BIN file as track 1.
std::string cueSheetFor(std::string_view bin_file_name);

// Writes the BIN next to cue_path (same name, extension ".bin") and the CUE sheet naming
// it. False with a description of the problem when a file cannot be written.
bool writeDisc(const DiscContents& contents, const std::filesystem::path& cue_path,
               std::string& error);
