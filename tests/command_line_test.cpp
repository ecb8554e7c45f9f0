/*
 * Checks how parseCommandLine turns a list of words into LaunchOptions, and how formatFatalMessage
 * fits text into a fixed buffer. Each test walks a table of cases, parses every argument list
 * afresh and tags each expectation with the case name, so a failing row names itself. The tables
 * fix the precedence rules: a later --disc replaces any earlier path, the first bare path is kept,
 * option words take the next word whatever it is, and unknown or empty words are dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/fatal_error.h"
#include "host/command_line.h"

namespace {

TEST(CommandLine, Rules) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* disc; // nullptr: no disc path
        bool skip_fmv;
        bool fullscreen;
    } cases[] = {
        {"nothing", {}, nullptr, false, false},
        {"--disc alone", {"--disc"}, nullptr, false, false},
        {"second --disc wins", {"--disc", "a.cue", "--disc", "b.cue"}, "b.cue", false, false},
        {"first bare path wins", {"a.cue", "b.cue"}, "a.cue", false, false},
        {"--disc replaces a bare path", {"a.cue", "--disc", "b.cue"}, "b.cue", false, false},
        {"--disc takes any word", {"--disc", "--fullscreen"}, "--fullscreen", false, false},
        {"--game skips its word", {"--game", "x.cue", "c.cue"}, "c.cue", false, false},
        {"--game last is ignored", {"c.cue", "--game"}, "c.cue", false, false},
        {"unknown dash word ignored", {"-v", "d.bin"}, "d.bin", false, false},
        {"empty word ignored", {"", "e.bin"}, "e.bin", false, false},
        {"flags", {"--skip-fmv", "f.cue", "--fullscreen"}, "f.cue", true, true},
        {"case-sensitive words", {"--FULLSCREEN", "--Skip-fmv"}, nullptr, false, false},
    };
    for (const Case& c : cases) {
        const LaunchOptions options = parseCommandLine(c.arguments);
        // ASSERT returns from the whole test on failure, so the dereference below never reads an
        // empty optional; the remaining rows then go unchecked in that run.
        if (c.disc) {
            ASSERT_TRUE(options.disc_path.has_value()) << c.name;
            EXPECT_EQ(*options.disc_path, c.disc) << c.name;
        } else {
            EXPECT_FALSE(options.disc_path.has_value()) << c.name;
        }
        EXPECT_EQ(options.skip_fmv, c.skip_fmv) << c.name;
        EXPECT_EQ(options.fullscreen, c.fullscreen) << c.name;
    }
}

TEST(CommandLine, MemoryCardPath) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* card; // nullptr: no card
        const char* disc;
    } cases[] = {
        {"card and bare disc", {"--memory-card", "a.mcd", "g.cue"}, "a.mcd", "g.cue"},
        {"takes any word", {"g.cue", "--memory-card", "-x.mcd"}, "-x.mcd", "g.cue"},
        {"last one wins", {"--memory-card", "a", "--memory-card", "b", "g.cue"}, "b", "g.cue"},
        {"alone at the end is ignored", {"g.cue", "--memory-card"}, nullptr, "g.cue"},
        {"a disc path first", {"--disc", "--memory-card", "a.mcd"}, nullptr, "--memory-card"},
        {"skipped by --game", {"--game", "--memory-card", "c.cue"}, nullptr, "c.cue"},
    };
    // In "a disc path first", --disc swallows --memory-card as its path, and the leftover a.mcd is
    // a bare path that does not replace a disc already set.
    for (const Case& c : cases) {
        const LaunchOptions options = parseCommandLine(c.arguments);
        // value_or with one shared sentinel compares absent and present values in a single
        // expectation; for a null card both sides become (none).
        EXPECT_EQ(options.memory_card_path.value_or("(none)"), c.card ? c.card : "(none)")
            << c.name;
        // Every row in this table names a disc, so the disc column is passed as is.
        EXPECT_EQ(options.disc_path.value_or("(none)"), c.disc) << c.name;
    }
}

// 511 characters come back whole and 512 are replaced by the short text erro, so the cut-off sits
// between those two lengths; the accented line checks that non-ASCII text passes through
// unchanged.
TEST(FatalMessage, TextThatDoesNotFitBecomesErro) {
    char buffer[FatalMessageBufferSize];
    const std::string fits(511, 'x');
    EXPECT_EQ(std::string(formatFatalMessage(fits, buffer)), fits);
    EXPECT_STREQ(formatFatalMessage(std::string(512, 'x'), buffer), "erro");
    EXPECT_STREQ(formatFatalMessage("A BIOS não iniciou.", buffer), "A BIOS não iniciou.");
}

} // namespace
