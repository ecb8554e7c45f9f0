/*
 * Builds launch options in one pass: known flags set fields, a flag taking a value consumes the
 * next word, and the first bare word not starting with a dash becomes the disc path if none is set
 * yet.
 */
#include "host/command_line.h"

LaunchOptions parseCommandLine(const std::vector<std::string>& arguments) {
    LaunchOptions options;
    const size_t count = arguments.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& word = arguments[i];
        const bool has_next = i + 1 < count;
        if (word == "--disc" && has_next) {
            options.disc_path = arguments[++i];
        } else if (word == "--game" && has_next) {
            ++i; // the following word is skipped
        } else if (word == "--memory-card" && has_next) {
            options.memory_card_path = arguments[++i];
        } else if (word == "--skip-fmv") {
            options.skip_fmv = true;
        } else if (word == "--fullscreen") {
            options.fullscreen = true;
        } else if (!options.disc_path && !word.empty() && word[0] != '-') {
            options.disc_path = word;
        }
    }
    return options;
}
