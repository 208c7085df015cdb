#pragma once

#include "search/hitrow.h"
#include "search/termmatcher.h"

#include <QByteArray>
#include <QString>

namespace quarrow {

// Hit rows as lines of text for the command line. Each function returns one
// line in UTF-8, with its line feed.

// Tab-separated: file, text, table, field; tab, CR, LF and backslash escaped
// as \t, \r, \n and \\ so that every hit stays on one line.
QByteArray tsvLine(const HitRow &row);

// One JSON object with the whole texts: {"file", "text", "table", "field"}.
QByteArray jsonLine(const HitRow &row);

// For people: "file: table.field: excerpt". The excerpt shows the first
// match of any of the matcher's terms with some context, shortened with "…"
// at a cut end, line breaks and tabs shown as blanks. With `highlight` the
// match is wrapped in terminal bold red.
QByteArray textLine(const HitRow &row, const TermMatcher &matcher, bool highlight, int width = 100);

} // namespace quarrow
