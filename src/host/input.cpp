/*
 * Samples the host's inputs each frame: the keyboard through SDL's key-state array and each
 * controller slot by reading every SDL button and axis into a ControllerReading, then hands the
 * three button masks to writePadState, with port 2 present only when slot 1 holds a controller.
 */
#include "host/host_loop.h"
#include "host/pad_mapping.h"

namespace {

uint16_t keyboardButtons() {
    return keyboardPadButtons(SDL_GetKeyboardState(nullptr));
}

uint16_t controllerButtons(SDL_GameController* controller) {
    if (!controller) return 0;
    ControllerReading reading;
    // The loop indices are used directly as SDL button and axis values, which is how the indices
    // in pad_mapping's tables line up with them.
    for (int b = 0; b < ControllerButtonCount; ++b)
        reading.buttons[b] =
            SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(b)) != 0;
    for (int a = 0; a < ControllerAxisCount; ++a)
        reading.axes[a] =
            SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(a));
    return controllerPadButtons(reading);
}

} // namespace

void sampleInput(const HostLoop& host) {
    const uint16_t keyboard = keyboardButtons();
    const uint16_t first = controllerButtons(host.controllers[0]);
    const uint16_t second = controllerButtons(host.controllers[1]);
    writePadState(keyboard, first, second, host.controllers[1] != nullptr);
}
