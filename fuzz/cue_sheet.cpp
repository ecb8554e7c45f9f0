// The CUE sheet and the BIN path: the input's first line is the sheet's own path, the rest
// is the sheet. The path rules must keep every piece inside what they were given; then the
// whole open runs through a sheet file with these bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cdrom/cdrom.h"
#include "disc/disc_image.h"
#include "fuzz_machine.h"

namespace {

bool inside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void check(bool holds) {
    if (!holds) std::abort();
}

std::string sheetPath() {
    static const std::string path = [] {
        char directory[] = "/tmp/quillon-fuzz-cue-XXXXXX";
        check(mkdtemp(directory) != nullptr);
        return std::string(directory) + "/disc.cue";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view path = input.substr(0, newline);
    const std::string_view sheet =
        newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

    isCueSheetPath(path);
    const std::string_view directory = pathDirectory(path);
    check(directory == "." || (inside(directory, path) && directory.data() == path.data()));
    if (const auto name = cueDataFileName(sheet)) {
        check(inside(*name, sheet));
        check(name->find_first_of("\r\n") == std::string_view::npos);
        for (const char separator : {'/', '\\'}) {
            const std::string joined = joinPath(directory, *name, separator);
            check(joined.size() + 1 >= directory.size() + name->size());
            check(joined.size() <= directory.size() + name->size() + 1);
        }
    }

    // The whole start-up path through a real sheet file, BIN relative to it.
    const std::string cue = sheetPath();
    if (std::FILE* file = std::fopen(cue.c_str(), "wb")) {
        std::fwrite(sheet.data(), 1, sheet.size(), file);
        std::fclose(file);
        try {
            openDiscImage(cue);
            uint8_t sector[RawSectorSize];
            readDiscSector(16, sector);
        } catch (const FatalErrorRaised&) {}
        closeDiscImage();
    }
    return 0;
}
