// quillon-headless: the machine without a window, unpaced, for tests, benchmarks and
// debugging. See the README for its command line.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "cpu/machine.h"
#include "disc/boot.h"
#include "disc/boot_executable.h"
#include "disc/disc_image.h"
#include "disc/fatal_error.h"
#include "disc/fnv1a.h"
#include "disc/host_file.h"
#include "disc/memory_card_image.h"
#include "host/audio_ring.h"
#include "host/output_image.h"
#include "png_writer.h"
#include "system/frame.h"
#include "system/save_state.h"
#include "wav_writer.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

namespace {

// Printed by usageError on every command-line error; parseOptions is where each option is actually
// recognised, so the two must be changed together.
constexpr char Usage[] =
    "usage: quillon-headless (--disc PATH | --exe PATH) [--frames N] [--tty] [--trace-kernel]\n"
    "                        [--stats] [--screenshot OUT.png] [--vram OUT.png]\n"
    "                        [--wav OUT.wav] [--pad SCRIPT] [--skip-fmv]\n"
    "                        [--memory-card PATH] [--load-state IN] [--save-state OUT]\n";

// Function numbers compared against t1 at the 0xA0 and 0xB0 entries in printGuestCharacter.
constexpr uint32_t PutcharFunctionA = 0x3C;
constexpr uint32_t PutcharFunctionB = 0x3D;
// Indexes into machine.cpu.gpr; a1 to a3 are read as RegisterA0 + 1 to + 3 in traceKernelCall.
constexpr uint32_t RegisterA0 = 4;
constexpr uint32_t RegisterT1 = 9;
constexpr uint32_t RegisterRa = 31;
// The kernel's code and data in low RAM end here; 0xDF80 up belongs to the program.
constexpr uint32_t KernelCodeEnd = 0xDF80;
// Passed to readWholeHostFile as the read limit for a pad script.
constexpr size_t PadScriptLimit = 1 << 20;

// From its frame on, port 1 holds these buttons (active high).
struct PadScriptLine {
    uint64_t frame;
    uint16_t buttons;
};

// Filled only by parseOptions, after which exactly one of disc_path and exe_path is non-empty; an
// empty path means that input or output is not used.
struct Options {
    std::string disc_path;
    std::string exe_path;
    std::string memory_card_path;
    std::string screenshot_path;
    std::string vram_path;
    std::string wav_path;
    std::string load_state_path;
    std::string save_state_path;
    std::vector<PadScriptLine> pad_script;
    // Number of frames emulated when --frames is absent.
    uint64_t frames = 60;
    bool tty = false;
    bool trace_kernel = false;
    bool stats = false;
    bool skip_fmv = false;
};

OutputImage picture;
uint8_t vram_rgba[VramWidth * VramHeight * 4];

// Exit status 2 marks command-line mistakes; failures while writing results exit with 1.
[[noreturn]] void usageError(std::string_view why = {}) {
    if (!why.empty()) std::fprintf(stderr, "quillon-headless: %.*s\n", int(why.size()), why.data());
    std::fputs(Usage, stderr);
    std::exit(2);
}

// strtoull alone would skip leading spaces and take a sign, so the first character must be a hex
// digit and the whole text must be consumed: in base 10 "12x" stops at 'x' and fails, "-1" fails
// the first check. out is written even on failure.
bool parseNumber(std::string_view text, int base, uint64_t& out) {
    if (text.empty()) return false;
    const std::string terminated(text);
    char* end = nullptr;
    out = std::strtoull(terminated.c_str(), &end, base);
    return std::isxdigit(static_cast<unsigned char>(terminated[0])) && *end == '\0';
}

// Lines "FRAME BUTTONS": a decimal frame number and the hexadecimal button set.
std::vector<PadScriptLine> readPadScript(const std::string& path) {
    const WholeFile file = readWholeHostFile(path, PadScriptLimit);
    if (file.failure != FailureKind::None)
        usageError("cannot read pad script " + path + ": " +
                   std::string(failureKindName(file.failure)));
    std::vector<PadScriptLine> lines;
    std::string_view rest = file.bytes;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline is still read: npos leaves the remainder empty.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        uint64_t frame = 0;
        uint64_t buttons = 0;
        // Trailing spaces were stripped, so when a space exists a non-space follows it and
        // find_first_not_of cannot return npos. Example "120 0008": frame 120, buttons 0x0008;
        // values above 0xFFFF are refused since the port holds 16 bits.
        if (space == std::string_view::npos || !parseNumber(line.substr(0, space), 10, frame) ||
            !parseNumber(line.substr(line.find_first_not_of(' ', space)), 16, buttons) ||
            buttons > 0xFFFF)
            usageError("bad pad script line: " + std::string(line));
        lines.push_back({frame, static_cast<uint16_t>(buttons)});
    }
    // Stable sorting keeps file order among equal frames, so when two lines share a frame the
    // later one wins in scriptedButtons.
    std::stable_sort(
        lines.begin(), lines.end(),
        [](const PadScriptLine& a, const PadScriptLine& b) { return a.frame < b.frame; });
    return lines;
}

