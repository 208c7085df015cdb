/*
 * Handles the two informational options before any window is created, printing to the given
 * stream.
 */
#include "programinfo.h"

#include "version.h"

#include <cstring>

namespace quarrow {

namespace {

const char usage[] =
    "Usage: quarrow [--help | --version]\n"
    "Opens the Quarrow window, which searches Microsoft Access databases\n"
    "(.mdb, .accdb) for text. quarrow-find searches from the command line.\n"
    "\n"
    "Options:\n"
    "  -h, --help  Prints this help and ends.\n"
    "  --version   Prints the program's version and ends.\n"
    "Qt's own options, such as -platform or -style, are accepted too.\n";

} // namespace

bool printProgramInfo(int argc, const char *const *argv, std::FILE *out)
{
    // Starts at 1 to skip the program name and stops at "--", so arguments after it are never
    // taken as options.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        // The first option found wins, so "--help --version" prints only the usage.
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fprintf(out, "quarrow %s\n", product::versionText);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, out);
            return true;
        }
    }
    return false;
}

} // namespace quarrow
