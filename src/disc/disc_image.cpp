#include "disc/disc_image.h"

#include <new>

#include "cdrom/cdrom.h"
#include "disc/ascii.h"
#include "disc/fatal_error.h"
#include "disc/host_file.h"

// The one open BIN file. It lives outside Machine: a reset does not touch it.
struct DiscImage {
    HostFile file;
    bool open = false;
};
static DiscImage disc_image;

// A usable sheet is at most 65,535 bytes: reading 65,536 means it is too long.
constexpr size_t CueSheetLimit = 65'536;

static bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

static std::string_view trimSpacesAndTabs(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

static std::optional<std::string_view> fileLineName(std::string_view line) {
    // No word boundary after the keyword: "FILENAME ..." counts as well.
    if (line.size() < 4 || !equalsIgnoringAsciiCase(line.substr(0, 4), "FILE")) return {};
    const size_t first = line.find('"');
    const size_t last = line.rfind('"');
    if (first == std::string_view::npos || last - first < 2) return {};
    return line.substr(first + 1, last - first - 1);
}

bool isCueSheetPath(std::string_view path) {
    return path.size() >= 4 && equalsIgnoringAsciiCase(path.substr(path.size() - 4), ".cue");
}

std::optional<std::string_view> cueDataFileName(std::string_view sheet) {
    size_t start = 0;
    while (start < sheet.size()) {
        size_t end = sheet.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = sheet.size();
        if (const auto name = fileLineName(trimSpacesAndTabs(sheet.substr(start, end - start))))
            return name;
        start = end + 1;
    }
    return {};
}

// The length of the root that starts the path: "/", "\", or a drive such as "C:\".
static size_t pathRootLength(std::string_view path) {
    if (!path.empty() && isPathSeparator(path[0])) return 1;
    const bool drive = path.size() >= 3 && asciiLower(path[0]) >= 'a' &&
                       asciiLower(path[0]) <= 'z' && path[1] == ':' && isPathSeparator(path[2]);
    return drive ? 3 : 0;
}

std::string_view pathDirectory(std::string_view path) {
    const size_t root = pathRootLength(path);
    size_t end = path.size();
    while (end > root && isPathSeparator(path[end - 1]))
        --end; // trailing separators
    while (end > root && !isPathSeparator(path[end - 1]))
        --end; // the last component
    while (end > root && isPathSeparator(path[end - 1]))
        --end; // the separators before it
    if (end == 0) return ".";
    return path.substr(0, end);
}

std::string joinPath(std::string_view directory, std::string_view name, char native_separator) {
    const bool directory_ends = !directory.empty() && isPathSeparator(directory.back());
    const bool name_begins = !name.empty() && isPathSeparator(name.front());
    std::string joined(directory);
    if (directory_ends && name_begins) name.remove_prefix(1);
    if (!directory_ends && !name_begins) joined += native_separator;
    joined += name;
    return joined;
}

struct BinPath {
    std::string path;
    FailureKind failure = FailureKind::None;
};

static BinPath binPathFromCueSheet(std::string_view cue_path) {
    try {
        const WholeFile sheet = readWholeHostFile(cue_path, CueSheetLimit);
        if (sheet.failure != FailureKind::None) return {{}, sheet.failure};
        const std::optional<std::string_view> name = cueDataFileName(sheet.bytes);
        if (!name) return {{}, FailureKind::CueWithoutFile};
        return {joinPath(pathDirectory(cue_path), *name, nativePathSeparator())};
    } catch (const std::bad_alloc&) {
        return {{}, FailureKind::OutOfMemory};
    }
}

void openDiscImage(std::string_view path) {
    std::string bin_path(path);
    if (isCueSheetPath(path)) {
        BinPath found = binPathFromCueSheet(path);
        if (found.failure != FailureKind::None)
            fatalError("Não consegui ler " + std::string(path) + ": " +
                       std::string(failureKindName(found.failure)));
        bin_path = std::move(found.path);
    }
    // The length is not looked at: a short or empty file opens and its reads fail.
    const HostFileOpen opened = openHostFile(bin_path);
    if (opened.failure != FailureKind::None)
        fatalError("Não consegui abrir " + bin_path + ": " +
                   std::string(failureKindName(opened.failure)));
    closeDiscImage();
    disc_image = {opened.file, true};
}

void closeDiscImage() {
    if (disc_image.open) closeHostFile(disc_image.file);
    disc_image = {};
}

bool readDiscSector(uint32_t lba, uint8_t* buffer) {
    if (!disc_image.open) return false;
    const uint64_t start = uint64_t{lba} * RawSectorSize;
    size_t done = 0;
    while (done < RawSectorSize) {
        const HostFileRead read =
            readHostFileAt(disc_image.file, start + done, buffer + done, RawSectorSize - done);
        if (read.failure != FailureKind::None || read.bytes == 0) return false;
        done += read.bytes;
    }
    return true;
}
