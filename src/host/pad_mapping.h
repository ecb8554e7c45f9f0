#pragma once
#include <cstdint>

// Digital pad buttons, active high (the console sees them inverted).
namespace pad {
constexpr uint16_t Select = 0x0001;
constexpr uint16_t Start = 0x0008;
constexpr uint16_t Up = 0x0010;
constexpr uint16_t Right = 0x0020;
constexpr uint16_t Down = 0x0040;
constexpr uint16_t Left = 0x0080;
constexpr uint16_t L2 = 0x0100;
constexpr uint16_t R2 = 0x0200;
constexpr uint16_t L1 = 0x0400;
constexpr uint16_t R1 = 0x0800;
constexpr uint16_t Triangle = 0x1000;
constexpr uint16_t Circle = 0x2000;
constexpr uint16_t Cross = 0x4000;
constexpr uint16_t Square = 0x8000;
} // namespace pad

// A game controller's state as SDL reports it, indexed by SDL's button and axis numbers.
constexpr int ControllerButtonCount = 15;
constexpr int ControllerAxisCount = 6;
struct ControllerReading {
    bool buttons[ControllerButtonCount] = {};
    int16_t axes[ControllerAxisCount] = {};
};

// Keyboard map over SDL's key-state array (indexed by scancode).
uint16_t keyboardPadButtons(const uint8_t* key_state);
// Game-controller map: buttons, triggers and the left stick beyond +-16,000.
uint16_t controllerPadButtons(const ControllerReading& reading);
// Port 1 is the keyboard and the first controller together; port 2 the second controller.
void writePadState(uint16_t keyboard, uint16_t first, uint16_t second, bool second_present);