// The command line as UTF-8 words. On Windows the C runtime hands main the words in the
// ANSI code page, which loses any character outside it; the UTF-16 command line keeps them.
std::vector<std::string> commandLineWords(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    // If CommandLineToArgvW fails, argv is used instead; a word whose conversion yields no bytes
    // stays empty.
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        std::vector<std::string> words(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int units = static_cast<int>(std::wcslen(wide[i]));
            const int bytes =
                ::WideCharToMultiByte(CP_UTF8, 0, wide[i], units, nullptr, 0, nullptr, nullptr);
            if (bytes <= 0) continue;
            words[i].resize(static_cast<size_t>(bytes));
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], units, words[i].data(), bytes, nullptr,
                                  nullptr);
        }
        ::LocalFree(wide);
        return words;
    }
#endif
    // Elsewhere the argv bytes are taken as they are.
    return {argv, argv + argc};
}

Options parseOptions(const std::vector<std::string>& words) {
    Options options;
    // Word 0 is the program name. An option that needs a value but comes last fails has_value and
    // reaches usageError; a repeated option replaces the earlier value, and --pad reads its file
    // at once, so script errors appear during parsing.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        const bool has_value = i + 1 < words.size();
        if (word == "--disc" && has_value) {
            options.disc_path = words[++i];
        } else if (word == "--exe" && has_value) {
            options.exe_path = words[++i];
        } else if (word == "--frames" && has_value) {
            if (!parseNumber(words[++i], 10, options.frames)) usageError("bad frame count");
        } else if (word == "--screenshot" && has_value) {
            options.screenshot_path = words[++i];
        } else if (word == "--vram" && has_value) {
            options.vram_path = words[++i];
        } else if (word == "--wav" && has_value) {
            options.wav_path = words[++i];
        } else if (word == "--memory-card" && has_value) {
            options.memory_card_path = words[++i];
        } else if (word == "--load-state" && has_value) {
            options.load_state_path = words[++i];
        } else if (word == "--save-state" && has_value) {
            options.save_state_path = words[++i];
        } else if (word == "--pad" && has_value) {
            options.pad_script = readPadScript(words[++i]);
        } else if (word == "--tty") {
            options.tty = true;
        } else if (word == "--trace-kernel") {
            options.trace_kernel = true;
        } else if (word == "--stats") {
            options.stats = true;
        } else if (word == "--skip-fmv") {
            options.skip_fmv = true;
        } else {
            usageError();
        }
    }
    // True both when neither and when both of --disc and --exe were given.
    if (options.disc_path.empty() == options.exe_path.empty()) usageError();
    return options;
}

// What the kernel-call observer reports; set once from the options before the run.
bool show_tty = false;
bool trace_kernel = false;

