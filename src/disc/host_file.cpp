#include "disc/host_file.h"

#include <algorithm>
#include <limits>
#include <new>

#ifdef _WIN32

#include <windows.h>

// --- Operating-system calls (Windows). ---

static_assert(sizeof(HANDLE) <= sizeof(intptr_t), "HostFile holds a HANDLE");

// Paths arrive as UTF-8; the wide API takes UTF-16. False for text that is not UTF-8 or
// that holds a NUL, which the OS would take as the end of a shorter path.
static bool widePath(std::string_view path, std::wstring& wide) {
    wide.clear();
    if (path.empty()) return true;
    if (path.find('\0') != std::string_view::npos ||
        path.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    const int size = static_cast<int>(path.size());
    const int units =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (units <= 0) return false;
    wide.resize(static_cast<size_t>(units));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(),
                                 units) == units;
}

static HANDLE handleOf(HostFile file) {
    return reinterpret_cast<HANDLE>(file.handle);
}

// Opens a regular file with CreateFileW's access and disposition; a directory is refused
// with IsDir, anything that is not a disk file with Unseekable.
static HostFileOpen openWithAccess(std::string_view path, DWORD access, DWORD disposition) {
    std::wstring wide;
    if (!widePath(path, wide)) return {{}, FailureKind::BadPathName};
    // Without backup semantics CreateFileW refuses a directory as ACCESS_DENIED, which
    // would hide it among real permission failures.
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {{}, failureKindFromWindowsError(::GetLastError())};

    FailureKind failure = FailureKind::None;
    BY_HANDLE_FILE_INFORMATION information;
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        failure = FailureKind::Unseekable; // consoles, pipes, NUL and other devices
    else if (!::GetFileInformationByHandle(handle, &information))
        failure = failureKindFromWindowsError(::GetLastError());
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        failure = FailureKind::IsDir;
    if (failure != FailureKind::None) {
        ::CloseHandle(handle);
        return {{}, failure};
    }
    return {{reinterpret_cast<intptr_t>(handle)}, FailureKind::None};
}

HostFileOpen openHostFile(std::string_view path) {
    return openWithAccess(path, GENERIC_READ, OPEN_EXISTING);
}

