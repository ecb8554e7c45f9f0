#include "disc/fatal_error.h"

#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

const char* formatFatalMessage(std::string_view text, char (&buffer)[FatalMessageBufferSize]) {
    if (text.size() > FatalMessageBufferSize - 1) text = "erro";
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return buffer;
}

void writeFatalLine(const char* message) {
#ifdef _WIN32
    // In text mode the C runtime would end the line with CR LF.
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
}
