#include <string>

#include "disc/fatal_error.h"
#include "host/host_loop.h"
#include "system/frame.h"

namespace {

constexpr int WindowWidth = 960;
constexpr int WindowHeight = 720;
constexpr int LogicalWidth = 640;
constexpr int LogicalHeight = 480;
constexpr uint64_t MaxLagFrames = 6;
constexpr SDL_Keymod AltKeys = static_cast<SDL_Keymod>(KMOD_LALT | KMOD_RALT);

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

void handleKey(HostLoop& host, const SDL_Keysym& key) {
    const bool alt_return = key.sym == SDLK_RETURN && (key.mod & AltKeys);
    if (key.sym == SDLK_F11 || alt_return)
        setFullscreen(host, !host.fullscreen);
    else if (key.sym == SDLK_ESCAPE && host.fullscreen)
        setFullscreen(host, false);
}

void handleEvents(HostLoop& host) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT: host.running = false; break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: reselectControllers(host); break;
        case SDL_KEYDOWN: handleKey(host, event.key.keysym); break;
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

} // namespace

void openHostWindow(HostLoop& host, bool fullscreen) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    host.window = SDL_CreateWindow("Quillon", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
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
        if (!frameDue(host)) continue;
        sampleInput(host);
        emulateFrame();
        host.next_frame_time += host.frame_period;
        queueAudio(host.audio_device);
        if (SDL_GetPerformanceCounter() < host.next_frame_time) presentFrame(host);
    }
}
