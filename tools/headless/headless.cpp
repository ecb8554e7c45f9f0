// quillon-headless: the machine without a window, unpaced, for tests, benchmarks and
// debugging. See the README for its command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cpu/cpu.h"
#include "cpu/machine.h"
#include "disc/boot.h"
#include "disc/boot_executable.h"
#include "disc/disc_image.h"
#include "disc/fatal_error.h"
#include "disc/host_file.h"
#include "system/frame.h"

namespace {

constexpr char Usage[] = "usage: quillon-headless (--disc PATH | --exe PATH) [--frames N] [--tty] "
                         "[--stats] [--skip-fmv]\n";

constexpr uint32_t PutcharFunctionA = 0x3C;
constexpr uint32_t PutcharFunctionB = 0x3D;
constexpr uint32_t RegisterA0 = 4;
constexpr uint32_t RegisterT1 = 9;

struct Options {
    std::string disc_path;
    std::string exe_path;
    uint64_t frames = 60;
    bool tty = false;
    bool stats = false;
    bool skip_fmv = false;
};

[[noreturn]] void usageError() {
    std::fputs(Usage, stderr);
    std::exit(2);
}

bool parseCount(const char* text, uint64_t& out) {
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return *text >= '0' && *text <= '9' && *end == '\0';
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const bool has_value = i + 1 < argc;
        if (word == "--disc" && has_value)
            options.disc_path = argv[++i];
        else if (word == "--exe" && has_value)
            options.exe_path = argv[++i];
        else if (word == "--frames" && has_value) {
            if (!parseCount(argv[++i], options.frames)) usageError();
        } else if (word == "--tty")
            options.tty = true;
        else if (word == "--stats")
            options.stats = true;
        else if (word == "--skip-fmv")
            options.skip_fmv = true;
        else
            usageError();
    }
    if (options.disc_path.empty() == options.exe_path.empty()) usageError();
    return options;
}

// The guest's console output: the BIOS character-output functions, seen at their entry.
void printGuestCharacter(uint32_t entry) {
    const uint32_t function = machine.cpu.gpr[RegisterT1];
    if ((entry == 0xA0 && function == PutcharFunctionA) ||
        (entry == 0xB0 && function == PutcharFunctionB))
        std::fputc(static_cast<int>(machine.cpu.gpr[RegisterA0] & 0xFF), stdout);
}

// --exe: the PS-X EXE file takes the place of the disc's boot executable.
void loadExecutableFile(const std::string& path) {
    const WholeFile file = readWholeHostFile(path, ExeImageCapacity + 1);
    if (file.failure != FailureKind::None)
        fatalError("Não consegui ler " + path + ": " + std::string(failureKindName(file.failure)));
    std::memcpy(exe_image.bytes, file.bytes.data(), file.bytes.size());
    exe_image.size = static_cast<uint32_t>(file.bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    const auto start = std::chrono::steady_clock::now();

    if (!options.disc_path.empty()) {
        openDiscImage(options.disc_path);
        loadBootExecutable();
    } else {
        loadExecutableFile(options.exe_path);
    }
    resetMachine();
    const uint64_t boot_instructions = bootBios();
    sideLoadExecutable(options.skip_fmv);

    if (options.tty) setKernelCallObserver(printGuestCharacter);
    uint64_t instructions = 0;
    for (uint64_t frame = 0; frame < options.frames; ++frame)
        instructions += emulateFrame();
    std::fflush(stdout);

    const double host_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options.stats) {
        const double emulated_seconds = static_cast<double>(machine.CycleCounter) / CpuClockHz;
        std::printf("frames: %llu\n", static_cast<unsigned long long>(options.frames));
        std::printf("instructions: %llu\n", static_cast<unsigned long long>(instructions));
        std::printf("cycles: %llu\n", static_cast<unsigned long long>(machine.CycleCounter));
        std::printf("boot_instructions: %llu\n",
                    static_cast<unsigned long long>(boot_instructions));
        std::printf("host_seconds: %.3f\n", host_seconds);
        std::printf("speed: %.2f\n", host_seconds > 0 ? emulated_seconds / host_seconds : 0.0);
    }
    return 0;
}
