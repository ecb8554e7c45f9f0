// quillon-xa-play-disc: writes the disc of the xa_play guest test.
//
//     quillon-xa-play-disc OUT.cue PROGRAM.EXE
//
// writes OUT.cue and OUT.bin. The disc holds the program as MAIN_000.01 and MUSIC.XA, a
// music file of CD-XA audio sectors only (file 1, 37,800 Hz stereo), its channels 0-3
// taking turns sector by sector as a game's music file interleaves its songs. At single
// speed one channel gives 18.75 sectors a second, just what 44,100 Hz playback takes.
//
// Channel 0 is a square wave of 28 source samples a period (1,350 Hz), left louder than
// right; channels 1-3 are squares of 14 samples a period, which the program's filter must
// keep out of the mix.

#include <cstdio>

#include "disc_builder.h"

constexpr uint8_t XaFile = 1;
constexpr uint32_t Channels = 4;
constexpr uint32_t SectorsPerChannel = 12;
constexpr uint8_t LeftShift = 3;  // nibble 7 decodes to 7 x 4,096 / 8 = 3,584
constexpr uint8_t RightShift = 4; // and to 1,792

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: quillon-xa-play-disc OUT.cue PROGRAM.EXE\n", stderr);
        return 2;
    }
    DiscFile program;
    std::string error;
    if (!readProgramFile(argv[2], "MAIN_000.01", program, error)) {
        std::fprintf(stderr, "quillon-xa-play-disc: %s\n", error.c_str());
        return 1;
    }
    DiscFile music{"MUSIC.XA", {}};
    for (uint32_t i = 0; i < Channels * SectorsPerChannel; ++i) {
        const auto channel = static_cast<uint8_t>(i % Channels);
        music.audio.push_back(
            makeXaSquareSector(XaFile, channel, channel == 0 ? 14 : 7, LeftShift, RightShift));
    }

    DiscContents contents;
    contents.files = {program, music};
    if (!writeDisc(contents, argv[1], error)) {
        std::fprintf(stderr, "quillon-xa-play-disc: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
