/*
 * Maps host inputs onto the console's digital pad bits: table lookups turn keyboard state and SDL
 * controller buttons into active-high masks, trigger and left-stick axes past a threshold add L2,
 * R2 and the d-pad directions, and writePadState inverts the combined masks into the machine's pad
 * port, where a pressed button reads as 0.
 */
#include "host/pad_mapping.h"

#include "cpu/machine.h"

namespace {

// input is the index into SDL's key-state or button array; button is the pad bit set while that
// input is held.
struct Mapping {
    int input;
    uint16_t button;
};

// SDL scancodes (physical key positions).
constexpr Mapping KeyboardMap[] = {
    {82, pad::Up},    {79, pad::Right},   {81, pad::Down},    {80, pad::Left},
    {27, pad::Cross}, {29, pad::Circle},  {22, pad::Square},  {4, pad::Triangle},
    {20, pad::L1},    {26, pad::R1},      {8, pad::L2},       {21, pad::R2},
    {40, pad::Start}, {225, pad::Select}, {229, pad::Select},
};

// SDL game-controller buttons: A, B, X, Y, Back, Start, shoulders, d-pad.
constexpr Mapping ControllerButtonMap[] = {
    {0, pad::Cross},  {1, pad::Circle}, {2, pad::Square}, {3, pad::Triangle},
    {4, pad::Select}, {6, pad::Start},  {9, pad::L1},     {10, pad::R1},
    {11, pad::Up},    {12, pad::Down},  {13, pad::Left},  {14, pad::Right},
};

constexpr int AxisLeftX = 0;
constexpr int AxisLeftY = 1;
constexpr int AxisTriggerLeft = 4;
constexpr int AxisTriggerRight = 5;
// SDL axes run from -32,768 to 32,767, so this is about half travel.
constexpr int AxisThreshold = 16'000;

} // namespace

uint16_t keyboardPadButtons(const uint8_t* key_state) {
    uint16_t buttons = 0;
    // Two keyboard entries set Select; holding either sets it.
    for (const Mapping& m : KeyboardMap)
        if (key_state[m.input]) buttons |= m.button;
    return buttons;
}

uint16_t controllerPadButtons(const ControllerReading& reading) {
    uint16_t buttons = 0;
    for (const Mapping& m : ControllerButtonMap)
        if (reading.buttons[m.input]) buttons |= m.button;
    if (reading.axes[AxisTriggerLeft] > AxisThreshold) buttons |= pad::L2;
    if (reading.axes[AxisTriggerRight] > AxisThreshold) buttons |= pad::R2;
    const int x = reading.axes[AxisLeftX];
    const int y = reading.axes[AxisLeftY];
    // Each axis sets at most one direction, but x and y are tested separately, so a diagonal sets
    // two; the stick only adds to the d-pad bits, never clears them.
    if (x < -AxisThreshold)
        buttons |= pad::Left;
    else if (x > AxisThreshold)
        buttons |= pad::Right;
    if (y < -AxisThreshold)
        buttons |= pad::Up;
    else if (y > AxisThreshold)
        buttons |= pad::Down;
    return buttons;
}

void writePadState(uint16_t keyboard, uint16_t first, uint16_t second, bool second_present) {
    PadState& pads = machine.pad_port.pads;
    // Keyboard and first controller are combined before inverting, so a button held on either
    // reads pressed; Start alone, 0x0008, is stored as 0xFFF7.
    pads.buttons[0] = static_cast<uint16_t>(~(keyboard | first));
    pads.buttons[1] = static_cast<uint16_t>(~second);
    // Only port 2's connected flag follows its slot; port 1's is left as it is.
    pads.connected[1] = second_present;
}
