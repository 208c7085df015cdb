#pragma once

#include "access/secrettext.h"

#include <QString>

#include <optional>
#include <vector>

namespace quarrow {

// The passwords of a password file: one per line, UTF-8, in order; a CR
// before the LF is dropped, empty lines are skipped. The file is read once,
// to its end, so a pipe or a process substitution (/dev/fd/N) will do.
// Every buffer that held the text is overwritten before it is freed.
// Throws RuntimeError naming the file when it cannot be read; the message
// never quotes its content.
std::vector<SecretText> readPasswordFile(const QString &path);

// Whether the process has a terminal to ask on (/dev/tty opens).
bool haveTerminal();

// Asks on the terminal (/dev/tty, not standard input or output) with
// `prompt`, the typed characters not echoed, and returns the line typed;
// none when there is no terminal or the input ends. An interrupt while
// asking restores the terminal before the process ends.
std::optional<SecretText> askPasswordOnTerminal(const QString &prompt);

} // namespace quarrow
