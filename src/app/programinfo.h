#pragma once

#include <cstdio>

namespace quarrow {

// Answers --version ("quarrow 0.1.0") and -h/--help (the window's usage) on
// `out` when an argument before any "--" asks for one, and returns true: the
// program then ends without opening a window. Returns false, printing
// nothing, for every other command line; other arguments are left alone.
bool printProgramInfo(int argc, const char *const *argv, std::FILE *out);

} // namespace quarrow