// The guest's console output: the BIOS character-output functions, seen at their entry.
void printGuestCharacter(uint32_t entry, uint32_t function) {
    // Only the low byte of a0 is written, as a raw byte to stdout.
    if ((entry == 0xA0 && function == PutcharFunctionA) ||
        (entry == 0xB0 && function == PutcharFunctionB))
        std::fputc(static_cast<int>(machine.cpu.gpr[RegisterA0] & 0xFF), stdout);
}

// One line per call the program makes; calls from the kernel's own code (its printf
// sends every character through putchar) are left out.
void traceKernelCall(uint32_t entry, uint32_t function) {
    const uint32_t* r = machine.cpu.gpr;
    // The caller is judged by its return address after translateAddress; one below KernelCodeEnd
    // counts as kernel code and the call is not traced.
    if (translateAddress(r[RegisterRa]) < KernelCodeEnd) return;
    // Entry 0xA0 gives 'A', 0xB0 gives 'B', 0xC0 gives 'C'.
    const char table = static_cast<char>('A' + (entry - 0xA0) / 0x10);
    std::fprintf(stderr, "%c(%02Xh) a0=%08x a1=%08x a2=%08x a3=%08x ra=%08x\n", table, function,
                 r[RegisterA0], r[RegisterA0 + 1], r[RegisterA0 + 2], r[RegisterA0 + 3],
                 r[RegisterRa]);
}

void observeKernelCall(uint32_t entry) {
    // The function number is read from t1 once for both observers; a tty character is printed
    // before its trace line.
    const uint32_t function = machine.cpu.gpr[RegisterT1];
    if (show_tty) printGuestCharacter(entry, function);
    if (trace_kernel) traceKernelCall(entry, function);
}

// Port 1 as the script holds it at this frame; released before its first line.
uint16_t scriptedButtons(const std::vector<PadScriptLine>& script, uint64_t frame) {
    // Takes the last line at or before frame: with lines {0: 0x0008, 120: 0x0000}, frame 50 gives
    // 0x0008 and frame 130 gives 0.
    uint16_t buttons = 0;
    for (const PadScriptLine& line : script) {
        if (line.frame > frame) break;
        buttons = line.buttons;
    }
    return buttons;
}

// Everything the mixer produces during the run: hashed, and kept for --wav.
struct AudioCapture {
    std::vector<int16_t> samples;
    // Runs across all frames in order, so the final value covers the whole run's audio.
    uint64_t hash = Fnv1a64Start;
    int16_t transfer[AudioTransferEntries];

    void takeFrame(bool keep) {
        const uint32_t count = takeOutputSamples(transfer);
        for (uint32_t i = 0; i < count; ++i) {
            // Each sample is hashed as two little-endian bytes, independent of host byte order,
            // and whether or not it is kept, so audio_hash works without --wav.
            const auto sample = static_cast<uint16_t>(transfer[i]);
            const uint8_t bytes[2] = {uint8_t(sample), uint8_t(sample >> 8)};
            hash = fnv1a64(bytes, 2, hash);
        }
        if (keep) samples.insert(samples.end(), transfer, transfer + count);
    }
};
AudioCapture audio;

