#include "host/host_loop.h"

constexpr int AudioFrequency = 44'100;
constexpr Uint16 AudioSamplesPerBuffer = 1'024;

SDL_AudioDeviceID openAudio() {
    SDL_AudioSpec wanted = {};
    wanted.freq = AudioFrequency;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = AudioSamplesPerBuffer;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
    return device;
}
