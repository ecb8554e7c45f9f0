#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

// Everything the window program keeps between frames; lives outside the machine.
struct HostLoop {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_AudioDeviceID audio_device = 0;
    // Slot 0 feeds port 1, slot 1 feeds port 2; null is an empty slot.
    SDL_GameController* controllers[2] = {};
    bool fullscreen = false;
    bool running = true;
    uint64_t frequency = 0;
    uint64_t frame_period = 0;
    uint64_t max_lag = 0;
    uint64_t next_frame_time = 0;
    SDL_Texture* texture = nullptr;
    int texture_width = 0;
    int texture_height = 0;
    // F5 and F9: the disc's state file, in the user's data folder (asked for at first use).
    std::string state_name;
    bool paused = false;
    bool fast_forward = false;
    // Shown in the title after the program's name until note_until (performance counter).
    std::string note;
    uint64_t note_until = 0;
};

// Window, renderer, render settings and audio device; fatal when no window or renderer.
void openHostWindow(HostLoop& host, bool fullscreen);
// Paced at 59.94 Hz until the user quits.
void runFrameLoop(HostLoop& host);

// Pads from the keyboard and the two controller slots (input.cpp).
void sampleInput(const HostLoop& host);
// Converts the displayed VRAM area and shows it (video_output.cpp).
void presentFrame(HostLoop& host);
// Opens and starts the default playback device; 0 when there is none (audio_output.cpp).
SDL_AudioDeviceID openAudio();
// Hands what the mixer produced this frame to the device; consumed even without one.
void queueAudio(SDL_AudioDeviceID device);
