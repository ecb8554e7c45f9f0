#include "disc/fatal_error.h"

#include <cstring>

const char* formatFatalMessage(std::string_view text, char (&buffer)[FatalMessageBufferSize]) {
    if (text.size() > FatalMessageBufferSize - 1) text = "erro";
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return buffer;
}
