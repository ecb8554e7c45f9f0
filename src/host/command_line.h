#pragma once
#include <optional>
#include <string>
#include <vector>

struct LaunchOptions {
    std::optional<std::string> disc_path;
    std::optional<std::string> memory_card_path; // the card image in port 1
    bool skip_fmv = false;
    bool fullscreen = false;
};

// Arguments without the program name, as UTF-8 byte strings. Never fails: unknown words
// are ignored.
LaunchOptions parseCommandLine(const std::vector<std::string>& arguments);
