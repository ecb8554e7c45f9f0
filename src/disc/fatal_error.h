#pragma once
#include <cstddef>
#include <string_view>

// Every start-up failure ends here. The core only declares it: the desktop program
// shows a message box as well, the headless runner prints the line and exits.
[[noreturn]] void fatalError(std::string_view text);

constexpr size_t FatalMessageBufferSize = 512;

// Formats text into the dialog's buffer: NUL-terminated, or "erro" when the text does
// not fit in 511 bytes. Returns the buffer.
const char* formatFatalMessage(std::string_view text, char (&buffer)[FatalMessageBufferSize]);

// Writes the message and a line feed to standard error, byte for byte, and flushes it.
void writeFatalLine(const char* message);
