#pragma once
#include <optional>
#include <string>
#include <vector>

struct LaunchOptions {
    std::optional<std::string> disc_path;
    bool skip_fmv = false;
    bool fullscreen = false;
};

// Arguments without the program name, as UTF-8 byte strings. Never fails: unknown words
// are ignored.
LaunchOptions parseCommandLine(const std::vector<std::string>& arguments);
