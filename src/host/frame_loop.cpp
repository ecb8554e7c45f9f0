#include <clocale>
#include <string>
#include <utility>

#include "disc/fatal_error.h"
#include "host/host_loop.h"
#include "system/frame.h"
#include "system/save_state.h"

namespace {

constexpr char WindowTitle[] = "Quillon";
constexpr int WindowWidth = 960;
constexpr int WindowHeight = 720;
constexpr int LogicalWidth = 640;
constexpr int LogicalHeight = 480;
constexpr uint64_t MaxLagFrames = 6;
constexpr SDL_Keymod AltKeys = static_cast<SDL_Keymod>(KMOD_LALT | KMOD_RALT);
constexpr uint64_t NoteSeconds = 4;
// While paused the loop wakes this often without events, to let a note expire.
constexpr Uint32 PausedWaitMs = 100;
// Samples handed to no device are consumed unheard.
constexpr SDL_AudioDeviceID NoAudioDevice = 0;

void setFullscreen(HostLoop& host, bool fullscreen) {
    SDL_SetWindowFullscreen(host.window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    host.fullscreen = fullscreen;
}

// On every connection change both slots are chosen again: the first two game controllers
// in joystick order. A controller that fails to open still uses up its slot.
void reselectControllers(HostLoop& host) {
    for (SDL_GameController*& controller : host.controllers) {
        if (controller) SDL_GameControllerClose(controller);
        controller = nullptr;
    }
    if (SDL_NumJoysticks() <= 0) return;
    int used = 0;
    for (int i = 0; used < 2; ++i) {
        if (SDL_IsGameController(i)) host.controllers[used++] = SDL_GameControllerOpen(i);
        if (i + 1 >= SDL_NumJoysticks()) break;
    }
}

// The program's name, then what the loop does out of the ordinary and the latest note.
void showTitle(const HostLoop& host) {
    std::string title = WindowTitle;
    if (host.paused) title += " — pausado";
    if (host.fast_forward) title += " — avanço rápido";
    if (!host.note.empty()) title += " — " + host.note;
    SDL_SetWindowTitle(host.window, title.c_str());
}

void showNote(HostLoop& host, std::string note) {
    host.note = std::move(note);
    host.note_until = SDL_GetPerformanceCounter() + NoteSeconds * host.frequency;
    showTitle(host);
}

void expireNote(HostLoop& host) {
    if (host.note.empty() || SDL_GetPerformanceCounter() < host.note_until) return;
    host.note.clear();
    showTitle(host);
}

// The disc's state file in the user's data folder, which SDL creates when it is missing;
// empty, with a note saying why, when there is no such folder.
std::string statePath(HostLoop& host) {
    char* folder = SDL_GetPrefPath("", WindowTitle);
    if (!folder) {
        showNote(host, std::string("SDL_GetPrefPath: ") + SDL_GetError());
        return {};
    }
    std::string path = folder + host.state_name;
    SDL_free(folder);
    return path;
}

void saveState(HostLoop& host) {
    const std::string path = statePath(host);
    if (path.empty()) return;
    const FailureKind failure = saveStateFile(path);
    showNote(host,
             failure == FailureKind::None ? "Estado salvo." : saveStateMessage(path, failure));
}

void loadState(HostLoop& host) {
    const std::string path = statePath(host);
    if (path.empty()) return;
    const FailureKind failure = loadStateFile(path);
    if (failure != FailureKind::None) return showNote(host, loadStateMessage(path, failure));
    // The queued sound belongs to the moment the game has just left; no frames to catch up.
    if (host.audio_device) SDL_ClearQueuedAudio(host.audio_device);
    host.next_frame_time = SDL_GetPerformanceCounter();
    showNote(host, "Estado carregado.");
    if (host.paused) presentFrame(host);
}

void togglePause(HostLoop& host) {
    host.paused = !host.paused;
    // Tab is looked at again once the game goes on.
    host.fast_forward = false;
    if (host.paused && host.audio_device) SDL_ClearQueuedAudio(host.audio_device);
    host.next_frame_time = SDL_GetPerformanceCounter();
    showTitle(host);
}

void handleKey(HostLoop& host, const SDL_Keysym& key, bool repeat) {
    const bool alt_return = key.sym == SDLK_RETURN && (key.mod & AltKeys);
    if (key.sym == SDLK_F11 || alt_return)
        setFullscreen(host, !host.fullscreen);
    else if (key.sym == SDLK_ESCAPE && host.fullscreen)
        setFullscreen(host, false);
    // A held key acts once: a repeated save or pause would only undo or redo itself.
    if (repeat) return;
    if (key.sym == SDLK_F5)
        saveState(host);
    else if (key.sym == SDLK_F9)
        loadState(host);
    else if (key.sym == SDLK_p || key.sym == SDLK_PAUSE)
        togglePause(host);
}

void handleEvents(HostLoop& host) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT: host.running = false; break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: reselectControllers(host); break;
        case SDL_KEYDOWN: handleKey(host, event.key.keysym, event.key.repeat != 0); break;
        case SDL_WINDOWEVENT:
            // Nothing else draws while paused; a resized or uncovered window is drawn again.
            if (host.paused) presentFrame(host);
            break;
        default: break;
        }
    }
}