// Exits with 1 on failure, so a failed screenshot stops the VRAM picture, WAV and statistics that
// follow.
void writePicture(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba) {
    if (!writePng(path, width, height, rgba)) {
        std::fprintf(stderr, "quillon-headless: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The guest's console text and the statistics are passed on byte for byte; text mode
    // would turn every line feed into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // Options, including any pad script, are read before the clock starts, so host_seconds leaves
    // them out.
    const Options options = parseOptions(commandLineWords(argc, argv));
    const auto start = std::chrono::steady_clock::now();

    // The disc or executable and the memory card are set up before resetMachine; then the BIOS
    // boots and the executable is side-loaded.
    if (!options.disc_path.empty()) {
        openDiscImage(options.disc_path);
        loadBootExecutable();
    } else {
        loadExecutableFile(options.exe_path);
    }
    if (!options.memory_card_path.empty()) openMemoryCard(options.memory_card_path);
    resetMachine();
    const uint64_t boot_instructions = bootBios();
    sideLoadExecutable(options.skip_fmv);
    // The pad script counts frames from the end of the start-up; a restored state goes on
    // counting from where its run was saved.
    const uint64_t first_frame = machine.frame_count;
    if (!options.load_state_path.empty()) {
        const FailureKind failure = loadStateFile(options.load_state_path);
        if (failure != FailureKind::None)
            fatalError(loadStateMessage(options.load_state_path, failure));
    }

    show_tty = options.tty;
    trace_kernel = options.trace_kernel;
    // Installed only when one of the two observers has something to do.
    if (show_tty || trace_kernel) setKernelCallObserver(observeKernelCall);
    const bool keep_audio = !options.wav_path.empty();
    if (keep_audio) audio.samples.reserve(options.frames * 2 * 735);
    uint64_t instructions = 0;
    for (uint64_t frame = 0; frame < options.frames; ++frame) {
        const uint64_t script_frame =
            machine.frame_count > first_frame ? machine.frame_count - first_frame : 0;
        // The script is active high and the port active low: script 0x0008 puts 0xFFF7 on the
        // port, and no script gives 0xFFFF, all released.
        machine.pad_port.pads.buttons[0] =
            static_cast<uint16_t>(~scriptedButtons(options.pad_script, script_frame));
        // Counts only the frames of this loop; the start-up's instructions are in
        // boot_instructions.
        instructions += emulateFrame();
        audio.takeFrame(keep_audio);
    }
    // The guest's console text is flushed before the host time is read, so the measured time
    // includes writing it.
    std::fflush(stdout);
    const double host_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Saved right after the run, before any picture is written, so a later write failure still
    // leaves the state file.
    if (!options.save_state_path.empty()) {
        const FailureKind failure = saveStateFile(options.save_state_path);
        if (failure != FailureKind::None)
            fatalError(saveStateMessage(options.save_state_path, failure));
    }

    // Done even without --screenshot, since picture_hash in --stats reads picture.rgba.
    convertDisplay(picture);
    for (uint32_t i = 0; i < VramWidth * VramHeight; ++i)
        convertPixel15(machine.gpu.vram[i], vram_rgba + 4 * i);
    if (!options.screenshot_path.empty())
        writePicture(options.screenshot_path, picture.width, picture.height, picture.rgba);
    if (!options.vram_path.empty())
        writePicture(options.vram_path, VramWidth, VramHeight, vram_rgba);
    if (keep_audio && !writeWav(options.wav_path, audio.samples)) {
        std::fprintf(stderr, "quillon-headless: cannot write %s\n", options.wav_path.c_str());
        return 1;
    }

    if (options.stats) {
        // Emulated time is CycleCounter / CpuClockHz; a speed above 1 means faster than real time,
        // and 0 is printed when no host time was measured.
        const double emulated_seconds = static_cast<double>(machine.CycleCounter) / CpuClockHz;
        const auto* vram_bytes = reinterpret_cast<const uint8_t*>(machine.gpu.vram);
        std::printf("frames: %llu\n", static_cast<unsigned long long>(options.frames));
        std::printf("instructions: %llu\n", static_cast<unsigned long long>(instructions));
        std::printf("cycles: %llu\n", static_cast<unsigned long long>(machine.CycleCounter));
        std::printf("boot_instructions: %llu\n",
                    static_cast<unsigned long long>(boot_instructions));
        std::printf("host_seconds: %.3f\n", host_seconds);
        std::printf("speed: %.2f\n", host_seconds > 0 ? emulated_seconds / host_seconds : 0.0);
        std::printf("picture_hash: %016llx\n",
                    static_cast<unsigned long long>(
                        fnv1a64(picture.rgba, size_t{picture.width} * picture.height * 4)));
        // Hashes the raw VRAM words as they lie in memory, not the RGBA copy written for --vram.
        std::printf("vram_hash: %016llx\n",
                    static_cast<unsigned long long>(fnv1a64(vram_bytes, sizeof machine.gpu.vram)));
        std::printf("audio_hash: %016llx\n", static_cast<unsigned long long>(audio.hash));
    }
    return 0;
}
