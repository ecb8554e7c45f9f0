/*
 * Opens the default SDL playback device for 16-bit little-endian stereo at 44,100 Hz and starts it
 * at once; each frame then moves the mixer's new samples into that device's queue, clearing the
 * queue first when it has grown too deep.
 */
#include "host/audio_ring.h"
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

// More than 100 ms already queued is dropped before the new samples go in.
constexpr Uint32 MaxQueuedBytes = 17'640;

void queueAudio(SDL_AudioDeviceID device) {
    static int16_t transfer[AudioTransferEntries];
    const uint32_t count = takeOutputSamples(transfer);
    if (count == 0 || device == 0) return;
    // 17,640 bytes is 44,100 frames per second times 4 bytes per stereo frame, divided by ten.
    if (SDL_GetQueuedAudioSize(device) > MaxQueuedBytes) SDL_ClearQueuedAudio(device);
    SDL_QueueAudio(device, transfer, count * sizeof(int16_t));
}
