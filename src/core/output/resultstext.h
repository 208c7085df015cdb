#pragma once

#include "output/hitrows.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace quarrow {

// The results list as a text file: a header line naming the columns whose
// cell in the first row is not empty, then one line per row (ticked or not).
// Every non-empty cell is followed by one TAB, empty cells are left out, and
// every line ends in CR LF. Cells are written unchanged (no quoting), so a
// cell holding a TAB or a line break breaks the structure. An empty list
// gives the empty text.
QString BuildResultsText(const HitRows &rows);
inline QString BuildResultsText(const std::vector<HitRow> &rows)
{
    return BuildResultsText(HitRowVector(rows));
}

// The bytes of a results file: Windows-1252, one byte per character, no
// byte-order mark — unless some character has no Windows-1252 code, in which
// case the whole text is UTF-8 behind a byte-order mark so that nothing is
// lost.
QByteArray encodeResultsText(const QString &text);

// True when every character of the text has a Windows-1252 code.
bool fitsCp1252(const QString &text);

// Writes the encoded text to `path`, replacing any file of that name. The
// bytes go to a temporary file in the same folder that is renamed over the
// old one at the end, so a failure half-way (full disk, no permission, a
// missing folder) leaves the old file as it was. Throws RuntimeError naming
// the file and the cause.
void WriteTextFile(const QString &text, const QString &path);

// The same file as WriteTextFile(BuildResultsText(rows), path), byte for
// byte, written a block of rows at a time so that a million rows need a few
// megabytes rather than the whole text twice over. Any thread; the rows must
// not change meanwhile. Throws as WriteTextFile.
void WriteResultsTextFile(const HitRows &rows, const QString &path);
inline void WriteResultsTextFile(const std::vector<HitRow> &rows, const QString &path)
{
    WriteResultsTextFile(HitRowVector(rows), path);
}

} // namespace quarrow
