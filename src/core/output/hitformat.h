#pragma once

#include "search/hitrow.h"
#include "search/termmatcher.h"

#include <QByteArray>
#include <QString>

namespace quarrow {

// Hit rows as lines of text for the command line. Each function returns one
// line in UTF-8, with its line feed. File names may carry bytes that are not
// UTF-8 (see nativepath.h); each format says how it shows them.

// Text that is safe to write to a terminal, for people: every control
// character in a visible form, so that nothing taken from a file (a value, a
// name, a file name, a failure's description) can move the cursor, retitle
// or clear the terminal. A C0 control (below U+0020) or DEL is shown as \x
// and two upper-case hex digits (ESC as \x1B), a C1 control (U+0080 to
// U+009F) as \u and four (\u009B); a file-name byte that is not UTF-8 as \x
// and its two digits (\xE9), which never clashes with a C0 control.
// Everything else, backslashes included, is unchanged.
QString visibleText(QStringView text);

// Tab-separated: file, text, table, field; tab, CR, LF and backslash escaped
// as \t, \r, \n and \\ so that every hit stays on one line. A file-name
// byte that is not UTF-8 is written as \xE9 (unambiguous, as a real
// backslash is doubled). Other control characters pass unchanged: the
// format is for programs, not for a terminal.
QByteArray tsvLine(const HitRow &row);

// One JSON object with the whole texts: {"field", "file", "table", "text"},
// escaped by JSON's rules (controls below U+0020 as \n, \t, \u001b, ...).
// A file-name byte that is not UTF-8 is written as the escape of its lone
// surrogate (\udce9), which Python's surrogateescape turns back into the byte.
QByteArray jsonLine(const HitRow &row);

// For people: "file: table.field: excerpt", every part made visible as
// visibleText() does. The excerpt shows the first match of any of the
// matcher's terms with some context, shortened with "…" at a cut end, line
// breaks and tabs in it shown as blanks. With `highlight` the match is
// wrapped in terminal bold red: the only escape sequence ever written, and
// only when the caller writes to a terminal.
// A Scan serves many lines: preparing one costs memory in proportion to the
// number of terms.
QByteArray textLine(const HitRow &row, TermMatcher::Scan &scan, bool highlight, int width = 100);
// The same for one line.
QByteArray textLine(const HitRow &row, const TermMatcher &matcher, bool highlight, int width = 100);

} // namespace quarrow
