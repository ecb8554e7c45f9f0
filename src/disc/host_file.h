#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Why a start-up file operation failed. The user sees the name of the kind, so the
// enumerators are spelled as they are shown.
enum class FailureKind : uint8_t {
    None,
    // The host file layer's kinds.
    FileNotFound,
    AccessDenied,
    IsDir,
    NotDir,
    NameTooLong,
    BadPathName,
    SymLinkLoop,
    ProcessFdQuotaExceeded,
    SystemFdQuotaExceeded,
    NoDevice,
    FileTooBig,
    DeviceBusy,
    InputOutput,
    SystemResources,
    WouldBlock,
    Unseekable,
    Unexpected,
    // The program's own kinds.
    StreamTooLong,
    CueWithoutFile,
    OutOfMemory,
    WrongCardSize,
    NoSpaceLeft,
    // Save states that the program refuses.
    NotASaveState,
    OtherVersion,
    OtherMachineSize,
    OtherBuild,
    TruncatedState,
    DamagedState,
};

// The PascalCase name shown in fatal messages ("" for None).
std::string_view failureKindName(FailureKind kind);

// The kind of a Win32 error code as GetLastError() returns it; built on every host.
FailureKind failureKindFromWindowsError(uint32_t error);

// An open host file. The handle is the operating system's own: a descriptor
// on POSIX, a HANDLE on Windows.
struct HostFile {
    intptr_t handle = -1;
};

struct HostFileOpen {
    HostFile file;
    FailureKind failure = FailureKind::None;
};

struct HostFileRead {
    size_t bytes = 0; // 0 with no failure: end of file
    FailureKind failure = FailureKind::None;
};

// Opens a regular file read-only; the path is UTF-8, a relative one is taken relative to
// the current directory. A directory is refused with IsDir.
HostFileOpen openHostFile(std::string_view path);
// Opens an existing regular file for reading and writing; otherwise as openHostFile.
HostFileOpen openHostFileForUpdate(std::string_view path);
// Creates a new empty file for reading and writing; an existing file is left alone and
// refused.
HostFileOpen createHostFile(std::string_view path);
void closeHostFile(HostFile file);
// Deletes the file at the path; false when it cannot.
bool removeHostFile(std::string_view path);

// Reads up to count bytes at the byte offset, whatever the file position (POSIX leaves it
// alone; Windows moves it, and nothing reads from it). May return fewer bytes than asked
// even before the end of the file. Never allocates.
HostFileRead readHostFileAt(HostFile file, uint64_t offset, uint8_t* buffer, size_t count);

// Writes all count bytes at the byte offset of a file opened for update, whatever the file
// position. Never allocates.
FailureKind writeHostFileAt(HostFile file, uint64_t offset, const uint8_t* bytes, size_t count);

// The separator the host puts between path components ('/', or '\' on Windows).
char nativePathSeparator();

// Writes count bytes as the whole new content of the file at the UTF-8 path: into a
// temporary file beside it (the path + ".tmp"), flushed to the disk, then renamed over the
// old file. On failure the old file is left as it was and the temporary file removed.
FailureKind replaceHostFile(std::string_view path, const uint8_t* bytes, size_t count);

// Creates or truncates the file at the UTF-8 path for binary writing; null on failure.
std::FILE* openOutputFile(std::string_view path);

struct WholeFile {
    std::string bytes;
    FailureKind failure = FailureKind::None;
};

// Reads the whole file at path. Reaching limit bytes is StreamTooLong, even when the
// file ends exactly there; a file that cannot be held in memory is OutOfMemory.
WholeFile readWholeHostFile(std::string_view path, size_t limit);
