#include <cstdio>
#include <cstdlib>

#include "disc/fatal_error.h"

// Programs without a window report a start-up failure as the standard-error line alone.
void fatalError(std::string_view text) {
    char buffer[FatalMessageBufferSize];
    std::fprintf(stderr, "%s\n", formatFatalMessage(text, buffer));
    std::fflush(stderr);
    std::exit(1);
}
