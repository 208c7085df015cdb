#pragma once

#include <QString>
#include <QStringList>

namespace quarrow {

// The lines of a text file. A file that starts with the UTF-8 byte-order mark
// (which is dropped), or that is valid UTF-8 and holds bytes beyond ASCII, is
// read as UTF-8; any other file as Windows-1252, one character per byte, so
// that lists written on Windows keep working. Lines end at CR LF, LF or CR; an
// empty file is one empty line. The whole file is read before anything is
// returned. Throws RuntimeError naming the file when it cannot be read.
QStringList ReadTextFileLines(const QString &path);

// The terms of a term-list file: every line that is not blank, unchanged. The
// one reader of term lists, for `quarrow-find -f` and the window alike.
// A line is blank when only spaces remain (a line of tabs is a term).
// Throws RuntimeError("File not found") for a missing file, and as
// ReadTextFileLines for an unreadable one.
QStringList readTermListFile(const QString &path);

} // namespace quarrow
