#include "disc/host_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// --- Operating-system calls (POSIX). Everything below this section is portable. ---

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

HostFileOpen openHostFile(std::string_view path) {
    const std::string terminated(path);
    // The OS would silently stop at an embedded NUL and open a different file.
    if (terminated.find('\0') != std::string::npos) return {{}, FailureKind::BadPathName};
    int descriptor;
    do {
        descriptor = ::open(terminated.c_str(), O_RDONLY | O_CLOEXEC);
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

char nativePathSeparator() {
    return '/';
}

// --- Portable part. ---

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
