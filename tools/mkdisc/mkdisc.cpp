// quillon-mkdisc: writes a disc image (CUE sheet and BIN) holding the given files in the
// root directory of its ISO9660 file system.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "disc_builder.h"

namespace fs = std::filesystem;

// Turns the command line into a DiscContents, holding an optional root directory length, the CUE
// path, and then the inputs in the order given, and passes it to writeDisc. A malformed command
// line returns status 2, while an unreadable input or a failed write returns status 1.
static const char* const Usage =
    "usage: quillon-mkdisc [--root-length BYTES] OUT.cue INPUT...\n"
    "  INPUT is a file (named on the disc as it is named here), PATH=NAME to give it\n"
    "  another name, or a directory (each regular file in it, in name order).\n"
    "  Writes OUT.cue and OUT.bin; every name gets the version suffix \";1\".\n";

static bool addFile(const fs::path& path, const std::string& name, DiscContents& contents) {
    DiscFile file{name, {}};
    if (!readWholeFile(path, file.data)) {
        std::fprintf(stderr, "quillon-mkdisc: cannot read %s\n", path.string().c_str());
        return false;
    }
    contents.files.push_back(std::move(file));
    return true;
}

// PATH=NAME splits at the first '=', so any later '=' stays in the name. Otherwise, a path that is
// not a directory, or cannot be checked, is read as a file named by its last component.
static bool addInput(const std::string& input, DiscContents& contents) {
    const size_t equals = input.find('=');
    if (equals != std::string::npos)
        return addFile(input.substr(0, equals), input.substr(equals + 1), contents);
    std::error_code error;
    if (!fs::is_directory(input, error))
        return addFile(input, fs::path(input).filename().string(), contents);
    std::vector<fs::path> paths;
    // Only regular files at the top level are added, sorted so their order on the disc does not
    // depend on iteration order; an error opening the directory leaves the loop empty and makes
    // the result false.
    for (const fs::directory_entry& entry : fs::directory_iterator(input, error))
        if (entry.is_regular_file()) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths)
        if (!addFile(path, path.filename().string(), contents)) return false;
    return !error;
}

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    DiscContents contents;
    size_t i = 0;
    bool usable = true;
    // The option needs a value after it, and from_chars must consume all of it, so a value such as
    // "12k" or "-1" is refused.
    if (arguments.size() > 1 && arguments[0] == "--root-length") {
        const std::string& length = arguments[1];
        uint32_t bytes = 0;
        const auto parsed = std::from_chars(length.data(), length.data() + length.size(), bytes);
        usable = parsed.ec == std::errc() && parsed.ptr == length.data() + length.size();
        contents.root_directory_length = bytes;
        i = 2;
    }
    // At least OUT.cue and one INPUT must remain after the option.
    if (!usable || arguments.size() < i + 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const fs::path cue_path = arguments[i];
    // Inputs are added in command-line order; the first that cannot be read stops with status 1
    // before writeDisc runs.
    for (++i; i < arguments.size(); ++i)
        if (!addInput(arguments[i], contents)) return 1;

    std::string error;
    if (!writeDisc(contents, cue_path, error)) {
        std::fprintf(stderr, "quillon-mkdisc: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
