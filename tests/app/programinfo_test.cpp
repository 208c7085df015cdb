/*
 * Checks that printProgramInfo ends the program and prints the version line or usage text only for
 * --version, -h and --help, even after other options. Every other command line, including one that
 * puts --version after "--", is left alone with nothing printed. Each case runs through a helper
 * that captures the output stream in memory.
 */
#include "programinfo.h"
#include "version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quarrow {
namespace {

// What printProgramInfo answers for a command line: whether it ends the
// program, and what it printed.
std::pair<bool, std::string> answer(std::vector<const char *> argv)
{
    // argv[0] is the program name, so the cases list only the arguments that follow it.
    argv.insert(argv.begin(), "quarrow");
    char *text = nullptr;
    size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    const bool ended = printProgramInfo(int(argv.size()), argv.data(), out);
    std::fclose(out);
    // open_memstream sets text and size only once the stream is flushed or closed, so both are
    // read after fclose and then freed here.
    std::string printed(text, size);
    std::free(text);
    return {ended, printed};
}

TEST(ProgramInfo, VersionAndHelpEndTheProgramOtherArgumentsAreLeftAlone)
{
    const std::string version = std::string("quarrow ") + product::versionText + "\n";
    const struct {
        std::vector<const char *> arguments;
        bool ends;
        const char *printedStart;
    } cases[] = {
        {{"--version"}, true, version.c_str()},
        {{"-platform", "offscreen", "--version"}, true, version.c_str()},
        {{"--help"}, true, "Usage: quarrow"},
        {{"-h"}, true, "Usage: quarrow"},
        {{}, false, ""},
        {{"/data/a.mdb", "/data"}, false, ""},
        {{"--", "--version"}, false, ""}, // a file of that name
        {{"--versions"}, false, ""},
    };
    for (const auto &c : cases) {
        const auto [ends, printed] = answer(c.arguments);
        const std::string line = c.arguments.empty() ? "(none)" : c.arguments.back();
        EXPECT_EQ(ends, c.ends) << line;
        // rfind with position 0 tests for a prefix; an empty prefix matches any output, which is
        // why the non-ending cases are also checked for empty output below.
        EXPECT_EQ(printed.rfind(c.printedStart, 0), 0u) << line << ": " << printed;
        if (!c.ends) {
            EXPECT_TRUE(printed.empty()) << line;
        }
    }
}

} // namespace
} // namespace quarrow