HostFileOpen openHostFileForUpdate(std::string_view path) {
    return openWithAccess(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
}

HostFileOpen createHostFile(std::string_view path) {
    return openWithAccess(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
}

bool removeHostFile(std::string_view path) {
    std::wstring wide;
    return widePath(path, wide) && !wide.empty() && ::DeleteFileW(wide.c_str());
}

void closeHostFile(HostFile file) {
    ::CloseHandle(handleOf(file));
}

HostFileRead readHostFileAt(HostFile file, uint64_t offset, uint8_t* buffer, size_t count) {
    // Windows offsets are signed 64-bit; no file reaches beyond the largest one.
    if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return {};
    // On a synchronous handle the OVERLAPPED only carries the offset; the call waits.
    OVERLAPPED overlapped = {};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const auto asked = static_cast<DWORD>(std::min<size_t>(count, MAXDWORD));
    DWORD got = 0;
    if (!::ReadFile(handleOf(file), buffer, asked, &got, &overlapped)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) return {}; // offset at or past the end
        return {0, failureKindFromWindowsError(error)};
    }
    return {got, FailureKind::None};
}

FailureKind writeHostFileAt(HostFile file, uint64_t offset, const uint8_t* bytes, size_t count) {
    const auto largest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (offset > largest || count > largest - offset) return FailureKind::FileTooBig;
    while (count > 0) {
        OVERLAPPED overlapped = {};
        overlapped.Offset = static_cast<DWORD>(offset);
        overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD put = 0;
        if (!::WriteFile(handleOf(file), bytes,
                         static_cast<DWORD>(std::min<size_t>(count, MAXDWORD)), &put, &overlapped))
            return failureKindFromWindowsError(::GetLastError());
        if (put == 0) return FailureKind::InputOutput; // the device takes nothing more
        bytes += put;
        offset += put;
        count -= put;
    }
    return FailureKind::None;
}

char nativePathSeparator() {
    return '\\';
}

std::FILE* openOutputFile(std::string_view path) {
    std::wstring wide;
    if (!widePath(path, wide)) return nullptr;
    return ::_wfopen(wide.c_str(), L"wb");
}

#else

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// --- Operating-system calls (POSIX). ---

static_assert(sizeof(off_t) >= 8, "disc images need 64-bit file offsets");

static FailureKind failureKindFromErrno(int error) {
    switch (error) {
    case ENOENT: return FailureKind::FileNotFound;
    case EACCES:
    case EPERM: return FailureKind::AccessDenied;
    case EISDIR: return FailureKind::IsDir;
    case ENOTDIR: return FailureKind::NotDir;
    case ENAMETOOLONG: return FailureKind::NameTooLong;
    case EINVAL:
    case EILSEQ: return FailureKind::BadPathName;
    case ELOOP: return FailureKind::SymLinkLoop;
    case EMFILE: return FailureKind::ProcessFdQuotaExceeded;
    case ENFILE: return FailureKind::SystemFdQuotaExceeded;
    case ENODEV: return FailureKind::NoDevice;
    case EFBIG:
    case EOVERFLOW: return FailureKind::FileTooBig;
    case EBUSY: return FailureKind::DeviceBusy;
    case EIO: return FailureKind::InputOutput;
    case ENOMEM:
    case ENOBUFS: return FailureKind::SystemResources;
    case EAGAIN: return FailureKind::WouldBlock;
    case ESPIPE:
    case ENXIO: return FailureKind::Unseekable;
    default: return FailureKind::Unexpected;
    }
}

// Opens a regular file with the open(2) flags; a directory is refused with IsDir.
static HostFileOpen openWithFlags(std::string_view path, int flags) {
    const std::string terminated(path);
    // The OS would silently stop at an embedded NUL and open a different file.
    if (terminated.find('\0') != std::string::npos) return {{}, FailureKind::BadPathName};
    int descriptor;
    do {
        descriptor = ::open(terminated.c_str(), flags | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return {{}, failureKindFromErrno(errno)};

    // POSIX opens a directory read-only without complaint; the first read would fail.
    struct stat status;
    FailureKind failure = FailureKind::None;
    if (::fstat(descriptor, &status) != 0)
        failure = failureKindFromErrno(errno);
    else if (S_ISDIR(status.st_mode))
        failure = FailureKind::IsDir;
    if (failure != FailureKind::None) {
        ::close(descriptor);
        return {{}, failure};
    }
    return {{descriptor}, FailureKind::None};
}

HostFileOpen openHostFile(std::string_view path) {
    return openWithFlags(path, O_RDONLY);
}

HostFileOpen openHostFileForUpdate(std::string_view path) {
    return openWithFlags(path, O_RDWR);
}

HostFileOpen createHostFile(std::string_view path) {
    return openWithFlags(path, O_RDWR | O_CREAT | O_EXCL);
}

bool removeHostFile(std::string_view path) {
    const std::string terminated(path);
    return terminated.find('\0') == std::string::npos && ::unlink(terminated.c_str()) == 0;
}

void closeHostFile(HostFile file) {
    ::close(static_cast<int>(file.handle));
}

HostFileRead readHostFileAt(HostFile file, uint64_t offset, uint8_t* buffer, size_t count) {
    // No file reaches beyond the largest offset, so reading there finds its end.
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return {};
    count = std::min<size_t>(count, std::numeric_limits<ssize_t>::max());
    ssize_t got;
    do {
        got = ::pread(static_cast<int>(file.handle), buffer, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return {0, failureKindFromErrno(errno)};
    return {static_cast<size_t>(got), FailureKind::None};
}

FailureKind writeHostFileAt(HostFile file, uint64_t offset, const uint8_t* bytes, size_t count) {
    const auto largest = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > largest || count > largest - offset) return FailureKind::FileTooBig;
    while (count > 0) {
        const ssize_t put = ::pwrite(static_cast<int>(file.handle), bytes,
                                     std::min<size_t>(count, std::numeric_limits<ssize_t>::max()),
                                     static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return failureKindFromErrno(errno);
        if (put == 0) return FailureKind::InputOutput; // the device takes nothing more
        bytes += put;
        offset += static_cast<uint64_t>(put);
        count -= static_cast<size_t>(put);
    }
    return FailureKind::None;
}

char nativePathSeparator() {
    return '/';
}

std::FILE* openOutputFile(std::string_view path) {
    const std::string terminated(path);
    if (terminated.find('\0') != std::string::npos) return nullptr;
    return std::fopen(terminated.c_str(), "wb");
}

#endif

// --- Portable part: everything below builds on every host. ---

// Win32 error codes (winerror.h), named after their ERROR_* macros. They are here, not
// taken from the header, so that the mapping also builds and is tested on other hosts.
constexpr uint32_t ErrorFileNotFound = 2;
constexpr uint32_t ErrorPathNotFound = 3;
constexpr uint32_t ErrorTooManyOpenFiles = 4;
constexpr uint32_t ErrorAccessDenied = 5;
constexpr uint32_t ErrorNotEnoughMemory = 8;
constexpr uint32_t ErrorOutOfMemory = 14;
constexpr uint32_t ErrorInvalidDrive = 15;
constexpr uint32_t ErrorBadUnit = 20;
constexpr uint32_t ErrorNotReady = 21;
constexpr uint32_t ErrorCrc = 23;
constexpr uint32_t ErrorReadFault = 30;
constexpr uint32_t ErrorGenFailure = 31;
constexpr uint32_t ErrorSharingViolation = 32;
constexpr uint32_t ErrorLockViolation = 33;
constexpr uint32_t ErrorBadNetPath = 53;
constexpr uint32_t ErrorDevNotExist = 55;
constexpr uint32_t ErrorBadNetName = 67;
constexpr uint32_t ErrorInvalidName = 123;
constexpr uint32_t ErrorBadPathName = 161;
constexpr uint32_t ErrorBusy = 170;
constexpr uint32_t ErrorFilenameExcedRange = 206;
constexpr uint32_t ErrorFileTooLarge = 223;
constexpr uint32_t ErrorDirectory = 267;
constexpr uint32_t ErrorIoDevice = 1117;
constexpr uint32_t ErrorNoSystemResources = 1450;
constexpr uint32_t ErrorWorkingSetQuota = 1453;
constexpr uint32_t ErrorCantResolveFilename = 1921;

#ifdef _WIN32
static_assert(
    ErrorFileNotFound == ERROR_FILE_NOT_FOUND && ErrorPathNotFound == ERROR_PATH_NOT_FOUND &&
    ErrorTooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES &&
    ErrorAccessDenied == ERROR_ACCESS_DENIED && ErrorNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY &&
    ErrorOutOfMemory == ERROR_OUTOFMEMORY && ErrorInvalidDrive == ERROR_INVALID_DRIVE &&
    ErrorBadUnit == ERROR_BAD_UNIT && ErrorNotReady == ERROR_NOT_READY && ErrorCrc == ERROR_CRC &&
    ErrorReadFault == ERROR_READ_FAULT && ErrorGenFailure == ERROR_GEN_FAILURE &&
    ErrorSharingViolation == ERROR_SHARING_VIOLATION &&
    ErrorLockViolation == ERROR_LOCK_VIOLATION && ErrorBadNetPath == ERROR_BAD_NETPATH &&
    ErrorDevNotExist == ERROR_DEV_NOT_EXIST && ErrorBadNetName == ERROR_BAD_NET_NAME &&
    ErrorInvalidName == ERROR_INVALID_NAME && ErrorBadPathName == ERROR_BAD_PATHNAME &&
    ErrorBusy == ERROR_BUSY && ErrorFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE &&
    ErrorFileTooLarge == ERROR_FILE_TOO_LARGE && ErrorDirectory == ERROR_DIRECTORY &&
    ErrorIoDevice == ERROR_IO_DEVICE && ErrorNoSystemResources == ERROR_NO_SYSTEM_RESOURCES &&
    ErrorWorkingSetQuota == ERROR_WORKING_SET_QUOTA &&
    ErrorCantResolveFilename == ERROR_CANT_RESOLVE_FILENAME);
#endif

FailureKind failureKindFromWindowsError(uint32_t error) {
    switch (error) {
    case ErrorFileNotFound:
    case ErrorPathNotFound:
    case ErrorInvalidDrive:
    case ErrorBadNetPath:
    case ErrorBadNetName: return FailureKind::FileNotFound;
    case ErrorAccessDenied: return FailureKind::AccessDenied;
    case ErrorInvalidName:
    case ErrorBadPathName:
    case ErrorDirectory: return FailureKind::BadPathName;
    case ErrorFilenameExcedRange: return FailureKind::NameTooLong;
    case ErrorCantResolveFilename: return FailureKind::SymLinkLoop;
    case ErrorTooManyOpenFiles: return FailureKind::ProcessFdQuotaExceeded;
    case ErrorNotReady:
    case ErrorDevNotExist:
    case ErrorBadUnit: return FailureKind::NoDevice;
    case ErrorFileTooLarge: return FailureKind::FileTooBig;
    case ErrorSharingViolation:
    case ErrorLockViolation:
    case ErrorBusy: return FailureKind::DeviceBusy;
    case ErrorCrc:
    case ErrorIoDevice:
    case ErrorReadFault:
    case ErrorGenFailure: return FailureKind::InputOutput;
    case ErrorNotEnoughMemory:
    case ErrorOutOfMemory:
    case ErrorNoSystemResources:
    case ErrorWorkingSetQuota: return FailureKind::SystemResources;
    default: return FailureKind::Unexpected;
    }
}

std::string_view failureKindName(FailureKind kind) {
    switch (kind) {
    case FailureKind::None: return "";
    case FailureKind::FileNotFound: return "FileNotFound";
    case FailureKind::AccessDenied: return "AccessDenied";
    case FailureKind::IsDir: return "IsDir";
    case FailureKind::NotDir: return "NotDir";
    case FailureKind::NameTooLong: return "NameTooLong";
    case FailureKind::BadPathName: return "BadPathName";
    case FailureKind::SymLinkLoop: return "SymLinkLoop";
    case FailureKind::ProcessFdQuotaExceeded: return "ProcessFdQuotaExceeded";
    case FailureKind::SystemFdQuotaExceeded: return "SystemFdQuotaExceeded";
    case FailureKind::NoDevice: return "NoDevice";
    case FailureKind::FileTooBig: return "FileTooBig";
    case FailureKind::DeviceBusy: return "DeviceBusy";
    case FailureKind::InputOutput: return "InputOutput";
    case FailureKind::SystemResources: return "SystemResources";
    case FailureKind::WouldBlock: return "WouldBlock";
    case FailureKind::Unseekable: return "Unseekable";
    case FailureKind::Unexpected: return "Unexpected";
    case FailureKind::StreamTooLong: return "StreamTooLong";
    case FailureKind::CueWithoutFile: return "CueWithoutFile";
    case FailureKind::OutOfMemory: return "OutOfMemory";
    case FailureKind::WrongCardSize: return "WrongCardSize";
    }
    return "Unexpected";
}

WholeFile readWholeHostFile(std::string_view path, size_t limit) {
    const HostFileOpen opened = openHostFile(path);
    if (opened.failure != FailureKind::None) return {{}, opened.failure};

    WholeFile result;
    try {
        result.bytes.resize(limit);
    } catch (const std::bad_alloc&) {
        closeHostFile(opened.file);
        return {{}, FailureKind::OutOfMemory};
    }
    size_t done = 0;
    while (done < limit) {
        const HostFileRead read =
            readHostFileAt(opened.file, done,
                           reinterpret_cast<uint8_t*>(result.bytes.data()) + done, limit - done);
        if (read.failure != FailureKind::None) result.failure = read.failure;
        if (read.failure != FailureKind::None || read.bytes == 0) break;
        done += read.bytes;
    }
    closeHostFile(opened.file);
    if (result.failure == FailureKind::None && done == limit)
        result.failure = FailureKind::StreamTooLong;
    result.bytes.resize(done);
    if (result.failure != FailureKind::None) result.bytes.clear();
    return result;
}
