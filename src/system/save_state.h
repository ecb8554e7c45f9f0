#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/machine.h"
#include "disc/host_file.h"

// A save state: this header, then the Machine record's bytes as they lie in memory. Only
// the build that wrote a state takes it back, so the record needs no encoding of its own.
struct SaveStateHeader {
    char magic[8];
    uint32_t version;
    uint32_t machine_size;
    uint64_t build;    // saveStateBuild() of the program that wrote it
    uint64_t checksum; // FNV-1a 64 of the record's bytes
};
constexpr char SaveStateMagic[8] = {'Q', 'U', 'I', 'L', 'L', 'O', 'N', 'S'};
// Raised whenever the file's layout or the meaning of what it holds changes.
constexpr uint32_t SaveStateVersion = 1;
constexpr size_t SaveStateBytes = sizeof(SaveStateHeader) + sizeof(Machine);

// Our BIOS image and the source of the machine's records: a state made by a build where
// either differs is refused, even when the record's size happens to agree.
uint64_t saveStateBuild();

// The machine as a state, header first.
std::vector<uint8_t> captureState();

// Takes the state over the machine, or refuses it with the reason and leaves the machine
// untouched. What the host links into the record stays this process's own (the disc's
// sector reader, the pads' input), and decoded code is dropped.
FailureKind restoreState(const uint8_t* bytes, size_t count);

// Saving writes a temporary file beside the path and renames it over the old state, so a
// crash leaves the old state or the new one, never a part.
FailureKind saveStateFile(std::string_view path);
FailureKind loadStateFile(std::string_view path);

// The user's messages for a failed save or load.
std::string saveStateMessage(std::string_view path, FailureKind failure);
std::string loadStateMessage(std::string_view path, FailureKind failure);

// The desktop program's one state per disc: the disc file's name without its extension,
// made safe as a file name on every host, then ".state".
std::string stateFileName(std::string_view disc_path);
