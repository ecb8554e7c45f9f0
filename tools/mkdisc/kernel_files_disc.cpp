// quillon-kernel-files-disc: writes the disc of the kernel_files guest test, and the
// directory listing that the program must print from it.
//
//     quillon-kernel-files-disc OUT.cue PROGRAM.EXE CHILD.EXE
//
// writes OUT.cue, OUT.bin and OUT.expected. The disc holds the program as MAIN_000.01, the
// second executable as CHILD.EXE, TWO.DAT (two sectors, the second one short), ONE.TXT and
// the directory DATA with INNER.DAT; the data files hold byte patterns that
// kernel_files.c computes too.

#include <cstdio>
#include <string>
#include <vector>

#include "disc_builder.h"

namespace fs = std::filesystem;

// Byte i of a data file: (i x 13 + i / 256 + seed) mod 256, as kernel_files.c checks it.
static DiscFile patternFile(const std::string& name, uint32_t size, uint8_t seed) {
    DiscFile file{name, std::vector<uint8_t>(size)};
    for (uint32_t i = 0; i < size; ++i)
        file.data[i] = static_cast<uint8_t>(i * 13 + (i >> 8) + seed);
    return file;
}

// firstfile("cdrom:\*") and nextfile list the root in directory order: the files with
// their version, then the directory, whose size is its one sector.
static std::string expectedListing(const DiscContents& contents) {
    std::string lines;
    for (const DiscFile& file : contents.files)
        lines += "entry " + file.name + ";1 " + std::to_string(file.data.size()) + "\n";
    for (const DiscDirectory& directory : contents.directories)
        lines += "entry " + directory.name + " 2048\n";
    return lines;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: quillon-kernel-files-disc OUT.cue PROGRAM.EXE CHILD.EXE\n", stderr);
        return 2;
    }
    const fs::path cue_path = argv[1];
    DiscContents contents;
    DiscFile program, child;
    std::string error;
    if (readProgramFile(argv[2], "MAIN_000.01", program, error) &&
        readProgramFile(argv[3], "CHILD.EXE", child, error)) {
        contents.files = {child, program, patternFile("ONE.TXT", 10, 3),
                          patternFile("TWO.DAT", 3000, 1)};
        contents.directories = {DiscDirectory{"DATA", {patternFile("INNER.DAT", 100, 2)}}};
        if (writeDisc(contents, cue_path, error) &&
            writeExpectedLines(cue_path, expectedListing(contents), error))
            return 0;
    }
    std::fprintf(stderr, "quillon-kernel-files-disc: %s\n", error.c_str());
    return 1;
}