// True when a frame is due now; otherwise sleeps until about a millisecond before it is.
bool frameDue(HostLoop& host) {
    const uint64_t now = SDL_GetPerformanceCounter();
    if (now < host.next_frame_time) {
        const uint64_t wait_ms = (host.next_frame_time - now) * 1000 / host.frequency;
        if (wait_ms > 1) SDL_Delay(static_cast<Uint32>(wait_ms - 1));
        return false;
    }
    if (now - host.next_frame_time > host.max_lag) host.next_frame_time = now;
    return true;
}

void followFastForwardKey(HostLoop& host) {
    const bool held = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_TAB] != 0;
    if (held == host.fast_forward) return;
    host.fast_forward = held;
    showTitle(host);
}

// Fast-forward runs frames unpaced: their sound is dropped (it would only pile up) and the
// picture is shown once per host frame period, which next_frame_time then marks.
void finishFastFrame(HostLoop& host) {
    queueAudio(NoAudioDevice);
    const uint64_t now = SDL_GetPerformanceCounter();
    if (now < host.next_frame_time) return;
    presentFrame(host);
    host.next_frame_time = now + host.frame_period;
}

} // namespace

void openHostWindow(HostLoop& host, bool fullscreen) {
#ifndef _WIN32
    // SDL hands X11 the title in the C library's character set; in the default "C" locale
    // a title with accents would be refused.
    std::setlocale(LC_CTYPE, "");
#endif
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    host.window = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   WindowWidth, WindowHeight, flags);
    if (!host.window) fatalError(std::string("SDL_CreateWindow: ") + SDL_GetError());
    host.renderer = SDL_CreateRenderer(host.window, -1, SDL_RENDERER_ACCELERATED);
    if (!host.renderer) host.renderer = SDL_CreateRenderer(host.window, -1, 0);
    if (!host.renderer) fatalError(std::string("SDL_CreateRenderer: ") + SDL_GetError());
    SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "1");
    SDL_RenderSetLogicalSize(host.renderer, LogicalWidth, LogicalHeight);
    host.audio_device = openAudio();
    host.fullscreen = fullscreen;
    host.next_frame_time = SDL_GetPerformanceCounter();
    host.frequency = SDL_GetPerformanceFrequency();
    host.frame_period = (host.frequency * 1000 / 4) / 14'985; // frequency / 59.94, rounded down
    host.max_lag = MaxLagFrames * host.frame_period;
}

void runFrameLoop(HostLoop& host) {
    while (host.running) {
        handleEvents(host);
        expireNote(host);
        if (host.paused) {
            SDL_WaitEventTimeout(nullptr, PausedWaitMs);
            continue;
        }
        followFastForwardKey(host);
        if (!host.fast_forward && !frameDue(host)) continue;
        sampleInput(host);
        emulateFrame();
        if (host.fast_forward) {
            finishFastFrame(host);
            continue;
        }
        host.next_frame_time += host.frame_period;
        queueAudio(host.audio_device);
        if (SDL_GetPerformanceCounter() < host.next_frame_time) presentFrame(host);
    }
}
