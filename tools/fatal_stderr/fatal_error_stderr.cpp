#include <cstdlib>

#include "disc/fatal_error.h"

// Programs without a window report a start-up failure as the standard-error line alone.
void fatalError(std::string_view text) {
    char buffer[FatalMessageBufferSize];
    writeFatalLine(formatFatalMessage(text, buffer));
    std::exit(1);
}
