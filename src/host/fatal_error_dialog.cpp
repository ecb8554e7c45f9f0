/*
 * Formats the message into a stack buffer, writes it as a line, shows it in an SDL error box, then
 * exits with status 1.
 */
#include <SDL.h>

#include <cstdlib>

#include "disc/fatal_error.h"

void fatalError(std::string_view text) {
    char buffer[FatalMessageBufferSize];
    const char* message = formatFatalMessage(text, buffer);
    writeFatalLine(message);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quillon", message, nullptr);
    std::exit(1);
}
